/*
 * Turns notices into reloads through two flags under one lock: Notify sets the wanted flag and
 * wakes Run, which calls the reload outside the lock.
 */
#include "Server/LxRtrServerCO/Partner/DatabaseChangeRelay.h"

namespace rtr_partner {

CDatabaseChangeRelay::CDatabaseChangeRelay(std::function<void()> reload)
    : m_reload(std::move(reload)), m_thread([this] { Run(); }) {}

CDatabaseChangeRelay::~CDatabaseChangeRelay() { Stop(); }

void CDatabaseChangeRelay::Notify() {
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_wanted = true;
  }
  m_wake.notify_one();
}

void CDatabaseChangeRelay::Stop() {
  {
    std::lock_guard guard(m_lock);
    m_stopping = true;
  }
  m_wake.notify_one();
  if (m_thread.joinable()) m_thread.join();
}

void CDatabaseChangeRelay::Run() {
  for (;;) {
    {
      std::unique_lock lock(m_lock);
      m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
      if (m_stopping) return;
      // Cleared before the reload starts, so a notice that arrives during it sets the flag again
      // and is not lost.
      m_wanted = false;
    }
    try {
      m_reload();
    } catch (...) {
      // The next notice tries again.
    }
  }
}

}  // namespace rtr_partner
