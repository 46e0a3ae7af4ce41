// The worker pool: tasks blocked on each other still finish, and Stop drops what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "Platform/Bus/WorkerPool.h"

namespace {

using lx::bus::WorkerPool;

// Each task waits for the one posted after it: with a fixed pool of one thread this would never
// finish, which is what a call waiting for a call back into its own process looks like.
TEST(WorkerPool, GrowsSoThatWaitingTasksDoNotBlockLaterOnes) {
  WorkerPool pool(1, 64);
  constexpr int kDepth = 16;
  std::promise<void> released[kDepth];
  std::atomic<int> done{0};
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(pool.Post([&, i] {
      if (i + 1 < kDepth) released[i + 1].get_future().wait();
      released[i].set_value();
      ++done;
    }));
  }
  ASSERT_EQ(released[0].get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  pool.Stop();
  EXPECT_EQ(done.load(), kDepth);
}

TEST(WorkerPool, StopRefusesNewTasks) {
  WorkerPool pool(2, 2);
  std::atomic<int> ran{0};
  std::promise<void> started;
  ASSERT_TRUE(pool.Post([&] { ++ran; started.set_value(); }));
  started.get_future().wait();
  pool.Stop();
  EXPECT_FALSE(pool.Post([&] { ++ran; }));
  EXPECT_EQ(ran.load(), 1);
}

}  // namespace
