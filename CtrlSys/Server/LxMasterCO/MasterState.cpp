/*
 * Turns a stream of role answers into the controller's active or standby state and drives the
 * virtual addresses and the failover salvo from it. UpdateActive and Observe both end in Step,
 * which holds m_lock while it counts down to the next address check and then applies a change of
 * role. The salvo runs on its own thread, guarded by m_salvoLock; Step takes that lock while
 * holding m_lock, so the two must not be taken in the reverse order.
 */
#include "MasterState.h"

#include "Utilities/Component/ILxComponent2Impl.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::master {

CMasterState::CMasterState(CLogFileManager2* log, std::unique_ptr<IAdapterControl> adapters,
                           SettingsReader virtualIps, SalvoAttempt salvo, bool redundant)
    : m_log(nullptr),
      m_addresses(nullptr, std::move(adapters)),
      m_readVirtualIps(std::move(virtualIps)),
      m_salvo(std::move(salvo)),
      m_redundant(redundant),
      m_transitionTime(GetLocalSystemTime()) {
  CleanUpVirtualIPs();
  m_log = log;
  m_addresses.SetLog(log);
}

CMasterState::~CMasterState() {
  // The salvo thread captures this and waits on m_salvoStop, so it must be joined before any
  // member is destroyed.
  StopFailoverSalvo();
  CleanUpVirtualIPs();
}

void CMasterState::Log(LxLocalLogMode level, const std::string& text) {
  if (m_log) m_log->Log(level, text);
}

LxSystemTime CMasterState::TransitionTime() const {
  std::lock_guard guard(m_lock);
  return m_transitionTime;
}

void CMasterState::SetOnline() {
  std::lock_guard guard(m_lock);
  if (m_online) return;
  m_online = true;
  Log(llmLxSystemEvents, "Master is now online");
}

void CMasterState::UpdateActive(bool active) {
  Log(llmLxDebug, active ? "Force active" : "Force Standby");
  Step(active, false);
}

void CMasterState::Observe(bool active, bool partnerActive) { Step(active, partnerActive); }

void CMasterState::Step(bool active, bool partnerActive) {
  std::lock_guard guard(m_lock);
  if (m_virtualIps.empty() && m_readVirtualIps) m_virtualIps = m_readVirtualIps();
  // Works on the role left by earlier steps, before this step's answer is applied. A change sets
  // the countdown to 10, so after a take-over at step 1 the addresses, then a due salvo, come at
  // step 11.
  if (m_countdown > 0 && --m_countdown == 0) {
    m_countdown = kCheckEvery;
    CheckVirtualIps(m_active);
    if (m_active && m_salvoDue) {
      StartFailoverSalvo();
      m_salvoDue = false;
    }
  }
  if (!m_active && partnerActive && m_redundant && !m_shuttingDown) m_salvoDue = true;
  // Only a change is told: the rounds run every 5 ms during the start-up.
  if (m_active == active) return;
  m_active = active;
  m_transitionTime = GetLocalSystemTime();
  m_countdown = kCheckEvery;
  if (active) {
    Log(llmLxSystemEvents, "LxMaster becomes Active");
    return;
  }
  Log(llmLxSystemEvents, "LxMaster becomes Standby");
  for (const std::string& address : m_virtualIps) m_addresses.Deactivate(address);
}

void CMasterState::CheckVirtualIps(bool active) {
  if (m_virtualIps.empty() || m_shuttingDown) return;
  const bool carried = m_addresses.IsCarried(m_virtualIps.front());
  if (active && !carried) {
    for (const std::string& address : m_virtualIps) m_addresses.Activate(address);
  } else if (!active && carried) {
    for (const std::string& address : m_virtualIps) m_addresses.Deactivate(address);
  }
}

void CMasterState::CleanUpVirtualIPs() {
  const std::vector<std::string> addresses = m_readVirtualIps ? m_readVirtualIps() : std::vector<std::string>{};
  for (const std::string& address : addresses) m_addresses.Deactivate(address);
}

void CMasterState::ReleaseForShutdown() {
  {
    // Taking the lock lets a step in progress finish, and later steps see the flag, so none puts
    // the addresses back after the removal below.
    std::lock_guard guard(m_lock);
    m_shuttingDown = true;
    m_salvoDue = false;
  }
  CleanUpVirtualIPs();
}

void CMasterState::StartFailoverSalvo() {
  std::lock_guard guard(m_salvoLock);
  // Assigning to a std::thread that is still joinable terminates the process, so the join has to
  // come first.
  if (m_salvoThread.joinable()) m_salvoThread.join();  // the previous activation's, ended by now or soon
  m_salvoStop.Reset();
  m_salvoThread = std::thread([this] {
    for (int attempt = 0; attempt < kSalvoAttempts; ++attempt) {
      if (m_salvo && m_salvo()) return;
      if (m_salvoStop.Wait(kSalvoRetryPauseMs)) return;
    }
  });
}

void CMasterState::StopFailoverSalvo() {
  std::lock_guard guard(m_salvoLock);
  m_salvoStop.Set();
  if (m_salvoThread.joinable()) m_salvoThread.join();
}

}  // namespace lx::master
