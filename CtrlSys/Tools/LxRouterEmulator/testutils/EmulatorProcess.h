// The router emulator program as a real process for tests and benchmarks: started on a free
// port with the given level arguments, its output collected line by line, stopped with
// SIGTERM when the object goes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lx::testing {

class EmulatorProcess {
 public:
  // Starts the program with "--port <port>" and `levels`; with port 0 it waits until the
  // program tells the free port it took. Throws when the program does not come up.
  explicit EmulatorProcess(const std::vector<std::string>& levels, std::uint16_t port = 0);
  ~EmulatorProcess();
  EmulatorProcess(const EmulatorProcess&) = delete;
  EmulatorProcess& operator=(const EmulatorProcess&) = delete;

  std::uint16_t Port() const { return m_port; }
  std::vector<std::string> Lines() const;
  // Waits until a line containing `text` has been printed.
  bool WaitForLine(const std::string& text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Waits until `count` lines containing `text` have been printed (and a moment longer, to
  // see any beyond); answers how many there were.
  std::size_t CountLines(const std::string& text, std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5)) const;
  // Raises (true: SIGUSR1) or clears (SIGUSR2) the emulated frame's fault, and waits until the
  // program has taken it.
  bool SetFault(bool on);
  // Waits for the program to end by itself; its exit code, or -1 after the time-out.
  int WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(5));
  // Stops the program with SIGTERM; its exit code, or -1 when it did not end by itself within
  // `timeout` (then SIGKILL ends it) or ended by a signal.
  int Terminate(std::chrono::milliseconds timeout = std::chrono::seconds(10));

 private:
  void ReadOutput(int fd);
  // Under m_mutex.
  bool HasLine(const std::string& text) const;
  std::size_t Count(const std::string& text) const;

  pid_t m_pid = -1;
  std::uint16_t m_port = 0;
  mutable std::mutex m_mutex;
  mutable std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_ended = false;
  std::thread m_reader;
};

}  // namespace lx::testing
