#include "Server/LxRtrServerCO/Notify/DispatchPool.h"

#include "Platform/Com/Activation.h"

namespace lx::rtrnotify {

DispatchPool::DispatchPool(std::size_t threads) {
  m_workers.reserve(threads);
  m_threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    IdleThreads::Waiter& worker = *m_workers.emplace_back(std::make_unique<IdleThreads::Waiter>());
    m_threads.emplace_back([this, &worker] { Run(worker); });
  }
}

DispatchPool::~DispatchPool() { Stop(); }

void DispatchPool::Add(std::shared_ptr<DispatchWork> work) {
  IdleThreads::Waiter* idle = nullptr;
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_queue.push_back(std::move(work));
    // With no worker idle, every worker looks at the queue again before it waits.
    idle = m_idle.TakeOne();
  }
  IdleThreads::Wake(idle);
}

void DispatchPool::Stop() {
  std::deque<std::shared_ptr<DispatchWork>> dropped;
  std::vector<IdleThreads::Waiter*> idle;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    dropped.swap(m_queue);
    idle = m_idle.TakeAll();
  }
  IdleThreads::Wake(idle);
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
  m_threads.clear();
}

void DispatchPool::Run(IdleThreads::Waiter& self) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    std::shared_ptr<DispatchWork> work;
    {
      std::unique_lock lock(m_lock);
      // A worker woken for work that another took first waits again.
      while (!m_stopping && m_queue.empty()) m_idle.Wait(lock, self);
      if (m_stopping) break;
      work = std::move(m_queue.front());
      m_queue.pop_front();
    }
    try {
      work->Dispatch();
    } catch (...) {
      // A delivery never takes a worker down; the dispatcher has recorded what it could.
    }
  }
  CoUninitialize();
}

}  // namespace lx::rtrnotify
