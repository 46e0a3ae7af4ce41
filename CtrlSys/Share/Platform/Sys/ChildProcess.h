// Child programs of this process, run by their program file with an argument vector, never
// through a shell: once and waiting for their exit code or their output, as a child that runs
// beside this process until it is stopped, or by ID with the ended ones collected. Every child
// gets the standard three descriptors and no other of this process, the default signal
// dispositions, an empty signal mask and standard input from /dev/null.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lx {

// Starts `programPath` (an absolute path; nothing is looked up in the search path) with
// `arguments`, the environment of this process, and waits for it to end.
// Its exit code, or 128 + the signal that ended it; nullopt when it could not be started.
std::optional<int> RunProgramAndWait(const std::string& programPath, const std::vector<std::string>& arguments);

// A program running as a child of this process, with this process's standard output and error
// (or both appended to `outputFile`) and a process group of its own (a terminal's Ctrl-C does
// not reach it). It gets SIGTERM when the thread that started it ends, however it ends;
// destruction ends a child still running (SIGTERM, then SIGKILL after the grace time) and waits
// for it.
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
  ChildProcess(int pid, int endFd) : m_pid(pid), m_endFd(endFd) {}
  // Collects the ended child: its exit code, or -1 when it was reaped elsewhere.
  int Reap();
  int m_pid;
  int m_endFd;  // readable once the child has ended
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

// How a child started by ID ended: its exit status, or the signal that killed it.
struct ChildExit {
  std::int32_t pid = 0;
  bool bySignal = false;
  int code = 0;  // the exit status, or the signal's number
  // "status 1", "signal 9".
  std::string Describe() const;
};

// Starts the program file `program` with `arguments` (argv[0] first; `program` alone when they
// are empty) as a child of this process, in a process group of its own (so that a terminal's
// Ctrl-C reaches only its parent); standard output and error are this process's. It gets SIGTERM
// when the thread that started it ends, however it ends (a supervisor killed with SIGKILL leaves
// no service running). Answers the child's ID, or nothing with the reason in `error` (also when
// the file cannot be run). The child is collected by CollectEndedChildren.
std::optional<std::int32_t> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                                              std::string* error = nullptr);

// Runs the program file like StartChildProgram and waits for it; its standard output is
// answered (the first MiB of it), standard error goes where this process's goes (`withErrors`:
// into the answer too). Nothing when it cannot be started.
struct ProgramOutput {
  ChildExit exit;
  std::string output;
};
std::optional<ProgramOutput> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::string* error = nullptr, bool withErrors = false);

// Every child that has ended since the last call, without waiting; each is reaped.
std::vector<ChildExit> CollectEndedChildren();

// Asks the process to end (SIGTERM). False when there is no such process or it may not be
// signalled by this account.
bool AskProcessToEnd(std::int32_t pid);

// The full path of this process's own program file; empty when it cannot be read.
std::string CurrentProgramPath();

// Whether `path` is a regular file that this account may run.
bool IsRunnableFile(const std::string& path);

}  // namespace lx
