// The deferred call: it runs once per arming period, a stream of arms cannot put it off, and
// nothing runs after Stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DeferredCall.h"

namespace lx::panel {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

bool WaitFor(const std::atomic<int>& calls, int count, milliseconds limit) {
  const auto end = Clock::now() + limit;
  while (calls.load() < count && Clock::now() < end) std::this_thread::sleep_for(milliseconds(2));
  return calls.load() >= count;
}

TEST(DeferredCallTest, ArmsWhileArmedKeepTheEarliestTimeAndRunTheCallOnce) {
  std::atomic<int> calls{0};
  CDeferredCall call([&calls] { ++calls; });
  const auto armed = Clock::now();
  call.Arm(milliseconds(60));
  // Arms that each ask for a later time than the first one leave it in force.
  while (Clock::now() - armed < milliseconds(40)) {
    call.Arm(milliseconds(200));
    std::this_thread::sleep_for(milliseconds(5));
  }
  ASSERT_TRUE(WaitFor(calls, 1, milliseconds(5000)));
  EXPECT_LT(Clock::now() - armed, milliseconds(200 + 40)) << "put off by the later arms";
  std::this_thread::sleep_for(milliseconds(100));
  EXPECT_EQ(calls.load(), 1) << "one run for arms made before it";
  call.Arm(milliseconds(1));
  EXPECT_TRUE(WaitFor(calls, 2, milliseconds(5000))) << "armed again after running";
}

TEST(DeferredCallTest, NothingRunsAfterStop) {
  std::atomic<int> calls{0};
  CDeferredCall call([&calls] { ++calls; });
  call.Arm(milliseconds(30));
  call.Stop();
  call.Arm(milliseconds(1));
  std::this_thread::sleep_for(milliseconds(80));
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace lx::panel
