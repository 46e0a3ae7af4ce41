#include "Server/LxLogFileServerObj/ServerLifetime.h"

namespace lx::logserver {

CServerLifetime::CServerLifetime(std::function<void()> onEnd, std::chrono::milliseconds idleTime)
    : m_onEnd(std::move(onEnd)), m_idleTime(idleTime), m_monitor([this] { Monitor(); }) {}

CServerLifetime::~CServerLifetime() {
  {
    std::lock_guard lock(m_lock);
    m_stop = true;
  }
  m_changed.notify_all();
  m_monitor.join();
}

bool CServerLifetime::ObjectCreated() {
  {
    std::lock_guard lock(m_lock);
    if (m_ending) return false;
    ++m_objects;
    ++m_activity;
  }
  m_changed.notify_all();
  return true;
}

void CServerLifetime::ObjectReleased() {
  {
    std::lock_guard lock(m_lock);
    if (--m_objects != 0) return;
    ++m_activity;
    m_idle = true;
  }
  m_changed.notify_all();
}

bool CServerLifetime::IsEnding() const {
  std::lock_guard lock(m_lock);
  return m_ending;
}

bool CServerLifetime::EndWhenUnused(std::chrono::milliseconds limit) {
  std::unique_lock lock(m_lock);
  m_endWhenUnused = true;
  m_changed.notify_all();
  return m_changed.wait_for(lock, limit, [&] { return m_ending; });
}

// Waits for the count to fall to 0, then for the idle time without any creation or release;
// any activity meanwhile starts the idle time again. Once told to end, a count of 0 ends it.
void CServerLifetime::Monitor() {
  std::unique_lock lock(m_lock);
  for (;;) {
    m_changed.wait(lock, [&] { return m_stop || m_idle || ToldAndUnused(); });
    if (m_stop) return;
    if (!ToldAndUnused()) {
      m_idle = false;
      const std::uint64_t seen = m_activity;
      m_changed.wait_for(lock, m_idleTime, [&] { return m_stop || m_activity != seen || m_endWhenUnused; });
      if (m_stop) return;
      const bool quiet = m_activity == seen;
      if (!(quiet && m_objects == 0) && !ToldAndUnused()) {
        if (m_objects == 0) m_idle = true;
        continue;
      }
    }
    m_ending = true;
    lock.unlock();
    m_changed.notify_all();
    m_onEnd();
    return;
  }
}

}  // namespace lx::logserver
