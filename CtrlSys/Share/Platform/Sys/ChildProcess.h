// Running programs by their full path with arguments, never through a shell: once and waiting
// for it, or as a child that runs beside this process until it is stopped.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lx {

// Starts `programPath` (an absolute path; nothing is looked up in the search path) with
// `arguments`, the environment of this process and no standard input, and waits for it to end.
// Its exit code, or 128 + the signal that ended it; nullopt when it could not be started.
std::optional<int> RunProgramAndWait(const std::string& programPath, const std::vector<std::string>& arguments);

// A program running as a child of this process, with this process's standard output and error
// (or both appended to `outputFile`), no standard input and a process group of its own (a
// terminal's Ctrl-C does not reach it). It gets SIGTERM when the thread that started it ends,
// however it ends; destruction ends a child still running (SIGTERM, then SIGKILL after the grace
// time) and waits for it.
class ChildProcess {
 public:
  static constexpr std::chrono::milliseconds kGraceTime{10000};

  // Null, with the reason in *error, when the program cannot be started.
  static std::unique_ptr<ChildProcess> Start(const std::string& programPath, const std::vector<std::string>& arguments,
                                             std::string* error, const std::string& outputFile = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  int Pid() const { return m_pid; }
  // Sends the signal (SIGTERM, SIGINT, ...) while the child has not been waited for.
  void Signal(int signal);
  // The exit code (as RunProgramAndWait gives it) once the child has ended, waiting at most
  // `time`; nullopt while it runs.
  std::optional<int> WaitFor(std::chrono::milliseconds time);
  // Asks it to end (`signal`), waits the grace time, then kills it. Its exit code.
  int Stop(int signal, std::chrono::milliseconds grace = kGraceTime);

 private:
  explicit ChildProcess(int pid) : m_pid(pid) {}
  int m_pid;
  std::optional<int> m_exitCode;
};

// SIGINT and SIGTERM taken as requests to this process, not as its end: Block() before any
// thread starts (threads inherit the mask), then Wait() for one.
class TerminationSignals {
 public:
  static void Block();
  // The signal that arrived within `time`, or 0.
  static int Wait(std::chrono::milliseconds time);
};

}  // namespace lx
