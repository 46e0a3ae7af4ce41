#include "Server/LxRtrServerCO/Notify/DispatchPool.h"

#include "Platform/Com/Activation.h"

namespace lx::rtrnotify {

DispatchPool::DispatchPool(std::size_t threads) {
  m_workers.reserve(threads);
  m_idle.reserve(threads);
  m_threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    Worker& worker = *m_workers.emplace_back(std::make_unique<Worker>());
    m_threads.emplace_back([this, &worker] { Run(worker); });
  }
}

DispatchPool::~DispatchPool() { Stop(); }

void DispatchPool::Add(std::shared_ptr<DispatchWork> work) {
  Worker* idle = nullptr;
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_queue.push_back(std::move(work));
    // With no worker idle, every worker looks at the queue again before it waits.
    if (!m_idle.empty()) {
      idle = m_idle.back();
      m_idle.pop_back();
      idle->woken = true;
    }
  }
  if (idle) idle->wake.notify_one();
}

void DispatchPool::Stop() {
  std::deque<std::shared_ptr<DispatchWork>> dropped;
  std::vector<Worker*> idle;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    dropped.swap(m_queue);
    idle.swap(m_idle);
  }
  for (Worker* worker : idle) worker->wake.notify_one();
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
  m_threads.clear();
}

void DispatchPool::Run(Worker& self) {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    std::shared_ptr<DispatchWork> work;
    {
      std::unique_lock lock(m_lock);
      // A worker woken for work that another took first waits again.
      while (!m_stopping && m_queue.empty()) {
        self.woken = false;
        m_idle.push_back(&self);
        self.wake.wait(lock, [&] { return self.woken || m_stopping; });
      }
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
