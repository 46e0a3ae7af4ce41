#include "Platform/Sys/ChildProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <thread>

extern char** environ;

namespace lx {

namespace {

constexpr std::chrono::milliseconds kExitPollPeriod{20};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The child gets /dev/null as standard input, the default signal mask and dispositions.
int Spawn(const std::string& programPath, const std::vector<std::string>& arguments, pid_t* child) {
  if (programPath.empty() || programPath.front() != '/') return ENOENT;
  std::vector<std::string> words{programPath};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  const int result = ::posix_spawn(child, programPath.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return result;
}

}  // namespace

std::optional<int> RunProgramAndWait(const std::string& programPath, const std::vector<std::string>& arguments) {
  pid_t child = -1;
  if (Spawn(programPath, arguments, &child) != 0) return std::nullopt;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return ExitCodeOf(status);
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::string& programPath,
                                                  const std::vector<std::string>& arguments, std::string* error,
                                                  const std::string& outputFile) {
  const auto fail = [&](int code) -> std::unique_ptr<ChildProcess> {
    if (error) *error = programPath + ": " + std::strerror(code);
    return nullptr;
  };
  if (programPath.empty() || programPath.front() != '/') return fail(ENOENT);
  std::vector<std::string> words{programPath};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The exec's failure travels back through a pipe that closes on a successful exec.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(errno);
  const pid_t parent = ::getpid();
  const pid_t child = ::fork();
  if (child < 0) {
    const int code = errno;
    ::close(report[0]);
    ::close(report[1]);
    return fail(code);
  }
  if (child == 0) {
    // A child never outlives this process, also when this process is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(127);
    // A process group of its own: Ctrl-C at the terminal reaches this process only, which then
    // stops its children in the order it chooses.
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
    const int input = ::open("/dev/null", O_RDONLY);
    if (input >= 0) ::dup2(input, STDIN_FILENO);
    if (!outputFile.empty()) {
      const int output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      if (output >= 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
      }
    }
    ::execv(programPath.c_str(), argv.data());
    const int code = errno;
    if (::write(report[1], &code, sizeof code) < 0) ::_exit(127);
    ::_exit(127);
  }
  ::close(report[1]);
  int code = 0;
  const ssize_t got = ::read(report[0], &code, sizeof code);
  ::close(report[0]);
  if (got == static_cast<ssize_t>(sizeof code)) {
    ::waitpid(child, nullptr, 0);
    return fail(code);
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(child));
}

ChildProcess::~ChildProcess() {
  if (!m_exitCode) Stop(SIGTERM);
}

void ChildProcess::Signal(int signal) {
  if (!m_exitCode) ::kill(m_pid, signal);
}

std::optional<int> ChildProcess::WaitFor(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (!m_exitCode) {
    int status = 0;
    const pid_t ended = ::waitpid(m_pid, &status, WNOHANG);
    if (ended == m_pid) {
      m_exitCode = ExitCodeOf(status);
      break;
    }
    if (ended < 0 && errno != EINTR) {
      m_exitCode = -1;  // not our child any more
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    // waitpid cannot wait with a time-out; the child's end is looked for every few ms.
    std::this_thread::sleep_for(kExitPollPeriod);
  }
  return m_exitCode;
}

int ChildProcess::Stop(int signal, std::chrono::milliseconds grace) {
  Signal(signal);
  if (!WaitFor(grace)) {
    Signal(SIGKILL);
    WaitFor(std::chrono::hours(1));
  }
  return *m_exitCode;
}

void TerminationSignals::Block() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int TerminationSignals::Wait(std::chrono::milliseconds time) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  timespec timeout{static_cast<time_t>(time.count() / 1000), static_cast<long>(time.count() % 1000) * 1000000};
  const int signal = ::sigtimedwait(&set, nullptr, &timeout);
  return signal > 0 ? signal : 0;
}

}  // namespace lx
