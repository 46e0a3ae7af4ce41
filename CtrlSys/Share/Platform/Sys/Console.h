// The process's console: whether standard output is a terminal (colours only then), and a wait
// for the signals that end a console program (SIGINT, SIGTERM, SIGHUP) that turns them into a
// call on a thread of its own instead of killing the process.
#pragma once

#include <functional>
#include <thread>

namespace lx {

// True when standard output is a terminal and the NO_COLOR variable is not set.
bool StandardOutputTakesColour();

// While it lives, SIGINT, SIGTERM and SIGHUP are blocked in every thread started after it and
// taken by its own thread, which calls `onSignal` for each one. Construct it before any other
// thread starts. Its destructor stops the thread and gives the signals back their default.
class ConsoleSignalWatcher {
 public:
  explicit ConsoleSignalWatcher(std::function<void(int signal)> onSignal);
  ~ConsoleSignalWatcher();
  ConsoleSignalWatcher(const ConsoleSignalWatcher&) = delete;
  ConsoleSignalWatcher& operator=(const ConsoleSignalWatcher&) = delete;

 private:
  std::function<void(int)> m_onSignal;
  std::thread m_thread;
};

}  // namespace lx
