/*
 * Each test parks a worker inside a gated task, so that the queues around it can be checked while
 * that task is surely under way. With two workers, a blocked queue must leave the other queue
 * running in order; with one, posts pile up behind the task until the queue refuses them, and a
 * close then drops them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <vector>

#include "RequestWorkers.h"

namespace lx::extitf {
namespace {

using namespace std::chrono_literals;

// A task that tells it runs, then waits until it is let go.
struct Gate {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  std::promise<void> started;
  // The task keeps a pointer to this gate, and a promise is set, and its future taken, only once:
  // one gate serves one run and one call of Started.
  std::function<void()> Task() {
    return [this] {
      started.set_value();
      opened.wait();
    };
  }
  bool Started() { return started.get_future().wait_for(5s) == std::future_status::ready; }
};

TEST(RequestWorkers, EachQueueRunsInOrderWhileABlockedQueueHoldsNoOther) {
  RequestWorkers workers(2);
  RequestWorkers::Queue blocked = workers.MakeQueue(16);
  RequestWorkers::Queue other = workers.MakeQueue(16);
  Gate gate;
  ASSERT_TRUE(blocked.Post(gate.Task()));
  ASSERT_TRUE(gate.Started());
  std::mutex lock;
  std::vector<int> order;
  std::promise<void> done;
  for (int i = 0; i < 10; ++i) {
    ASSERT_TRUE(other.Post([&, i] {
      const std::lock_guard held(lock);
      order.push_back(i);
      // Set after the last push, so the unlocked read of the order below comes after it.
      if (i == 9) done.set_value();
    }));
  }
  ASSERT_EQ(done.get_future().wait_for(5s), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // The blocked queue's next task waits for the one under way, not on another worker.
  std::atomic<bool> ranSecond{false};
  ASSERT_TRUE(blocked.Post([&] { ranSecond = true; }));
  // The other worker is idle by now, so only the queue's own order can hold the task back.
  std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(ranSecond);
  EXPECT_EQ(blocked.Pending(), 2u);
  gate.open.set_value();
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!ranSecond && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(ranSecond);
}

TEST(RequestWorkers, AFullClosedOrStoppedQueueRefusesAndClosingDropsWhatWaits) {
  RequestWorkers workers(1);
  RequestWorkers::Queue queue = workers.MakeQueue(2);
  Gate gate;
  ASSERT_TRUE(queue.Post(gate.Task()));
  ASSERT_TRUE(gate.Started());
  std::atomic<int> ran{0};
  const auto count = [&] { ++ran; };
  EXPECT_TRUE(queue.Post(count));
  EXPECT_TRUE(queue.Post(count));
  EXPECT_FALSE(queue.Post(count));  // two wait at most
  // The limit of 2 leaves out the running task, but Pending counts it: 1 + 2 = 3.
  EXPECT_EQ(queue.Pending(), 3u);
  queue.Close();
  EXPECT_FALSE(queue.Post(count));
  EXPECT_EQ(queue.Pending(), 1u);  // the one under way
  gate.open.set_value();
  workers.Stop();
  EXPECT_EQ(ran.load(), 0);  // dropped by the close
  EXPECT_EQ(queue.Pending(), 0u);
  // New and empty, so neither a full queue nor a close explains its refusal, only the stop.
  RequestWorkers::Queue late = workers.MakeQueue(2);
  EXPECT_FALSE(late.Post(count));
}

}  // namespace
}  // namespace lx::extitf
