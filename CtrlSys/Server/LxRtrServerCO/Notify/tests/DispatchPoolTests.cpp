// The dispatch pool's workers, woken for work.
#include "Server/LxRtrServerCO/Notify/DispatchPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Sys/testutils/ThreadCpuTime.h"
#include "Platform/Sys/testutils/ThreadScheduling.h"

namespace {

using lx::rtrnotify::DispatchPool;

class CountedWork final : public lx::rtrnotify::DispatchWork {
 public:
  explicit CountedWork(std::atomic<int>& runs) : m_runs(runs) {}
  void Dispatch() override { ++m_runs; }

 private:
  std::atomic<int>& m_runs;
};

// Waits until the work has run `runs` times in all and every worker sleeps again.
bool WaitUntilRunAndIdle(const std::atomic<int>& runs, int expected, const std::set<int>& workers) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (runs < expected && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (runs != expected) return false;
  for (const int worker : workers)
    if (!lx::testing::WaitUntilAsleep(worker)) return false;
  return true;
}

// Handing out work must never make the caller (the notification thread) wait for a worker it
// woke. Workers that all wait on one condition can: once the workers signalled last are the end
// of the group the condition signals, and another worker has come to wait since, the next
// signal waits until they have run, and a worker woken on another, idle processor takes tens of
// microseconds to. Here the workers run at the lowest priority on the caller's processor, so
// none runs before the caller sleeps: any wait in Add is a voluntary switch of the caller. The
// first work makes one worker wait behind the others, as it is after any earlier burst.
TEST(DispatchPool, HandingOutWorkNeverWaitsForAWorker) {
  constexpr int kWorkers = 3;
  const std::set<int> before = lx::testing::ThreadIds();
  const lx::testing::OnOneProcessor pinned;
  DispatchPool pool(kWorkers);
  const std::set<int> workers = lx::testing::ThreadsStartedSince(before);
  ASSERT_GE(workers.size(), static_cast<std::size_t>(kWorkers));
  for (const int worker : workers) pinned.AddBelow(worker);
  std::atomic<int> runs{0};
  pool.Add(std::make_shared<CountedWork>(runs));
  ASSERT_TRUE(WaitUntilRunAndIdle(runs, 1, workers));
  const long switchesBefore = lx::testing::VoluntarySwitchesOfThisThread();
  for (int i = 0; i < kWorkers; ++i) pool.Add(std::make_shared<CountedWork>(runs));
  const long switches = lx::testing::VoluntarySwitchesOfThisThread() - switchesBefore;
  EXPECT_TRUE(WaitUntilRunAndIdle(runs, 1 + kWorkers, workers)) << "work was lost";
  EXPECT_EQ(switches, 0) << "handing out work waited for a worker";
}

}  // namespace
