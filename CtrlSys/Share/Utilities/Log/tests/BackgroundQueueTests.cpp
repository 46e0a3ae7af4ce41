#include "Utilities/Log/BackgroundQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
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

TEST(BackgroundQueue, ProducerFasterThanTheHandlerWaitsAndLosesNothing) {
  Recorder recorder;
  {
    lx::BackgroundQueue<int> queue(
        100,
        [&](std::deque<int>& batch, std::size_t lost) {
          std::this_thread::sleep_for(1ms);  // a disk slower than the producer
          recorder.Handle(batch, lost);
        },
        1000ms, 10);
    for (int i = 0; i < 5000; ++i) queue.Push(i);
    queue.Drain();
  }
  ASSERT_EQ(recorder.handled.size(), 5000u);
  for (int i = 0; i < 5000; ++i) ASSERT_EQ(recorder.handled[i], i);
  EXPECT_EQ(recorder.dropped, 0u);
}

TEST(BackgroundQueue, StuckHandlerCostsOneBoundedWaitThenLinesAreDroppedAndCounted) {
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
    for (int i = 0; i < static_cast<int>(kCapacity); ++i) queue.Push(i);
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < static_cast<int>(kOverflow); ++i) queue.Push(100 + i);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, kWait);
    EXPECT_LT(elapsed, kWait * 10);  // one wait, not one per line (that would be 5 s)
    release.set_value();
    queue.Drain();
  }
  // The handler got the first item, then the newest kCapacity, told of what was lost between.
  ASSERT_EQ(recorder.handled.size(), 1 + kCapacity);
  EXPECT_EQ(recorder.handled[1], static_cast<int>(100 + kOverflow - kCapacity));
  EXPECT_EQ(recorder.dropped, kOverflow);
}

}  // namespace
