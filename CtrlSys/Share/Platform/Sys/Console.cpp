#include "Platform/Sys/Console.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>

namespace lx {

namespace {

// SIGUSR2 only wakes the watcher for its end; it is never passed on.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  sigaddset(&set, SIGUSR2);
  return set;
}

}  // namespace

bool StandardOutputTakesColour() {
  return ::isatty(STDOUT_FILENO) == 1 && std::getenv("NO_COLOR") == nullptr;
}

ConsoleSignalWatcher::ConsoleSignalWatcher(std::function<void(int)> onSignal)
    : m_onSignal(std::move(onSignal)) {
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  m_thread = std::thread([this, set] {
    for (;;) {
      int signal = 0;
      if (sigwait(&set, &signal) != 0) continue;
      if (signal == SIGUSR2) return;
      m_onSignal(signal);
    }
  });
}

ConsoleSignalWatcher::~ConsoleSignalWatcher() {
  pthread_kill(m_thread.native_handle(), SIGUSR2);
  m_thread.join();
  const sigset_t set = WatchedSignals();
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace lx
