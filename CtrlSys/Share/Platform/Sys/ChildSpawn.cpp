#include "Platform/Sys/ChildSpawn.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace lx::sys {

namespace {

// Everything the child needs, prepared before the fork: between fork and exec only calls that
// are safe in a copy of a threaded process are made (no allocation, no locks).
struct ChildPlan {
  const char* program;
  char* const* argv;
  const char* outputFile;  // null: none
  const SpawnOptions* options;
  pid_t parent;
  int report;              // the write end of the pipe that carries an exec failure back
  unsigned highestFd;      // closing descriptors one by one where close_range is missing
};

void ResetSignals() {
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &standard, nullptr);  // fails for KILL, STOP
  sigset_t none;
  sigemptyset(&none);
  ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

void RedirectStandardStreams(const ChildPlan& plan) {
  const int input = ::open("/dev/null", O_RDONLY);
  if (input >= 0 && input != STDIN_FILENO) {
    ::dup2(input, STDIN_FILENO);
    ::close(input);
  }
  if (plan.options->outputFd >= 0) {
    ::dup2(plan.options->outputFd, STDOUT_FILENO);
    if (plan.options->errorsToOutput) ::dup2(plan.options->outputFd, STDERR_FILENO);
  }
  if (plan.outputFile != nullptr) {
    const int output = ::open(plan.outputFile, O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (output >= 0) {
      ::dup2(output, STDOUT_FILENO);
      ::dup2(output, STDERR_FILENO);
    }
  }
}

void CloseRange(unsigned first, unsigned last, unsigned highestFd) {
  if (first > last) return;
  if (::close_range(first, last, 0) == 0) return;
  for (unsigned fd = first; fd <= last && fd <= highestFd; ++fd) ::close(static_cast<int>(fd));
}

// Sockets and files of this process (a listening socket, a UDP port) stay out of the child; only
// the report pipe stays open until the exec closes it.
void CloseInheritedDescriptors(int report, unsigned highestFd) {
  const unsigned kept = static_cast<unsigned>(report);
  CloseRange(STDERR_FILENO + 1, kept - 1, highestFd);
  CloseRange(kept + 1, ~0U, highestFd);
}

[[noreturn]] void RunChild(const ChildPlan& plan) {
  if (plan.options->endWithStarter) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != plan.parent) ::_exit(127);  // the starter ended before the death signal was set
  }
  if (plan.options->ownProcessGroup) ::setpgid(0, 0);
  ResetSignals();
  // Above the standard three, whatever they were in this process.
  int report = ::fcntl(plan.report, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (report < 0) report = plan.report;
  RedirectStandardStreams(plan);
  CloseInheritedDescriptors(report, plan.highestFd);
  ::execv(plan.program, plan.argv);
  const int code = errno;
  if (::write(report, &code, sizeof code) < 0) ::_exit(127);
  ::_exit(127);
}

unsigned HighestDescriptor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 65536) {
    return 65535;
  }
  return static_cast<unsigned>(limit.rlim_cur) - 1;
}

// The exec's error number, or 0 once the exec closed the pipe.
int ReadExecFailure(int report) {
  int code = 0;
  ssize_t got = 0;
  do {
    got = ::read(report, &code, sizeof code);
  } while (got < 0 && errno == EINTR);
  return got == static_cast<ssize_t>(sizeof code) ? code : 0;
}

}  // namespace

int SpawnChild(const std::string& program, const std::vector<std::string>& argv, const SpawnOptions& options,
               pid_t* pid) {
  std::vector<std::string> words = argv;
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  const ChildPlan plan{program.c_str(), pointers.data(),
                       options.outputFile.empty() ? nullptr : options.outputFile.c_str(),
                       &options, ::getpid(), report[1], HighestDescriptor()};
  const pid_t child = ::fork();
  if (child == 0) RunChild(plan);
  const int forkError = child < 0 ? errno : 0;
  ::close(report[1]);
  const int execError = child < 0 ? 0 : ReadExecFailure(report[0]);
  ::close(report[0]);
  if (forkError != 0) return forkError;
  if (execError != 0) {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    return execError;
  }
  *pid = child;
  return 0;
}

}  // namespace lx::sys
