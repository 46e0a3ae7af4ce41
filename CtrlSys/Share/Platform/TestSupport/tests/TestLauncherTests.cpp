// The launcher's verdict on a probe "test" that leaves one kind of fault behind in a process it
// started.

#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SanitizerFault.h"
#include "UnderLauncher.h"

namespace {

lx::testing::LauncherRun RunProbe(const std::string& mode) {
  return lx::testing::RunUnderLauncher(LX_LAUNCHER_PROBE, mode);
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
  const lx::testing::LauncherRun run = RunProbe(c.mode);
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
                      Case{"orphan-exits-non-zero", 1, "(LxLauncherProbe) of the test exited with code 3"},
                      Case{"orphan-dies-of-signal", 1, "of the test died of signal 10"},
                      Case{"orphan-never-ends", 1, "after the test ended: killed"},
                      Case{"test-fails", 3, nullptr}),
    [](const auto& info) { return lx::testing::TestNameOfMode(info.param.mode); });

// A server that the test's bus activated fails once its bus has gone: its end reaches the
// launcher, and so does its sanitizer report, through the environment the daemon passed on.
TEST(TestLauncherBus, ActivatedServerFailureFailsTheTest) {
  const lx::testing::LauncherRun run = RunProbe("activated-server-fails");
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.output.find("of the test exited with code"), std::string::npos) << run.output;
  if (lx::testing::kSanitizerFaultReport) {
    EXPECT_NE(run.output.find("LxTestLauncher: sanitizer report report."), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(lx::testing::kSanitizerFaultReport), std::string::npos) << run.output;
  }
}

void ExpectReportFailsTheTest(const std::string& mode, const std::string& report) {
  const lx::testing::LauncherRun run = RunProbe(mode);
  EXPECT_EQ(run.exitCode, 1) << mode << ": " << run.output;
  EXPECT_NE(run.output.find("LxTestLauncher: sanitizer report report."), std::string::npos) << mode << ": " << run.output;
  EXPECT_NE(run.output.find(report), std::string::npos) << mode << ": " << run.output;
}

// The report of a child that the test waited for itself, and whose end it ignored; also of one
// that had become another user, as the services do.
TEST(TestLauncherSanitizer, ReportOfAReapedChildFailsTheTest) {
  if (!lx::testing::kSanitizerFaultReport) GTEST_SKIP() << "no sanitizer in this build";
  std::vector<std::string> modes = {"sanitizer-fault-in-reaped-child"};
  if (::geteuid() == 0) modes.push_back("sanitizer-fault-in-child-of-another-user");
  for (const std::string& mode : modes) ExpectReportFailsTheTest(mode, lx::testing::kSanitizerFaultReport);
}

// Likewise for undefined behaviour, which the address build's UBSan runtime reports on its own.
TEST(TestLauncherSanitizer, UndefinedBehaviourOfAReapedChildFailsTheTest) {
  if (!lx::testing::kUndefinedBehaviourReport) GTEST_SKIP() << "no UBSan in this build";
  ExpectReportFailsTheTest("undefined-behaviour-in-reaped-child", lx::testing::kUndefinedBehaviourReport);
}

// The bus library leaves behind the bus object of an open that failed (a program reaching for a
// bus that has gone): that alone is silenced; a connection the program itself loses is still
// reported.
TEST(TestLauncherSanitizer, OnlyTheBusLibrarysFailedOpenIsASilencedLeak) {
  if (!lx::testing::kLeakReport) GTEST_SKIP() << "no LeakSanitizer in this build";
  const lx::testing::LauncherRun failedOpen = RunProbe("bus-open-where-none-listens");
  EXPECT_EQ(failedOpen.exitCode, 0) << failedOpen.output;
  EXPECT_EQ(failedOpen.output.find("LxTestLauncher:"), std::string::npos) << failedOpen.output;
  ExpectReportFailsTheTest("bus-connection-lost", lx::testing::kLeakReport);
}

}  // namespace
