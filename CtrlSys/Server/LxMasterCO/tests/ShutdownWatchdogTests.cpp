/*
 * Checks in child processes that a watchdog still alive past its limit runs its callback and ends
 * the process with kOverrunStatus, and that one destroyed in time does neither.
 */
#include "ShutdownWatchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

using namespace std::chrono_literals;
using lx::master::ShutdownWatchdog;

class ShutdownWatchdogDeathTest : public ::testing::Test {
 protected:
  // The "threadsafe" style runs the test program anew for the child instead of only forking, which
  // suits code that acts while the main thread sleeps.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(ShutdownWatchdogDeathTest, AStopThatOverrunsItsLimitEndsTheProcessHavingSaidSo) {
  EXPECT_EXIT(
      {
        ShutdownWatchdog watchdog(50ms, [] { std::fputs("stop overran\n", stderr); });
        std::this_thread::sleep_for(60s);  // a call that does not come back
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(ShutdownWatchdog::kOverrunStatus), "stop overran");
}

TEST_F(ShutdownWatchdogDeathTest, AStopThatEndsInTimeDisarmsIt) {
  EXPECT_EXIT(
      {
        { ShutdownWatchdog watchdog(50ms, [] { std::fputs("stop overran\n", stderr); }); }
        std::this_thread::sleep_for(300ms);  // well past the limit
        std::fputs("still running\n", stderr);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "still running");
}

}  // namespace
