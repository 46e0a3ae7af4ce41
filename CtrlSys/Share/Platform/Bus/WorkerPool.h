// The threads that run incoming calls (COM's multithreaded apartment). The pool grows when every
// thread is busy, so that a call blocked in a nested call to another process never keeps a
// call back into this process waiting; threads beyond the minimum end after a while idle. A task
// goes to the thread that became idle last, through a wake-up of its own given after the pool's
// lock is let go (lx::IdleThreads): posting never waits for a thread woken before.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Sys/IdleThreads.h"

namespace lx::bus {

// Tasks of incoming calls that may wait for a thread once the pool is at its size; one more is
// refused, so that a flood of calls cannot take the process's memory.
inline constexpr std::size_t kMaxQueuedCalls = 4096;

enum class Posted { kQueued, kFull, kStopped };

class WorkerPool {
 public:
  // `idleEnd`: how long a thread beyond the minimum waits for work before it ends.
  // `maxQueuedCalls`: how many PostCall tasks may wait for a thread.
  WorkerPool(std::size_t minThreads, std::size_t maxThreads,
             std::chrono::milliseconds idleEnd = std::chrono::seconds(10), std::size_t maxQueuedCalls = kMaxQueuedCalls);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task that must run (the connection's reading role); false once the pool has been
  // stopped.
  bool Post(std::function<void()> task);
  // Queues the task of an incoming call: kFull (counted) when maxQueuedCalls tasks wait already.
  Posted PostCall(std::function<void()> task);
  // Calls refused by PostCall since the pool was made.
  std::uint64_t RefusedCalls() const { return m_refusedCalls.load(); }
  // Lets the running tasks finish, drops the queued ones (destroyed outside the pool's lock)
  // and joins every thread.
  void Stop();

 private:
  Posted Queue(std::function<void()>& task, bool bounded);
  void Run(IdleThreads::Waiter& self);
  // Whether an idle thread beyond the minimum ends: its wait for work ran out with none queued.
  bool EndsIdleLocked() const { return m_tasks.empty() && m_live > m_min; }

  const std::size_t m_min;
  const std::size_t m_max;
  const std::chrono::milliseconds m_idleEnd;
  const std::size_t m_maxQueuedCalls;
  std::atomic<std::uint64_t> m_refusedCalls{0};
  std::mutex m_mutex;
  IdleThreads m_idle;
  std::deque<std::function<void()>> m_tasks;
  std::vector<std::thread> m_threads;
  std::vector<std::thread::id> m_finished;  // threads that ended while idle, to be joined
  // A wake-up per thread, kept while the pool lives (a wake-up is given after the lock is let
  // go); those of threads that ended are handed to new ones.
  std::vector<std::unique_ptr<IdleThreads::Waiter>> m_waiters;
  std::vector<IdleThreads::Waiter*> m_spareWaiters;
  std::size_t m_live = 0;
  bool m_stopping = false;
};

}  // namespace lx::bus
