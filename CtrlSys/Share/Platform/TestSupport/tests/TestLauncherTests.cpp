// The launcher's verdict on a probe "test" that leaves one kind of fault behind in a process it
// started.

#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "SanitizerFault.h"

namespace {

struct ProbeRun {
  int exitCode = -1;
  std::string output;  // standard output and error together
};

// LxTestLauncher LxLauncherProbe <mode>.
ProbeRun RunProbe(const std::string& mode) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[0]);
    ::close(fds[1]);
    ::execl(LX_TEST_LAUNCHER, LX_TEST_LAUNCHER, LX_LAUNCHER_PROBE, mode.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  ProbeRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

struct Case {
  const char* mode;
  int exitCode;
  const char* says;  // a line the launcher must print; null: nothing of its own
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.mode; }

class TestLauncher : public ::testing::TestWithParam<Case> {};

TEST_P(TestLauncher, JudgesTheProcessesTheTestLeftBehind) {
  const Case& c = GetParam();
  const ProbeRun run = RunProbe(c.mode);
  EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
  if (c.says) {
    EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.output.find("LxTestLauncher:"), std::string::npos) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Probe, TestLauncher,
    ::testing::Values(Case{"orphan-ends-cleanly", 0, nullptr},
                      Case{"orphan-exits-non-zero", 1, "of the test exited with code 3"},
                      Case{"orphan-dies-of-signal", 1, "of the test died of signal 10"},
                      Case{"test-fails", 3, nullptr}),
    [](const auto& info) {
      std::string name = info.param.mode;
      for (char& ch : name) {
        if (ch == '-') ch = '_';
      }
      return name;
    });

// A server that the test's bus activated fails once its bus has gone: its end reaches the
// launcher, and so does its sanitizer report, through the environment the daemon passed on.
TEST(TestLauncherBus, ActivatedServerFailureFailsTheTest) {
  const ProbeRun run = RunProbe("activated-server-fails");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("of the test exited with code"), std::string::npos) << run.output;
  if (lx::testing::kSanitizerFaultReport) {
    EXPECT_NE(run.output.find("LxTestLauncher: sanitizer report report."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(lx::testing::kSanitizerFaultReport), std::string::npos) << run.output;
  }
}

// The report of a child that the test waited for itself, and whose end it ignored.
TEST(TestLauncherSanitizer, ReportOfAReapedChildFailsTheTest) {
  if (!lx::testing::kSanitizerFaultReport) GTEST_SKIP() << "no sanitizer in this build";
  const ProbeRun run = RunProbe("sanitizer-fault-in-reaped-child");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("LxTestLauncher: sanitizer report report."), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(lx::testing::kSanitizerFaultReport), std::string::npos) << run.output;
}

}  // namespace
