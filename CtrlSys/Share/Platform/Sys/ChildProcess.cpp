/*
 * Starts child programs through sys::SpawnChild and turns the way they end into exit codes or
 * ChildExit records. A child is followed in one of three ways: waited for on the spot, owned by a
 * ChildProcess that watches a descriptor for its end, or known by its ID alone and reaped later by
 * CollectEndedChildren. An ended child can be reaped once, so these ways share one pool of
 * children and whichever collects first gets the status.
 */
#include "Platform/Sys/ChildProcess.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "Platform/Sys/ChildSpawn.h"
#include "Platform/Sys/ProcessEnd.h"
#include "Platform/Sys/Signals.h"

namespace lx {

namespace {

// What RunProgramForOutput keeps of a program's output; the rest is read and dropped.
constexpr std::size_t kMaxOutput = 1 << 20;

// Folds both kinds of end into one number: exit status 3 gives 3, death by SIGKILL (9) gives 128 +
// 9 = 137.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

ChildExit ExitOf(pid_t pid, int status) {
  ChildExit exit;
  exit.pid = static_cast<std::int32_t>(pid);
  exit.bySignal = WIFSIGNALED(status);
  exit.code = exit.bySignal ? WTERMSIG(status) : WEXITSTATUS(status);
  return exit;
}

// The status of the ended child; false when it is not a child of this process.
bool AwaitChild(pid_t child, int* status) {
  // A signal handler can interrupt the wait while the child still runs, so EINTR means wait again.
  while (::waitpid(child, status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// The program's path first, then its arguments.
std::vector<std::string> WordsOf(const std::string& programPath, const std::vector<std::string>& arguments) {
  std::vector<std::string> words{programPath};
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// Here `arguments` already holds argv[0], unlike in RunProgramAndWait and ChildProcess::Start,
// where WordsOf puts the program path in front.
std::optional<std::int32_t> StartById(const std::string& program, const std::vector<std::string>& arguments,
                                      int outputFd, bool endWithStarter, std::string* error,
                                      bool errorsToOutput = false) {
  sys::SpawnOptions options;
  options.ownProcessGroup = true;
  options.endWithStarter = endWithStarter;
  options.outputFd = outputFd;
  options.errorsToOutput = errorsToOutput;
  pid_t pid = 0;
  const int result =
      sys::SpawnChild(program, arguments.empty() ? std::vector<std::string>{program} : arguments, options, &pid);
  // SpawnChild answers the error number itself, so the text comes from the result and not from
  // errno.
  if (result != 0) {
    if (error != nullptr) *error = std::strerror(result);
    return std::nullopt;
  }
  return static_cast<std::int32_t>(pid);
}

// Everything the descriptor gives until its end, the first kMaxOutput bytes kept.
std::string ReadAll(int fd) {
  std::string output;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got > 0) {
      // The room left never goes below zero: with 1,048,000 bytes kept, a read of 4096 adds 576,
      // and later reads add 0. Reading goes on regardless, because a child writing to a full pipe
      // would block and not end.
      const std::size_t room = kMaxOutput - std::min(kMaxOutput, output.size());
      output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      return output;
    }
  }
}

const SignalSet& TerminationSignalSet() {
  static const SignalSet set{SIGINT, SIGTERM};
  return set;
}

}  // namespace

std::optional<int> RunProgramAndWait(const std::string& programPath, const std::vector<std::string>& arguments) {
  if (!IsAbsolute(programPath)) return std::nullopt;
  pid_t child = -1;
  if (sys::SpawnChild(programPath, WordsOf(programPath, arguments), {}, &child) != 0) return std::nullopt;
  int status = 0;
  if (!AwaitChild(child, &status)) return std::nullopt;
  return ExitCodeOf(status);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& programPath,
                                                  const std::vector<std::string>& arguments, std::string* error,
                                                  const std::string& outputFile) {
  sys::SpawnOptions options;
  options.ownProcessGroup = true;
  options.endWithStarter = true;
  options.outputFile = outputFile;
  pid_t child = -1;
  // A relative path is turned down without a spawn and reported as ENOENT, so the caller gets the
  // same kind of error text as for a missing file.
  int result =
      IsAbsolute(programPath) ? sys::SpawnChild(programPath, WordsOf(programPath, arguments), options, &child) : ENOENT;
  const int endFd = result == 0 ? sys::OpenProcessEndFd(child) : -1;
  if (result == 0 && endFd < 0) {
    // A child whose end cannot be waited for with a time-out is not left running.
    result = errno;
    ::kill(child, SIGKILL);
    int status = 0;
    AwaitChild(child, &status);
  }
  if (result != 0) {
    if (error) *error = programPath + ": " + std::strerror(result);
    return nullptr;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(child, endFd));
}

ChildProcess::~ChildProcess() {
  // Stop must come before the close, since it waits on m_endFd. With an exit code already stored
  // the child is reaped and needs no signal.
  if (!m_exitCode) Stop(SIGTERM);
  ::close(m_endFd);
}

void ChildProcess::Signal(int signal) {
  // Once the child is reaped the system may give its ID to another process, so a stored exit code
  // blocks further signals.
  if (!m_exitCode) ::kill(m_pid, signal);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds time) {
  // The child is reaped at most once; later calls answer from m_exitCode without waiting.
  if (!m_exitCode && sys::AwaitProcessEndFd(m_endFd, time)) m_exitCode = Reap();
  return m_exitCode;
}

int ChildProcess::Reap() {
  siginfo_t info{};
  // P_PIDFD names the process by its descriptor and not by its number, so a reused ID cannot be
  // collected by mistake.
  while (::waitid(P_PIDFD, static_cast<id_t>(m_endFd), &info, WEXITED) < 0) {
    if (errno != EINTR) return -1;  // not our child any more: reaped elsewhere
  }
  // si_status holds the exit status or the signal number, depending on si_code; SIGTERM (15)
  // becomes 143, matching ExitCodeOf.
  return info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
  Signal(signal);
  if (!WaitFor(grace)) {
    Signal(SIGKILL);
    WaitFor(std::chrono::hours(1));
  }
  return *m_exitCode;
}

void TerminationSignals::Block() { TerminationSignalSet().Block(); }

int TerminationSignals::Wait(std::chrono::milliseconds time) { return TerminationSignalSet().Wait(time); }

std::string ChildExit::Describe() const { return (bySignal ? "signal " : "status ") + std::to_string(code); }

std::optional<std::int32_t> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                                              std::string* error) {
  return StartById(program, arguments, -1, true, error);
}

std::optional<ProgramOutput> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::string* error, bool withErrors) {
  std::array<int, 2> pipe{-1, -1};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return std::nullopt;
  }
  // This process must close its write end after the start, or ReadAll would never see the end of
  // the pipe. After a failed start no writer is left, so the read ends at once with nothing.
  const std::optional<std::int32_t> pid = StartById(program, arguments, pipe[1], false, error, withErrors);
  ::close(pipe[1]);
  ProgramOutput result;
  // Reading comes before waiting: a child with more output than the pipe holds ends only if
  // someone drains it.
  result.output = ReadAll(pipe[0]);
  ::close(pipe[0]);
  if (!pid) return std::nullopt;
  int status = 0;
  AwaitChild(*pid, &status);
  result.exit = ExitOf(*pid, status);
  return result;
}

std::vector<ChildExit> CollectEndedChildren() {
  std::vector<ChildExit> ended;
  int status = 0;
  // -1 stands for any child, including one that a ChildProcess owns. The loop ends on 0 (children
  // left, none ended) and on -1 (no children).
  for (pid_t pid = ::waitpid(-1, &status, WNOHANG); pid > 0; pid = ::waitpid(-1, &status, WNOHANG)) {
    ended.push_back(ExitOf(pid, status));
  }
  return ended;
}

// kill takes 0 and negative numbers as process groups, so these are refused before the call.
bool AskProcessToEnd(std::int32_t pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

std::string CurrentProgramPath() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  return ec ? std::string() : path;
}

bool IsRunnableFile(const std::string& path) {
  struct stat info {};
  // Directories can pass the X_OK test too, hence the check for a regular file.
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace lx
