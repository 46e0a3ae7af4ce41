/*
 * Runs requested work on one thread started on demand: Request raises a flag, Serve waits out the
 * delay, clears the flag and calls the work without the lock, and Stop ends the loop and joins.
 */
#include "Utilities/Core/CoalescedWork.h"

namespace lx {

CCoalescedWork::CCoalescedWork(std::chrono::milliseconds delay, std::function<void()> work)
    : m_delay(delay), m_work(std::move(work)) {}

CCoalescedWork::~CCoalescedWork() { Stop(); }

bool CCoalescedWork::Request() {
  std::lock_guard guard(m_lock);
  if (m_stopping) return false;
  if (m_requested) {
    ++m_coalesced;
    return true;
  }
  m_requested = true;
  if (!m_thread.joinable()) m_thread = std::thread([this] { Serve(); });
  m_changed.notify_all();
  return true;
}

void CCoalescedWork::Stop() {
  std::thread thread;
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
    m_requested = false;
    // Moved out under the lock but joined outside it, since Serve needs m_lock to see m_stopping
    // and return.
    thread = std::move(m_thread);
  }
  m_changed.notify_all();
  if (thread.joinable()) thread.join();
}

std::uint64_t CCoalescedWork::Coalesced() const {
  std::lock_guard guard(m_lock);
  return m_coalesced;
}

void CCoalescedWork::Serve() {
  std::unique_lock guard(m_lock);
  for (;;) {
    m_changed.wait(guard, [this] { return m_requested || m_stopping; });
    if (m_stopping) return;
    // Tests m_stopping alone, so further requests do not cut the delay short.
    if (m_changed.wait_for(guard, m_delay, [this] { return m_stopping; })) return;
    m_requested = false;  // requests from now on ask for the next run
    guard.unlock();
    try {
      m_work();
    } catch (...) {
      // The work reports its own failures; the next request runs it again.
    }
    guard.lock();
  }
}

}  // namespace lx
