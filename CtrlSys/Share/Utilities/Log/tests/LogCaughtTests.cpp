/*
 * Throws inside a try block and, in the catch (...) handler, has lx::LogCaught and
 * lx::CaughtExceptionText word the exception. Neither is handed the exception, so both have to be
 * called while it is still being handled. A recording log keeps the level and text of what it is
 * given for comparison.
 */
#include "Utilities/Log/LogCaught.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

namespace {

struct Line {
  LxLocalLogMode level;
  std::string text;
  bool operator==(const Line&) const = default;
};

struct RecordingLog {
  std::vector<Line> lines;
  bool failing = false;
  void Log(LxLocalLogMode level, const std::string& text) {
    // Thrown before the push, so a failing log keeps no line.
    if (failing) throw std::runtime_error("disk full");
    lines.push_back({level, text});
  }
};

struct CaughtCase {
  const char* name;
  std::function<void()> thrower;
  // The whole logged text, including the place name the test passes to LogCaught.
  const char* line;
  const char* text;  // what CaughtExceptionText gives for a line of the caller's own wording
};

class LogCaughtCases : public ::testing::TestWithParam<CaughtCase> {};

TEST_P(LogCaughtCases, LogsOneErrorLineWithWhatTheExceptionSays) {
  RecordingLog log;
  try {
    GetParam().thrower();
    FAIL() << "nothing was thrown";
  } catch (...) {
    lx::LogCaught(log, "Worker::Run()");
    // Asked after LogCaught, which must leave the exception current for further use.
    EXPECT_EQ(lx::CaughtExceptionText(), GetParam().text);
  }
  // Comparing whole vectors also fails on a second line or another level.
  EXPECT_EQ(log.lines, (std::vector<Line>{{llmLxErrors, GetParam().line}}));
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, LogCaughtCases,
    ::testing::Values(
        CaughtCase{"Standard", [] { throw std::runtime_error("socket closed"); },
                   "Caught an exception in Worker::Run(): socket closed", "socket closed"},
        CaughtCase{"Derived", [] { throw std::system_error(std::make_error_code(std::errc::timed_out), "connect"); },
                   "Caught an exception in Worker::Run(): connect: Connection timed out",
                   "connect: Connection timed out"},
        CaughtCase{"NotAStandardException", [] { throw 42; }, "Caught an unknown exception in Worker::Run()",
                   "unknown exception"}),
    [](const ::testing::TestParamInfo<CaughtCase>& info) { return std::string(info.param.name); });

// The log's own runtime_error must not escape from the handler of the logic_error.
TEST(LogCaught, AMissingOrFailingLogLosesTheLineAndThrowsNothing) {
  RecordingLog failing{{}, true};
  RecordingLog* missing = nullptr;
  try {
    throw std::logic_error("bad state");
  } catch (...) {
    EXPECT_NO_THROW(lx::LogCaught(failing, "A"));
    EXPECT_NO_THROW(lx::LogCaught(missing, "B"));
  }
  EXPECT_TRUE(failing.lines.empty());
}

}  // namespace
