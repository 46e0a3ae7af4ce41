// Runs a probe program under the test launcher, as CTest runs a test, for the launcher's tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>

namespace lx::testing {

struct LauncherRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// LxTestLauncher <program> <mode>.
inline LauncherRun RunUnderLauncher(const char* program, const std::string& mode) {
  LauncherRun run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(LX_TEST_LAUNCHER, LX_TEST_LAUNCHER, program, mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A probe mode ("a-b-c") as the name of its test case ("a_b_c").
inline std::string TestNameOfMode(std::string mode) {
  std::replace(mode.begin(), mode.end(), '-', '_');
  return mode;
}

}  // namespace lx::testing
