// The worker threads of a notification dispatch manager: each takes the next dispatcher that
// has changes waiting and lets it deliver them. Stopping is cooperative: queued work is dropped,
// each worker ends after the delivery it is making.
//
// Work is handed to one idle worker, the last to become idle (its caches are the warmest), through
// a wake-up of its own given outside the pool's lock (lx::IdleThreads): the caller never waits for
// a worker it woke, and a woken worker never waits for the lock its waker holds.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Sys/IdleThreads.h"

namespace lx::rtrnotify {

// What the pool runs: one dispatcher's deliveries.
class DispatchWork {
 public:
  virtual ~DispatchWork() = default;
  virtual void Dispatch() = 0;
};

class DispatchPool {
 public:
  explicit DispatchPool(std::size_t threads);
  ~DispatchPool();
  DispatchPool(const DispatchPool&) = delete;
  DispatchPool& operator=(const DispatchPool&) = delete;

  // Queues the work; it stays alive until a worker has run it. Ignored once stopped.
  void Add(std::shared_ptr<DispatchWork> work);
  void Stop();

 private:
  void Run(IdleThreads::Waiter& self);

  std::mutex m_lock;
  std::deque<std::shared_ptr<DispatchWork>> m_queue;
  IdleThreads m_idle;
  bool m_stopping = false;
  std::vector<std::unique_ptr<IdleThreads::Waiter>> m_workers;  // one per thread; outlive the threads
  std::vector<std::thread> m_threads;
};

}  // namespace lx::rtrnotify
