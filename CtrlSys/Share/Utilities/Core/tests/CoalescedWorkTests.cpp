#include "Utilities/Core/CoalescedWork.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using namespace std::chrono_literals;

template <class Condition>
bool WaitFor(Condition condition) {
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A burst of notices costs one run; a notice during the run asks for exactly one more.
TEST(CoalescedWork, ABurstOfRequestsIsOneRunAndARequestDuringARunIsOneMore) {
  std::atomic<int> runs{0};
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  lx::CCoalescedWork work(500ms, [&] {
    if (++runs == 1) released.wait();
  });
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(work.Request());
  ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
  EXPECT_EQ(work.Coalesced(), 999u);
  for (int i = 0; i < 100; ++i) work.Request();  // while the first run is under way
  release.set_value();
  ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
  work.Stop();
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(work.Request()) << "stopped";
}

TEST(CoalescedWork, StopDropsARunNotBegun) {
  std::atomic<int> runs{0};
  lx::CCoalescedWork work(1h, [&] { ++runs; });
  work.Request();
  work.Stop();  // returns at once: the delay is not waited out
  EXPECT_EQ(runs, 0);
}

}  // namespace
