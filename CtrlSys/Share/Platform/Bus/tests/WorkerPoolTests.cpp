// The worker pool: tasks blocked on each other still finish, and Stop drops what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>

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

// A queued task whose destruction takes a lock that another thread holds while it posts: Stop
// must not destroy it under the pool's own lock, or the two wait for each other for ever.
TEST(WorkerPool, StopDestroysDroppedTasksOutsideItsLock) {
  WorkerPool pool(1, 1);
  std::promise<void> releaseFirst;
  std::shared_future<void> firstReleased = releaseFirst.get_future().share();
  ASSERT_TRUE(pool.Post([firstReleased] { firstReleased.wait(); }));

  std::mutex held;
  std::promise<void> destroying;
  struct TakesLockWhenDestroyed {
    std::mutex* lock;
    std::promise<void>* destroying;
    ~TakesLockWhenDestroyed() {
      if (!destroying) return;
      destroying->set_value();
      std::lock_guard guard(*lock);
    }
  };
  auto guard = std::make_shared<TakesLockWhenDestroyed>(&held, &destroying);
  ASSERT_TRUE(pool.Post([guard] {}));  // queued behind the first task
  guard.reset();

  std::promise<void> locked;
  auto poster = std::async(std::launch::async, [&, inDestructor = destroying.get_future()] {
    std::unique_lock holding(held);
    locked.set_value();
    inDestructor.wait();
    const bool posted = pool.Post([] {});  // while holding the lock the destructor waits for
    holding.unlock();
    releaseFirst.set_value();
    return posted;
  });
  locked.get_future().wait();
  auto stopped = std::async(std::launch::async, [&] { pool.Stop(); });
  if (stopped.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "Stop and Post wait for each other";
    std::_Exit(1);
  }
  EXPECT_FALSE(poster.get());
}

}  // namespace
