#include "Platform/Bus/WorkerPool.h"

#include <algorithm>
#include <chrono>

namespace lx::bus {

WorkerPool::WorkerPool(std::size_t minThreads, std::size_t maxThreads, std::chrono::milliseconds idleEnd,
                       std::size_t maxQueuedCalls)
    : m_min(std::max<std::size_t>(1, minThreads)),
      m_max(std::max(m_min, maxThreads)),
      m_idleEnd(idleEnd),
      m_maxQueuedCalls(maxQueuedCalls) {}

WorkerPool::~WorkerPool() { Stop(); }

bool WorkerPool::Post(std::function<void()> task) { return Queue(task, false) == Posted::kQueued; }

Posted WorkerPool::PostCall(std::function<void()> task) { return Queue(task, true); }

// A refused task stays with the caller and goes after the pool's lock is let go.
Posted WorkerPool::Queue(std::function<void()>& task, bool bounded) {
  std::unique_lock lock(m_mutex);
  if (m_stopping) return Posted::kStopped;
  if (bounded && m_tasks.size() >= m_maxQueuedCalls) {
    ++m_refusedCalls;
    return Posted::kFull;
  }
  m_tasks.push_back(std::move(task));
  // Join threads that ended on their own, so that the list does not grow without bound.
  for (auto id : m_finished) {
    auto it = std::find_if(m_threads.begin(), m_threads.end(), [id](const std::thread& t) { return t.get_id() == id; });
    if (it != m_threads.end()) {
      it->join();
      m_threads.erase(it);
    }
  }
  m_finished.clear();
  IdleThreads::Waiter* idle = m_idle.TakeOne();
  if (idle == nullptr && m_live < m_max) {
    IdleThreads::Waiter* waiter = nullptr;
    if (m_spareWaiters.empty()) {
      waiter = m_waiters.emplace_back(std::make_unique<IdleThreads::Waiter>()).get();
    } else {
      waiter = m_spareWaiters.back();
      m_spareWaiters.pop_back();
    }
    ++m_live;
    m_threads.emplace_back([this, waiter] { Run(*waiter); });
    return Posted::kQueued;
  }
  // With no thread idle and the pool at its size, a busy thread takes the task when it is done.
  lock.unlock();
  IdleThreads::Wake(idle);
  return Posted::kQueued;
}

void WorkerPool::Stop() {
  std::vector<std::thread> threads;
  std::deque<std::function<void()>> dropped;
  std::vector<IdleThreads::Waiter*> idle;
  {
    std::lock_guard lock(m_mutex);
    m_stopping = true;
    dropped.swap(m_tasks);
    threads.swap(m_threads);
    idle = m_idle.TakeAll();
  }
  IdleThreads::Wake(idle);
  // What the dropped tasks hold (a bus message, say) goes outside the lock: its destructor may
  // take a lock that a thread posting to this pool holds.
  dropped.clear();
  for (std::thread& t : threads) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();  // a task stopping its own pool
    } else {
      t.join();
    }
  }
}

void WorkerPool::Run(IdleThreads::Waiter& self) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    bool ending = false;
    while (!m_stopping && m_tasks.empty() && !ending) {
      ending = !m_idle.WaitUntil(lock, self, std::chrono::steady_clock::now() + m_idleEnd) && EndsIdleLocked();
    }
    if (m_stopping || ending) break;
    std::function<void()> task = std::move(m_tasks.front());
    m_tasks.pop_front();
    lock.unlock();
    task();
    task = nullptr;  // whatever the task captured goes before the lock is taken again
    lock.lock();
  }
  --m_live;
  m_spareWaiters.push_back(&self);
  if (!m_stopping) m_finished.push_back(std::this_thread::get_id());
}

}  // namespace lx::bus
