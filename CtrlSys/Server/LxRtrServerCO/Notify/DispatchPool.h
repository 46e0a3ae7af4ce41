// The worker threads of a notification dispatch manager: each takes the next dispatcher that
// has changes waiting and lets it deliver them. Stopping is cooperative: queued work is dropped,
// each worker ends after the delivery it is making.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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
  void Run();

  std::mutex m_lock;
  std::condition_variable m_wake;
  std::deque<std::shared_ptr<DispatchWork>> m_queue;
  bool m_stopping = false;
  std::vector<std::thread> m_threads;
};

}  // namespace lx::rtrnotify
