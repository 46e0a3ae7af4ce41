#include "Utilities/Log/BackgroundQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;

// A handler that records what it was given and can be held up, as a hung disk holds up writes.
struct Recorder {
  std::mutex mutex;
  std::vector<int> handled;
  std::size_t dropped = 0;
  std::shared_future<void> release;

  void Handle(std::deque<int>& batch, std::size_t lost) {
    if (release.valid()) release.wait();
    std::lock_guard lock(mutex);
    handled.insert(handled.end(), batch.begin(), batch.end());
    dropped += lost;
  }
};

// Pushes first..first+count-1, one by one or all in one PushAll.
void PushRange(lx::BackgroundQueue<int>& queue, int first, int count, bool all) {
  std::vector<int> items;
  for (int i = first; i < first + count; ++i) items.push_back(i);
  if (all) {
    queue.PushAll(std::move(items));
  } else {
    for (int item : items) queue.Push(item);
  }
}

TEST(BackgroundQueue, ProducerFasterThanTheHandlerWaitsAndLosesNothing) {
  for (const bool all : {false, true}) {
    Recorder recorder;
    {
      lx::BackgroundQueue<int> queue(
          100,
          [&](std::deque<int>& batch, std::size_t lost) {
            std::this_thread::sleep_for(1ms);  // a disk slower than the producer
            recorder.Handle(batch, lost);
          },
          1000ms, 10);
      PushRange(queue, 0, 5000, all);
      queue.Drain();
    }
    ASSERT_EQ(recorder.handled.size(), 5000u) << "PushAll " << all;
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(recorder.handled[i], i) << "PushAll " << all;
    EXPECT_EQ(recorder.dropped, 0u) << "PushAll " << all;
  }
}

// The items of one PushAll reach an idle handler as one batch: the thread is woken once for them.
TEST(BackgroundQueue, PushAllReachesAnIdleHandlerAsOneBatch) {
  std::mutex mutex;
  std::vector<std::vector<int>> batches;
  {
    lx::BackgroundQueue<int> queue(
        1000,
        [&](std::deque<int>& batch, std::size_t) {
          std::lock_guard lock(mutex);
          batches.emplace_back(batch.begin(), batch.end());
        },
        100ms, 1000);
    PushRange(queue, 0, 1, true);
    queue.Drain();  // the thread runs and waits for work again
    PushRange(queue, 1, 500, true);
    queue.Drain();
    queue.PushAll({});
  }
  ASSERT_EQ(batches.size(), 2u);
  EXPECT_EQ(batches[1].size(), 500u);
  EXPECT_EQ(batches[1].front(), 1);
  EXPECT_EQ(batches[1].back(), 500);
}

TEST(BackgroundQueue, StuckHandlerCostsOneBoundedWaitThenLinesAreDroppedAndCounted) {
  for (const bool all : {false, true}) {
    Recorder recorder;
    std::promise<void> taken, release;
    recorder.release = release.get_future().share();
    constexpr std::size_t kCapacity = 10, kOverflow = 50;
    constexpr auto kWait = 100ms;
    {
      lx::BackgroundQueue<int> queue(
          kCapacity,
          [&](std::deque<int>& batch, std::size_t lost) {
            if (batch.front() == -1) taken.set_value();
            recorder.Handle(batch, lost);
          },
          kWait, 1);
      queue.Push(-1);  // taken by the handler, which then hangs
      taken.get_future().wait();
      PushRange(queue, 0, static_cast<int>(kCapacity), all);
      const auto start = std::chrono::steady_clock::now();
      PushRange(queue, 100, static_cast<int>(kOverflow), all);
      const auto elapsed = std::chrono::steady_clock::now() - start;
      EXPECT_GE(elapsed, kWait) << "PushAll " << all;
      EXPECT_LT(elapsed, kWait * 10) << "PushAll " << all;  // one wait, not one per line (that would be 5 s)
      release.set_value();
      queue.Drain();
    }
    // The handler got the first item, then the newest kCapacity, told of what was lost between.
    ASSERT_EQ(recorder.handled.size(), 1 + kCapacity) << "PushAll " << all;
    EXPECT_EQ(recorder.handled[1], static_cast<int>(100 + kOverflow - kCapacity)) << "PushAll " << all;
    EXPECT_EQ(recorder.dropped, kOverflow) << "PushAll " << all;
  }
}

// A stream of items is handled in one batch per gathering; a Drain, and the end, take what
// gathers at once instead of waiting the gathering out.
TEST(BackgroundQueue, ItemsGatherIntoOneBatchAndDrainOrTheEndDoesNotWaitTheGatheringOut) {
  constexpr auto kGather = 60s;  // far beyond the bound below: only a flush ends it in time
  std::mutex mutex;
  std::vector<std::size_t> batches;
  const auto record = [&](std::deque<int>& batch, std::size_t) {
    std::lock_guard lock(mutex);
    batches.push_back(batch.size());
  };
  auto drained = std::async(std::launch::async, [&] {
    lx::BackgroundQueue<int> queue(1000, record, {}, 1000, std::chrono::duration_cast<std::chrono::milliseconds>(kGather));
    for (int i = 0; i < 100; ++i) queue.Push(i);
    queue.Drain();
    std::lock_guard lock(mutex);
    return batches;
  });
  ASSERT_EQ(drained.wait_for(10s), std::future_status::ready) << "Drain waited for the gathering";
  const std::vector<std::size_t> beforeEnd = drained.get();
  ASSERT_FALSE(beforeEnd.empty());
  EXPECT_LE(beforeEnd.size(), 2u) << "the first item may go alone; the rest gathers";
  EXPECT_EQ(beforeEnd.back(), beforeEnd.size() == 1 ? 100u : 100u - beforeEnd.front());

  batches.clear();
  auto ended = std::async(std::launch::async, [&] {
    lx::BackgroundQueue<int> queue(1000, record, {}, 1000, std::chrono::duration_cast<std::chrono::milliseconds>(kGather));
    for (int i = 0; i < 10; ++i) queue.Push(i);
  });
  ASSERT_EQ(ended.wait_for(10s), std::future_status::ready) << "the end waited for the gathering";
  std::lock_guard lock(mutex);
  std::size_t handled = 0;
  for (std::size_t n : batches) handled += n;
  EXPECT_EQ(handled, 10u);
}

}  // namespace
