/*
 * Checks the waitable objects (Event, Semaphore, the exit event of a StoppableThread) one by one
 * and together in WaitForAny, then RecursiveTimedMutex and ReplaceableCallback. A successful wait
 * may also change the object: it uses up the set of an auto-reset event or one count of a
 * semaphore, while a manual-reset event stays set. Many checks therefore wait with a time-out of 0
 * just to see what the step before has left. Where a second thread is needed, it is joined before
 * the objects it uses go.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Platform/Sys/ReplaceableCallback.h"
#include "Platform/Sys/StoppableThread.h"
#include "Platform/Sys/SyncObjects.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lx::Event;
using lx::Semaphore;

// Generous upper margin: the tests must hold on a loaded machine; the lower bounds are exact.
constexpr auto kLate = 1000ms;

TEST(Event, AutoResetLetsOneWaitThroughPerSetManualResetUntilReset) {
  struct Case {
    bool manualReset;
    bool secondWait;
  };
  // With auto-reset the first successful wait uses up the set, so the second fails; with manual
  // reset both succeed until Reset is called.
  for (const Case c : {Case{false, false}, Case{true, true}}) {
    Event event(c.manualReset);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_EQ(event.Wait(0), c.secondWait) << "manual " << c.manualReset;
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
  }
  Event initiallySet(false, true);
  EXPECT_TRUE(initiallySet.Wait(0));
}

TEST(Event, TimedWaitLastsItsTimeOutAndASetFromAnotherThreadWakesAnEndlessWait) {
  Event event(false);
  const auto start = Clock::now();
  EXPECT_FALSE(event.Wait(60));
  const auto waited = Clock::now() - start;
  EXPECT_GE(waited, 60ms);
  EXPECT_LT(waited, 60ms + kLate);

  std::thread setter([&event] {
    std::this_thread::sleep_for(20ms);
    event.Set();
  });
  EXPECT_TRUE(event.Wait(INFINITE));
  setter.join();
}

TEST(Semaphore, ReleasePastTheMaximumFailsAndChangesNothing) {
  // The count starts at 1 of at most 2. Releasing 2 would make 3, so it fails as a whole, and
  // releasing 0 is refused too; previous keeps its -1. Releasing 1 then answers the old count 1
  // and leaves 2.
  Semaphore semaphore(1, 2);
  std::int32_t previous = -1;
  EXPECT_FALSE(semaphore.Release(2, &previous));
  EXPECT_FALSE(semaphore.Release(0, &previous));
  EXPECT_EQ(previous, -1);
  EXPECT_TRUE(semaphore.Release(1, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(semaphore.Release(1));
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_TRUE(semaphore.Wait(0));
  EXPECT_FALSE(semaphore.Wait(0));
}

TEST(WaitForAny, TakesOnlyTheLowestSignalledObject) {
  Event first(false), second(false);
  Semaphore third(0, 5);
  second.Set();
  third.Release(1);
  // second and third are both signalled. The first call takes second (index 1) and must leave
  // third's count alone, or the next call could not answer 2.
  EXPECT_EQ(lx::WaitForAny({&first, &second, &third}, 0), 1);
  EXPECT_EQ(lx::WaitForAny({&first, &second, &third}, 0), 2);
  EXPECT_EQ(lx::WaitForAny({&first, &second, &third}, 0), -1);
  // With nothing to wait for, the call returns at once even when no time-out is set; otherwise the
  // test would hang here.
  EXPECT_EQ(lx::WaitForAny(std::vector<lx::Waitable*>{}, INFINITE), -1);
}

TEST(WaitForAny, TimesOutOrWakesOnASignalFromAnotherThread) {
  Event stop(true), work(false);
  const auto start = Clock::now();
  EXPECT_EQ(lx::WaitForAny({&stop, &work}, 50), -1);
  EXPECT_GE(Clock::now() - start, 50ms);

  std::thread setter([&work] {
    std::this_thread::sleep_for(20ms);
    work.Set();
  });
  EXPECT_EQ(lx::WaitForAny({&stop, &work}, INFINITE), 1);
  setter.join();
  // WaitForAny used up the auto-reset set when it answered index 1.
  EXPECT_FALSE(work.IsSet());
}

TEST(WaitForAny, ConsumersLoseNoReleaseOfAProducer) {
  constexpr int kItems = 20000;
  Event stop(true);
  // The maximum equals the number of items, so no release can fail even if the consumers have
  // taken nothing yet.
  Semaphore items(0, kItems);
  std::atomic<int> consumed{0};
  std::vector<std::thread> consumers;
  for (int i = 0; i < 4; ++i) {
    consumers.emplace_back([&] {
      while (lx::WaitForAny({&stop, &items}) == 1) consumed.fetch_add(1);
    });
  }
  for (int i = 0; i < kItems; ++i) ASSERT_TRUE(items.Release(1));
  while (consumed.load() < kItems) std::this_thread::sleep_for(1ms);
  // Stop has the lower index and wins over items still waiting, so it is set only after everything
  // was counted. Being manual-reset, it stays set and ends all four consumers.
  stop.Set();
  for (auto& t : consumers) t.join();
  EXPECT_EQ(consumed.load(), kItems);
}

TEST(RecursiveTimedMutex, ReentersForItsOwnerAndMakesOthersWaitTheirTimeOut) {
  lx::RecursiveTimedMutex mutex;
  std::unique_lock outer(mutex, 50ms);
  ASSERT_TRUE(outer.owns_lock());
  {
    std::unique_lock inner(mutex, 50ms);
    EXPECT_TRUE(inner.owns_lock());
  }
  // Must be another thread: the owner would simply enter the mutex again.
  std::thread([&] {
    const auto start = Clock::now();
    std::unique_lock other(mutex, 100ms);
    EXPECT_FALSE(other.owns_lock());
    EXPECT_GE(Clock::now() - start, 100ms);
    EXPECT_FALSE(mutex.try_lock()) << "the inner unlock must not have freed it";
  }).join();
  outer.unlock();
  std::thread([&] {
    std::unique_lock other(mutex, kLate);
    EXPECT_TRUE(other.owns_lock());
  }).join();
}

// Threads taking the lock with and without a time-out keep a plain counter exact; under
// ThreadSanitizer, a lock whose timed taking it does not see would be reported here.
TEST(RecursiveTimedMutex, TimedAndPlainTakersExcludeEachOther) {
  lx::RecursiveTimedMutex mutex;
  int counter = 0;
  constexpr int kRounds = 2000;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // Threads 0 and 2 take the lock with a time-out, 1 and 3 without one; together they count to 4
    // * 2000 = 8000.
    threads.emplace_back([&, timed = t % 2 == 0] {
      for (int i = 0; i < kRounds; ++i) {
        if (timed) {
          std::unique_lock lock(mutex, 10s);
          ASSERT_TRUE(lock.owns_lock());
          ++counter;
        } else {
          std::lock_guard lock(mutex);
          ++counter;
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(counter, 4 * kRounds);
}

TEST(StoppableThread, BodyEndsWhenAskedAndTheFirstThreadToEndIsFound) {
  const auto waitForStop = [](Event& stopEvent) { stopEvent.Wait(INFINITE); };
  lx::StoppableThread first(waitForStop), second(waitForStop);
  // A thread that is already running refuses a second Start.
  EXPECT_FALSE(first.Start(waitForStop));
  EXPECT_FALSE(first.WaitForExit(30));

  second.RequestStop();
  EXPECT_TRUE(second.StopRequested());
  // first still waits for its stop event, so the answer is index 1, the position of second's exit
  // event.
  EXPECT_EQ(lx::WaitForAny({&first.ExitedEvent(), &second.ExitedEvent()}, 5000), 1);
  EXPECT_TRUE(second.WaitForExit(0));
  EXPECT_FALSE(first.StopRequested());
  // first is stopped by its destructor; a test that hangs here shows the destructor did not ask.
}

// Clearing the callback while a call of it is under way returns only once that call has ended,
// so that what the callback reaches may go then; calls after it reach nothing.
TEST(ReplaceableCallback, ASetWaitsForTheCallUnderWay) {
  lx::ReplaceableCallback<int> callback;
  Event entered(true);
  Event release(true);
  std::atomic<int> calls{0};
  std::atomic<bool> callEnded{false};
  callback.Set([&](int value) {
    calls += value;
    entered.Set();
    release.Wait();
    callEnded = true;
  });
  std::thread caller([&] { callback(1); });
  // The call must be inside the callback before the clearer starts, or the clear would have
  // nothing to wait for.
  ASSERT_TRUE(entered.Wait(5000));
  std::atomic<bool> cleared{false};
  std::thread clearer([&] {
    callback.Set(nullptr);
    cleared = true;
  });
  // Gives the clearer time to get into Set. If it is slow to start, cleared is false all the same,
  // so a slow machine does not fail the check.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(cleared) << "the clear did not wait for the call";
  release.Set();
  clearer.join();
  // callEnded is set as the callback's last step, so it must be true once Set(nullptr) has
  // returned.
  EXPECT_TRUE(callEnded);
  caller.join();
  callback(1);
  EXPECT_EQ(calls, 1);
}

}  // namespace
