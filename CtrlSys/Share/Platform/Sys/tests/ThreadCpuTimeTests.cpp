/*
 * Measures one worker thread twice, spinning and then sleeping in 5 ms steps, and checks that its
 * CPU time tells the two apart.
 */
#include "Platform/Sys/testutils/ThreadCpuTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ThreadCpuTime, CountsASpinningThreadAndNotAWaitingOne) {
  std::atomic<bool> stop{false};
  for (const bool spin : {true, false}) {
    const auto before = lx::testing::ThreadIds();
    std::thread worker([&] {
      while (!stop.load()) {
        if (!spin) std::this_thread::sleep_for(5ms);
      }
    });
    const auto started = lx::testing::ThreadsStartedSince(before);
    std::this_thread::sleep_for(500ms);
    // Measured while the worker still runs: an ended thread has no stat to read.
    const auto used = lx::testing::ThreadCpuTime(started);
    stop.store(true);
    worker.join();
    stop.store(false);
    EXPECT_FALSE(started.empty());
    // Checked after the join, as leaving the test with a joinable thread would terminate the
    // program.
    ASSERT_TRUE(used);
    if (spin) {
      EXPECT_GT(*used, 100ms);
    } else {
      EXPECT_LT(*used, 50ms);
    }
  }
  EXPECT_TRUE(lx::testing::ThreadsStartedSince(lx::testing::ThreadIds()).empty());
  EXPECT_FALSE(lx::testing::ThreadCpuTime({}));
  EXPECT_FALSE(lx::testing::ThreadCpuTime({0}));
}

}  // namespace
