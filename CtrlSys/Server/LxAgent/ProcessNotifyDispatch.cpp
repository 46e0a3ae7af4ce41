#include "Server/LxAgent/ProcessNotifyDispatch.h"

#include <utility>

namespace lx::agent {

ProcessNotifyDispatch::ProcessNotifyDispatch(FailedSinkHandler onFailed, std::size_t workers)
    : m_onFailed(std::move(onFailed)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(workers, 1); ++i) m_workers.emplace_back([this] { WorkerLoop(); });
}

ProcessNotifyDispatch::~ProcessNotifyDispatch() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    m_ready.clear();
    m_held.clear();
  }
  m_readySignal.notify_all();
  for (std::thread& worker : m_workers) worker.join();
  std::map<ILxProcessNotifySinkItf*, DispatcherPtr> sinks;
  {
    std::lock_guard guard(m_lock);
    m_registrations.clear();
    sinks.swap(m_sinks);
  }
  // The sinks are released here, outside the lock (a release may be a call to another process).
}

void ProcessNotifyDispatch::Register(const ProcessCriteria& criteria, ILxProcessNotifySinkItf* sink) {
  if (sink == nullptr) return;
  std::lock_guard guard(m_lock);
  DispatcherPtr& dispatcher = m_sinks[sink];
  if (!dispatcher) {
    dispatcher = std::make_shared<Dispatcher>();
    dispatcher->sink = sink;
  }
  m_registrations[criteria].insert(dispatcher.get());
  dispatcher->criteria.insert(criteria);
}

void ProcessNotifyDispatch::Unregister(const ProcessCriteria& criteria, ILxProcessNotifySinkItf* sink) {
  std::lock_guard guard(m_lock);
  const auto dispatcher = m_sinks.find(sink);
  const auto registered = m_registrations.find(criteria);
  if (dispatcher == m_sinks.end() || registered == m_registrations.end()) return;
  registered->second.erase(dispatcher->second.get());
  if (registered->second.empty()) m_registrations.erase(registered);
  dispatcher->second->criteria.erase(criteria);
}

void ProcessNotifyDispatch::CancelRegistrations(ILxProcessNotifySinkItf* sink) {
  DispatcherPtr released;  // the last reference may go here, outside the lock
  std::lock_guard guard(m_lock);
  const auto found = m_sinks.find(sink);
  if (found == m_sinks.end()) return;
  released = found->second;
  CancelLocked(sink);
}

void ProcessNotifyDispatch::CancelLocked(ILxProcessNotifySinkItf* sink) {
  const auto found = m_sinks.find(sink);
  if (found == m_sinks.end()) return;
  Dispatcher* dispatcher = found->second.get();
  for (const ProcessCriteria& criteria : dispatcher->criteria) {
    const auto registered = m_registrations.find(criteria);
    if (registered == m_registrations.end()) continue;
    registered->second.erase(dispatcher);
    if (registered->second.empty()) m_registrations.erase(registered);
  }
  dispatcher->criteria.clear();
  dispatcher->queued.clear();
  dispatcher->dead = true;  // a cancelled sink hears nothing more, even of data already queued
  m_sinks.erase(found);
}

void ProcessNotifyDispatch::Notify(const ProcessCriteria& criteria, const LxProcessData& data) {
  std::lock_guard guard(m_lock);
  const auto registered = m_registrations.find(criteria);
  if (registered == m_registrations.end()) return;
  for (Dispatcher* dispatcher : registered->second) {
    dispatcher->queued.push_back(data);
    if (dispatcher->waiting || dispatcher->running) continue;  // goes out with the queued run
    HandOnLocked(m_sinks.at(dispatcher->sink.Get()));
  }
}

void ProcessNotifyDispatch::SetHold(bool hold) {
  {
    std::lock_guard guard(m_lock);
    m_hold = hold;
    if (hold) return;
    for (DispatcherPtr& dispatcher : m_held) m_ready.push_back(std::move(dispatcher));
    m_held.clear();
  }
  m_readySignal.notify_all();
}

void ProcessNotifyDispatch::HandOnLocked(const DispatcherPtr& dispatcher) {
  dispatcher->waiting = true;
  if (m_hold) {
    m_held.push_back(dispatcher);
  } else {
    m_ready.push_back(dispatcher);
    m_readySignal.notify_one();
  }
}

void ProcessNotifyDispatch::WorkerLoop() {
  std::unique_lock lock(m_lock);
  while (true) {
    m_readySignal.wait(lock, [this] { return m_stopping || !m_ready.empty(); });
    if (m_stopping) return;
    DispatcherPtr dispatcher = std::move(m_ready.front());
    m_ready.pop_front();
    dispatcher->waiting = false;
    if (dispatcher->dead || dispatcher->queued.empty()) continue;
    dispatcher->running = true;
    lock.unlock();
    Deliver(dispatcher);
    lock.lock();
    dispatcher->running = false;
    if (!dispatcher->dead && !dispatcher->queued.empty() && !m_stopping) HandOnLocked(dispatcher);
  }
}

void ProcessNotifyDispatch::Deliver(const DispatcherPtr& dispatcher) {
  std::vector<LxProcessData> batch;
  {
    std::lock_guard guard(m_lock);
    batch.swap(dispatcher->queued);
  }
  HRESULT hr = E_FAIL;
  try {
    hr = dispatcher->sink->NotifyProcessStateChange(static_cast<std::int32_t>(batch.size()), batch);
  } catch (...) {
    hr = E_FAIL;
  }
  if (SUCCEEDED(hr)) return;
  ILxProcessNotifySinkItf* const sink = dispatcher->sink.Get();
  {
    std::lock_guard guard(m_lock);
    dispatcher->dead = true;  // nothing more is delivered to it, whatever is queued
    const auto current = m_sinks.find(sink);
    // Only this dispatcher's registrations: the sink may have been cancelled and registered anew.
    if (current == m_sinks.end() || current->second != dispatcher) return;
  }
  // First the owner forgets the sink, so that it registers it for nothing more; then its
  // registrations go, including any the owner made meanwhile.
  if (m_onFailed) m_onFailed(sink);
  std::lock_guard guard(m_lock);
  const auto current = m_sinks.find(sink);
  if (current != m_sinks.end() && current->second == dispatcher) CancelLocked(sink);
}

}  // namespace lx::agent
