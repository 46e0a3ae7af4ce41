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
    const auto id = lx::testing::ThreadStartedSince(before);
    std::this_thread::sleep_for(500ms);
    const auto used = id ? lx::testing::ThreadCpuTime(*id) : std::nullopt;
    stop.store(true);
    worker.join();
    stop.store(false);
    ASSERT_TRUE(id && used);
    if (spin) {
      EXPECT_GT(*used, 100ms);
    } else {
      EXPECT_LT(*used, 50ms);
    }
  }
  EXPECT_FALSE(lx::testing::ThreadStartedSince(lx::testing::ThreadIds()));
  EXPECT_FALSE(lx::testing::ThreadCpuTime(0));
}

}  // namespace
