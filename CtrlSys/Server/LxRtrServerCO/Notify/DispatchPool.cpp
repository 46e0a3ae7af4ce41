#include "Server/LxRtrServerCO/Notify/DispatchPool.h"

#include "Platform/Com/Activation.h"

namespace lx::rtrnotify {

DispatchPool::DispatchPool(std::size_t threads) {
  m_threads.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { Run(); });
}

DispatchPool::~DispatchPool() { Stop(); }

void DispatchPool::Add(std::shared_ptr<DispatchWork> work) {
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_queue.push_back(std::move(work));
  }
  m_wake.notify_one();
}

void DispatchPool::Stop() {
  std::deque<std::shared_ptr<DispatchWork>> dropped;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    dropped.swap(m_queue);
  }
  m_wake.notify_all();
  for (std::thread& t : m_threads) {
    if (t.joinable()) t.join();
  }
  m_threads.clear();
}

void DispatchPool::Run() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    std::shared_ptr<DispatchWork> work;
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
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
