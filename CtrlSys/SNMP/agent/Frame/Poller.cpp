#include "Frame/Poller.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace lx::snmp {

Poller::~Poller() { Stop(); }

void Poller::Start() {
  std::lock_guard lock(m_mutex);
  if (m_running) return;
  m_running = true;
  m_thread = std::thread([this] { Run(); });
}

void Poller::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_running = false;
  }
  m_wake.notify_all();
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void Poller::Register(PollingSource* source) {
  {
    std::lock_guard lock(m_mutex);
    m_sources.insert(source);
    m_changed = true;
  }
  m_wake.notify_all();
}

void Poller::Unregister(PollingSource* source) {
  {
    std::lock_guard lock(m_mutex);
    m_sources.erase(source);
    m_changed = true;
  }
  m_wake.notify_all();
}

std::uint32_t Poller::SliceMs(std::uint32_t periodMs, std::size_t count) {
  if (count == 0) return periodMs;
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(periodMs / count));
}

bool Poller::Pause(std::unique_lock<std::mutex>& lock, std::uint32_t ms) {
  m_wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return !m_running || m_changed; });
  return m_running;
}

void Poller::Run() {
  std::unique_lock lock(m_mutex);
  while (m_running) {
    m_changed = false;
    const std::vector<PollingSource*> pass(m_sources.begin(), m_sources.end());
    const std::uint32_t slice = SliceMs(m_periodMs, pass.size());
    if (pass.empty()) {
      Pause(lock, slice);
      continue;
    }
    for (PollingSource* source : pass) {
      if (!m_running || m_changed) break;
      if (!source->Poll()) {
        m_sources.erase(source);
        m_changed = true;
      }
      // The set may change during the pause; the pass then ends at once.
      if (!Pause(lock, slice)) break;
    }
  }
}

}  // namespace lx::snmp
