/*
 * Runs child programs by way of posix_spawn and reports how they ended. SpawnSetup gathers the
 * attributes and file actions, Spawn combines them with the argument vector, and both start
 * functions go through Spawn. RunProgramForOutput drains a pipe and then waits for its own child,
 * while children from StartChildProgram stay unreaped until CollectEndedChildren is called.
 */
#include "Platform/Sys/ChildProcesses.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

// The environment of this process, which Spawn passes on to the child unchanged.
extern char** environ;

namespace lx {

namespace {

// What RunProgramForOutput keeps of a program's output; the rest is read and dropped.
constexpr std::size_t kMaxOutput = 1 << 20;

// The spawn attributes and file actions of a child, released with it.
class SpawnSetup {
 public:
  SpawnSetup() {
    ::posix_spawnattr_init(&m_attributes);
    ::posix_spawn_file_actions_init(&m_actions);
  }
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&m_actions);
    ::posix_spawnattr_destroy(&m_attributes);
  }
  // The destructor releases what the two structures hold, so a copy would release it twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  // Own process group, default dispositions of every catchable signal, an empty signal mask,
  // standard input from /dev/null, no descriptor beyond the standard three; optionally standard
  // output into `outputFd`.
  int Prepare(int outputFd) {
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // The group, mask and default signals set below take effect only because their flags are named
    // here.
    int result = ::posix_spawnattr_setflags(&m_attributes,
                                            POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group whose ID is the child's own.
    if (result == 0) result = ::posix_spawnattr_setpgroup(&m_attributes, 0);
    if (result == 0) result = ::posix_spawnattr_setsigmask(&m_attributes, &none);
    if (result == 0) result = ::posix_spawnattr_setsigdefault(&m_attributes, &all);
    if (result == 0) result = ::posix_spawn_file_actions_addopen(&m_actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // File actions run in the order they were added, so the pipe is copied to standard output
    // before the closing step removes the original descriptor. The copy does not inherit
    // close-on-exec and survives the exec.
    if (result == 0 && outputFd >= 0) result = ::posix_spawn_file_actions_adddup2(&m_actions, outputFd, STDOUT_FILENO);
    // Sockets and files of this process (a listening socket, a UDP port) stay out of the child.
    if (result == 0) result = ::posix_spawn_file_actions_addclosefrom_np(&m_actions, STDERR_FILENO + 1);
    return result;
  }
  const posix_spawnattr_t* Attributes() const { return &m_attributes; }
  const posix_spawn_file_actions_t* Actions() const { return &m_actions; }

 private:
  posix_spawnattr_t m_attributes{};
  posix_spawn_file_actions_t m_actions{};
};

ChildExit ExitOf(pid_t pid, int status) {
  ChildExit exit;
  exit.pid = static_cast<std::int32_t>(pid);
  exit.bySignal = WIFSIGNALED(status);
  exit.code = exit.bySignal ? WTERMSIG(status) : WEXITSTATUS(status);
  return exit;
}

std::optional<std::int32_t> Spawn(const std::string& program, const std::vector<std::string>& arguments,
                                  int outputFd, std::string* error) {
  // posix_spawn wants pointers to writable characters, so they point into copies made here. The
  // copies must outlive the call and must not grow once the pointers are taken.
  std::vector<std::string> copies = arguments.empty() ? std::vector<std::string>{program} : arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  // The vector has to end with a null pointer, which is how the callee finds its length.
  argv.push_back(nullptr);
  SpawnSetup setup;
  int result = setup.Prepare(outputFd);
  pid_t pid = 0;
  if (result == 0) result = ::posix_spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
  // The posix_spawn functions return the error number instead of setting errno, so `result` is
  // what gets turned into text.
  if (result != 0) {
    if (error != nullptr) *error = std::strerror(result);
    return std::nullopt;
  }
  return static_cast<std::int32_t>(pid);
}

}  // namespace

std::string ChildExit::Describe() const { return (bySignal ? "signal " : "status ") + std::to_string(code); }

std::optional<std::int32_t> StartChildProgram(const std::string& program, const std::vector<std::string>& arguments,
                                              std::string* error) {
  return Spawn(program, arguments, -1, error);
}

std::optional<ProgramOutput> RunProgramForOutput(const std::string& program, const std::vector<std::string>& arguments,
                                                 std::string* error) {
  std::array<int, 2> pipe{-1, -1};
  if (::pipe2(pipe.data(), O_CLOEXEC) != 0) {
    if (error != nullptr) *error = std::strerror(errno);
    return std::nullopt;
  }
  // The write end is closed here right after the start; while this process held it open, the read
  // loop would never reach the end of the output.
  const std::optional<std::int32_t> pid = Spawn(program, arguments, pipe[1], error);
  ::close(pipe[1]);
  ProgramOutput result;
  std::array<char, 4096> buffer{};
  for (;;) {
    const ssize_t got = ::read(pipe[0], buffer.data(), buffer.size());
    if (got > 0) {
      // With 1,046,576 bytes kept there is room for 2000 more, so a read of 4096 is cut to that.
      // Once full, the loop still reads, so that the child does not block on a full pipe.
      const std::size_t room = kMaxOutput - std::min(kMaxOutput, result.output.size());
      result.output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(pipe[0]);
  // Checked only now so that both pipe ends are closed on this path too; the loop ended at once,
  // as no writer was left.
  if (!pid) return std::nullopt;
  int status = 0;
  // Repeats the wait when a signal interrupts it.
  while (::waitpid(*pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exit = ExitOf(*pid, status);
  return result;
}

std::vector<ChildExit> CollectEndedChildren() {
  std::vector<ChildExit> ended;
  int status = 0;
  // WNOHANG gives 0 when children remain but none has ended, and -1 when there are none; both end
  // the loop. Several children may have ended since the last call, so one round is not enough.
  for (pid_t pid = ::waitpid(-1, &status, WNOHANG); pid > 0; pid = ::waitpid(-1, &status, WNOHANG)) {
    ended.push_back(ExitOf(pid, status));
  }
  return ended;
}

// Zero or a negative number would address a whole process group, so it is refused.
bool AskProcessToEnd(std::int32_t pid) { return pid > 0 && ::kill(pid, SIGTERM) == 0; }

std::string CurrentProgramPath() {
  std::error_code ec;
  std::string path = std::filesystem::read_symlink("/proc/self/exe", ec).string();
  // On failure the path is discarded and the error code decides, so no exception reaches the
  // caller.
  return ec ? std::string() : path;
}

bool IsRunnableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace lx
