// The worker pool: tasks blocked on each other still finish, and Stop drops what is queued.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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

// With its one thread busy, the pool takes its bound of calls and refuses the next, counted; the
// reading role's posts are never refused while the pool runs, and the calls taken all run.
TEST(WorkerPool, CallsBeyondTheQueueBoundAreRefusedAndCounted) {
  constexpr std::size_t kBound = 3;
  WorkerPool pool(1, 1, std::chrono::seconds(10), kBound);
  std::promise<void> started, release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(pool.Post([&] {
    started.set_value();
    released.wait();
  }));
  ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
  std::atomic<int> ran{0};
  for (std::size_t i = 0; i < kBound; ++i) EXPECT_EQ(pool.PostCall([&] { ++ran; }), lx::bus::Posted::kQueued) << i;
  EXPECT_EQ(pool.PostCall([&] { ++ran; }), lx::bus::Posted::kFull);
  EXPECT_EQ(pool.RefusedCalls(), 1u);
  EXPECT_TRUE(pool.Post([&] { ++ran; })) << "the reading role is not refused";
  release.set_value();
  for (int i = 0; i < 3000 && ran.load() < static_cast<int>(kBound) + 1; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(ran.load(), static_cast<int>(kBound) + 1);
  pool.Stop();
  EXPECT_EQ(pool.PostCall([] {}), lx::bus::Posted::kStopped);
}

// Threads beyond the minimum end once idle for the pool's idle end (one second here, ten by
// default), awaited as they end; the pool then grows again for a new round of tasks that wait
// for each other, on the wake-ups the ended threads left behind.
TEST(WorkerPool, ThreadsBeyondTheMinimumEndWhenIdleAndTheirPlacesAreTakenAgain) {
  WorkerPool pool(1, 8, std::chrono::seconds(1));
  const auto round = [&pool] {
    constexpr int kWidth = 4;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> started{0}, done{0};
    for (int i = 0; i < kWidth; ++i) {
      EXPECT_TRUE(pool.Post([&, released] {
        ++started;
        released.wait();
        ++done;
      }));
    }
    for (int waited = 0; started < kWidth && waited < 30000; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(started.load(), kWidth);  // every task runs at once: the pool grew
    release.set_value();
    for (int waited = 0; done < kWidth && waited < 30000; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(done.load(), kWidth);
  };
  const auto threads = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
  };
  round();
  const auto grown = threads();
  for (int waited = 0; threads() > grown - 3 && waited < 30000; waited += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(threads(), grown - 3);  // four workers, the minimum of one stays
  round();
  pool.Stop();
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
    TakesLockWhenDestroyed(std::mutex* heldLock, std::promise<void>* destroyingPromise)
        : lock(heldLock), destroying(destroyingPromise) {}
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
