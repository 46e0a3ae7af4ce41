// The tables lock of the tieline monitor: a mutex whose waits may give up after a time, built on
// a plain mutex and a condition so that every waiter and the sanitizers see the hand-over.
// Usable with std::unique_lock and std::lock_guard.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace lx::tieline {

class CTablesLock {
 public:
  void lock() {
    std::unique_lock guard(m_mutex);
    m_free.wait(guard, [this] { return !m_held; });
    m_held = true;
  }
  template <class Rep, class Period>
  bool try_lock_for(const std::chrono::duration<Rep, Period>& timeout) {
    std::unique_lock guard(m_mutex);
    if (!m_free.wait_for(guard, timeout, [this] { return !m_held; })) return false;
    m_held = true;
    return true;
  }
  bool try_lock() {
    std::lock_guard guard(m_mutex);
    if (m_held) return false;
    m_held = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard guard(m_mutex);
      m_held = false;
    }
    m_free.notify_one();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_held = false;
};

}  // namespace lx::tieline
