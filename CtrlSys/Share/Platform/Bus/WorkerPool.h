// The threads that run incoming calls (COM's multithreaded apartment). The pool grows when every
// thread is busy, so that a call blocked in a nested call to another process never keeps a
// call back into this process waiting; threads beyond the minimum end after a while idle.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lx::bus {

class WorkerPool {
 public:
  WorkerPool(std::size_t minThreads, std::size_t maxThreads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues a task; false once the pool has been stopped.
  bool Post(std::function<void()> task);
  // Lets the running tasks finish, drops the queued ones (destroyed outside the pool's lock)
  // and joins every thread.
  void Stop();

 private:
  void Run();

  const std::size_t m_min;
  const std::size_t m_max;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  std::vector<std::thread> m_threads;
  std::vector<std::thread::id> m_finished;  // threads that ended while idle, to be joined
  std::size_t m_idle = 0;
  std::size_t m_live = 0;
  bool m_stopping = false;
};

}  // namespace lx::bus
