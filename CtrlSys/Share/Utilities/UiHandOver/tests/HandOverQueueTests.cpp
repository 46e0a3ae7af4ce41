// The hand-over queue with real threads and no Qt, so that ThreadSanitizer checks it: order, the
// bound and its resync, a nested run that must not let later work overtake, and producers racing
// a consumer.
#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "HandOverQueue.h"

namespace {

using lx::client::HandOverQueue;

// A consumer thread that runs the queue whenever it is woken, as an event loop would.
class Consumer {
 public:
  explicit Consumer(std::size_t capacity, std::function<void()> resync = {})
      : queue("test", capacity,
              {[this] {
                 std::lock_guard lock(m_lock);
                 m_woken = true;
                 m_wake.notify_one();
               },
               std::move(resync),
               [this](const std::string& line) {
                 std::lock_guard lock(m_lock);
                 log.push_back(line);
               }}) {}
  ~Consumer() { Stop(); }

  void Start() {
    m_thread = std::thread([this] {
      std::unique_lock lock(m_lock);
      for (;;) {
        m_wake.wait(lock, [this] { return m_woken || m_stop; });
        if (m_stop && !m_woken) return;
        m_woken = false;
        lock.unlock();
        queue.RunQueued();
        lock.lock();
      }
    });
  }
  void Stop() {
    {
      std::lock_guard lock(m_lock);
      m_stop = true;
      m_wake.notify_one();
    }
    if (m_thread.joinable()) m_thread.join();
  }
  bool Woken() {
    std::lock_guard lock(m_lock);
    return m_woken;
  }

  HandOverQueue queue;
  std::vector<std::string> log;  // read once the consumer has stopped

 private:
  std::mutex m_lock;
  std::condition_variable m_wake;
  bool m_woken = false;
  bool m_stop = false;
  std::thread m_thread;
};

TEST(HandOverQueue, RunsInOrderDropsBeyondTheBoundAndResyncsOnceAfterTheQueuedWork) {
  std::vector<std::string> ran;
  Consumer consumer(3, [&] { ran.push_back("resync"); });
  std::vector<bool> accepted;
  std::thread producer([&] {
    for (int i = 0; i < 6; ++i) accepted.push_back(consumer.queue.Post([&ran, i] { ran.push_back(std::to_string(i)); }));
  });
  producer.join();
  EXPECT_EQ(accepted, (std::vector<bool>{true, true, true, false, false, false}));
  EXPECT_TRUE(consumer.Woken());
  consumer.queue.RunQueued();
  EXPECT_EQ(ran, (std::vector<std::string>{"0", "1", "2", "resync"}));
  EXPECT_EQ(consumer.queue.Dropped(), 3u);
  EXPECT_EQ(consumer.log, (std::vector<std::string>{
                              "test: queue full (3); hand-overs are dropped until the state is read again.",
                              "test: 3 hand-overs dropped; reading the state again."}));
  consumer.queue.RunQueued();
  EXPECT_EQ(ran.size(), 4u) << "one resync per run of drops";
}

// Work that runs a nested event loop (a modal box) sees the loop run the queue again: the rest of
// the queue and what comes meanwhile wait for it, in order.
TEST(HandOverQueue, ANestedRunLetsNoLaterWorkOvertake) {
  std::vector<int> ran;
  Consumer consumer(8);
  consumer.queue.Post([&] {
    consumer.queue.Post([&] { ran.push_back(3); });
    consumer.queue.RunQueued();  // the box's own event loop
    ran.push_back(1);
  });
  consumer.queue.Post([&] { ran.push_back(2); });
  consumer.queue.RunQueued();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST(HandOverQueue, ProducersRacingTheConsumerLoseNothingUncountedAndKeepTheirOrder) {
  constexpr int kProducers = 4, kPosts = 5000;
  std::map<int, std::vector<int>> ran;  // consumer thread only
  int resyncs = 0;
  Consumer consumer(64, [&] { ++resyncs; });
  consumer.Start();
  std::vector<std::thread> producers;
  std::vector<int> refused(kProducers, 0);
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPosts; ++i) {
        if (!consumer.queue.Post([&ran, p, i] { ran[p].push_back(i); })) ++refused[p];
      }
    });
  }
  for (std::thread& t : producers) t.join();
  // Wakes the consumer once more after the last drop; a slow consumer may still have a full queue,
  // and then this post is one more drop.
  std::size_t dropped = consumer.queue.Post([] {}) ? 0 : 1;
  consumer.Stop();
  consumer.queue.RunQueued();
  for (int p = 0; p < kProducers; ++p) {
    EXPECT_EQ(ran[p].size() + static_cast<std::size_t>(refused[p]), static_cast<std::size_t>(kPosts)) << p;
    EXPECT_TRUE(std::is_sorted(ran[p].begin(), ran[p].end())) << p;
    dropped += static_cast<std::size_t>(refused[p]);
  }
  EXPECT_EQ(consumer.queue.Dropped(), dropped);
  EXPECT_EQ(resyncs > 0, dropped > 0);
}

}  // namespace
