// The ThreadSanitizer suppression of sdbus-c++'s asynchronous call data (cmake/sanitizers), as
// every program of the build has it compiled in: the library's false positive is silenced in both orders in which the call
// data ends, and a fault of the project's own reply handler, destroyed with that data, is not.

#include <cstdlib>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "UnderLauncher.h"

namespace {

struct Case {
  const char* mode;
  const char* reported;  // a frame of the report that must fail the run; null: no report
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.mode; }

class SdbusAsyncCallSuppression : public ::testing::TestWithParam<Case> {};

TEST_P(SdbusAsyncCallSuppression, SilencesTheLibraryOnly) {
#if !defined(LX_THREAD_SANITIZER)
  GTEST_SKIP() << "the suppression is for the thread sanitizer build";
#endif
  const Case& c = GetParam();
  // The suppressions are the program's own: no option names a file of them.
  ::unsetenv("TSAN_OPTIONS");
  const lx::testing::LauncherRun run = lx::testing::RunUnderLauncher(LX_ASYNC_CALL_PROBE, c.mode);
  if (c.reported) {
    EXPECT_NE(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find(c.reported), std::string::npos) << run.output;
  } else {
    EXPECT_EQ(run.exitCode, 0) << run.output;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SdbusAsyncCallSuppression,
    ::testing::Values(Case{"call-data-freed-by-the-reply-handler", nullptr},
                      Case{"call-data-freed-by-the-caller", nullptr},
                      Case{"race-in-the-reply-handlers-state", "~RacyReplyState"}),
    [](const auto& info) { return lx::testing::TestNameOfMode(info.param.mode); });

}  // namespace
