#include "Platform/Sys/Console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

#include "Platform/Sys/Signals.h"

namespace lx {

namespace {

// SIGUSR2 only wakes the watcher for its end; it is never passed on.
const SignalSet& WatchedSignals() {
  static const SignalSet set{SIGINT, SIGTERM, SIGHUP, SIGUSR2};
  return set;
}

}  // namespace

bool StandardOutputTakesColour() {
  return ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
}

ConsoleSignalWatcher::ConsoleSignalWatcher(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)) {
  WatchedSignals().Block();
  m_thread = std::thread([this] {
    for (;;) {
      const int signal = WatchedSignals().Wait(std::nullopt);
      if (signal == 0) continue;
      if (signal == SIGUSR2) return;
      m_onSignal(signal);
    }
  });
}

ConsoleSignalWatcher::~ConsoleSignalWatcher() {
  pthread_kill(m_thread.native_handle(), SIGUSR2);
  m_thread.join();
  WatchedSignals().Unblock();
}

}  // namespace lx
