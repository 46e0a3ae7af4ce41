#include "DeferredCall.h"

namespace lx::panel {

CDeferredCall::CDeferredCall(std::function<void()> call) : m_call(std::move(call)) {}

CDeferredCall::~CDeferredCall() { Stop(); }

void CDeferredCall::Arm(std::chrono::milliseconds delay) {
  std::lock_guard guard(m_lock);
  if (m_stopped) return;
  const auto due = std::chrono::steady_clock::now() + delay;
  if (!m_due || due < *m_due) m_due = due;
  if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  m_changed.notify_one();
}

void CDeferredCall::Stop() {
  {
    std::lock_guard guard(m_lock);
    m_stopped = true;
    m_due.reset();
  }
  m_changed.notify_one();
  if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void CDeferredCall::Run() {
  std::unique_lock guard(m_lock);
  while (!m_stopped) {
    if (!m_due) {
      m_changed.wait(guard);
    } else if (std::chrono::steady_clock::now() < *m_due) {
      m_changed.wait_until(guard, *m_due);
    } else {
      m_due.reset();
      guard.unlock();
      m_call();
      guard.lock();
    }
  }
}

}  // namespace lx::panel
