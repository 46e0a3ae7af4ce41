/*
 * Puts threads to sleep in an IdleThreads list and checks who is woken, and that a wait which
 * times out leaves the list. A thread waits with the mutex held, as with a condition variable. A
 * waker takes a waiter off the list under the same mutex and wakes it after letting the mutex go.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Sys/IdleThreads.h"

namespace {

using namespace std::chrono_literals;
using lx::IdleThreads;

// Threads that wait in turn, each noting when it was woken.
struct Sleepers {
  // Guards both the idle list and wokenInOrder.
  std::mutex mutex;
  IdleThreads idle;
  std::vector<IdleThreads::Waiter> waiters{3};
  std::vector<int> wokenInOrder;
  std::vector<std::thread> threads;

  // Each thread is started only once the one before it is counted as idle, so the list is filled
  // in the order 0, 1, 2.
  void StartInTurn() {
    for (std::size_t i = 0; i < waiters.size(); ++i) {
      threads.emplace_back([this, i] {
        std::unique_lock lock(mutex);
        idle.Wait(lock, waiters[i]);
        wokenInOrder.push_back(static_cast<int>(i));
      });
      WaitForIdle(i + 1);
    }
  }
  void WaitForIdle(std::size_t count) {
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (idle.Count() == count) return;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  void WakeOneAndWait() {
    IdleThreads::Waiter* w = nullptr;
    std::size_t before = 0;
    {
      std::lock_guard lock(mutex);
      w = idle.TakeOne();
      // Read under the same lock as the taking: the woken thread can add its number only later, so
      // a larger size means that it has run.
      before = wokenInOrder.size();
    }
    ASSERT_NE(w, nullptr);
    IdleThreads::Wake(w);
    for (;;) {
      {
        std::lock_guard lock(mutex);
        if (wokenInOrder.size() > before) return;
      }
      std::this_thread::sleep_for(1ms);
    }
  }
  // A thread still asleep would block this join for good, so a test must wake all three before it
  // ends.
  ~Sleepers() {
    for (std::thread& t : threads) t.join();
  }
};

TEST(IdleThreads, TheLastToBecomeIdleIsWokenFirstAndTakeAllWakesTheRest) {
  Sleepers s;
  s.StartInTurn();
  s.WakeOneAndWait();
  s.WakeOneAndWait();
  EXPECT_EQ(s.wokenInOrder, (std::vector<int>{2, 1}));
  std::vector<IdleThreads::Waiter*> rest;
  {
    std::lock_guard lock(s.mutex);
    rest = s.idle.TakeAll();
    EXPECT_EQ(s.idle.Count(), 0u);
    EXPECT_EQ(s.idle.TakeOne(), nullptr);
  }
  ASSERT_EQ(rest.size(), 1u);
  IdleThreads::Wake(rest);
}

TEST(IdleThreads, AWaitThatRunsOutLeavesTheListAndIsNeverTakenAfterwards) {
  std::mutex mutex;
  IdleThreads idle;
  IdleThreads::Waiter waiter;
  std::unique_lock lock(mutex);
  const auto begin = std::chrono::steady_clock::now();
  EXPECT_FALSE(idle.WaitUntil(lock, waiter, begin + 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, 20ms);
  EXPECT_EQ(idle.Count(), 0u);
  EXPECT_EQ(idle.TakeOne(), nullptr);
}

}  // namespace
