/*
 * Tracks whether a router is active or standby and online or offline, and passes changes on to the
 * log, the system faults and the bound routers. A bound router takes its online state from its
 * master, so SetOnline on it does nothing. The role changes under the port lock, the online state
 * under its own lock, and the role change time under a third.
 */
#include "RtrState.h"

#include <string>
#include <utility>

#include "RtrControllerState.h"
#include "Interfaces/LxRtrProtocol.h"
#include "Utilities/CtrlState/ControllerFault.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

constexpr const char* kRouterOfflineFault = "Router Offline";

}  // namespace

CRtrState::CRtrState(std::int32_t routerId, IRtrStateOwner* owner, CLogFileManager2* log,
                     IRtrControllerState* controllerState, bool controllerIsOne)
    : m_routerId(routerId),
      m_controllerIsOne(controllerIsOne),
      m_log(log),
      m_startTime(std::chrono::system_clock::now()),
      m_roleChangeTime(m_startTime),
      m_owner(owner),
      m_controllerState(controllerState) {}

std::chrono::system_clock::time_point CRtrState::GetRoleChangeTime() const {
  std::lock_guard<std::mutex> guard(m_timeLock);
  return m_roleChangeTime;
}

void CRtrState::StampRoleChange() {
  std::lock_guard<std::mutex> guard(m_timeLock);
  m_roleChangeTime = std::chrono::system_clock::now();
}

void CRtrState::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text);
}

bool CRtrState::IsOnline() const {
  const CRtrState* state = this;
  // A binding is one level deep in practice; the bound never exceeds the routers of a server.
  for (int depth = 0; depth < 64; ++depth) {
    // Each router on the way to the last master must be initialized; only that master's online
    // flag counts.
    if (!state->m_initialized) return false;
    const CRtrState* master = state->m_master.load();
    if (!master) return state->m_online;
    state = master;
  }
  return false;
}

bool CRtrState::IsReadyForCommands(LxStatus& status) const {
  // The first unmet condition names the status: a standby router that is also offline answers
  // sLxNotActive.
  if (!m_initialized) status = sLxNotInitialized;
  else if (!m_active) status = sLxNotActive;
  else if (!m_online) status = sLxRouterOffline;
  else status = sLxSuccess;
  return status == sLxSuccess;
}

bool CRtrState::CheckReadyForCommands(LxStatus& status) const {
  // Stricter than IsReadyForCommands: a single counted offline result already refuses commands,
  // before the threshold in CountOffline takes the router offline.
  if (IsReadyForCommands(status) && (!m_online || m_consecutiveOffline > 0)) status = sLxRouterOffline;
  return status == sLxSuccess;
}

void CRtrState::SetActive(bool active) {
  if (!m_active || active) {
    // After a demotion, each call that gets here uses up one hold-off step, even one asking for
    // standby. With a hold-off of 2, two calls are swallowed and the third can make the router
    // active again.
    if (m_standbyHoldOff > 0) {
      --m_standbyHoldOff;
    } else if (active != m_active) {
      StampRoleChange();
      m_active = active;
      Log(llmLxSystemEvents, "Router is now active");
    }
    return;
  }
  {
    // Under the port lock: a port that found the router active tells its change before the role
    // goes, and one that comes after finds it standby and keeps the change back (CRtrPort::MayTell).
    std::lock_guard<std::recursive_mutex> ports(m_portLock);
    m_active = false;
  }
  m_standbyHoldOff = kStandbyHoldOff;
  Log(llmLxSystemEvents, "Router is now standby");
  StampRoleChange();
}

std::vector<CRtrPort*> CRtrState::TakeWithheld() {
  std::lock_guard<std::recursive_mutex> guard(m_portLock);
  // Hands the list over and empties it in one step under the port lock, so no withheld port is
  // lost or handed out twice.
  return std::exchange(m_withheld, {});
}

void CRtrState::SetOnline(bool online, std::int32_t protocol) {
  std::lock_guard<std::recursive_mutex> guard(m_onlineLock);
  // An unchanged state returns here, so a fault is posted or cleared once per transition.
  if (m_master.load() || online == m_online) return;
  m_faultProtocol = protocol;
  const std::string id = std::to_string(m_routerId);
  const LxControllerFault fault(kRouterOfflineFault, "Router is offline, router ID: " + id);
  m_online = online;
  if (online) {
    if (m_controllerState) m_controllerState->ClearSystemFault(fault);
    Log(llmLxSystemEvents, "Router " + id + " is now online");
  } else {
    Log(llmLxSystemEvents, "Router " + id + " is now offline");
    // Clearing the fault above does not depend on the protocol, but posting it does.
    if (protocol != lxrpUnknown && protocol != lxrpLxCtrlSys && m_controllerState)
      m_controllerState->PostSystemFault(fault);
  }
  // Bound routers are written directly, as their own SetOnline would return at the master check.
  for (auto& [id2, slave] : m_slaves) {
    slave.first->m_online = online;
    slave.first->m_faultProtocol = lxrpVirtual;
    if (slave.second) slave.second->NotifyAll();
  }
}

void CRtrState::CountOffline() {
  if (!m_online) return;
  // The test is strict: with a threshold of 3, the fourth count takes the router offline.
  if (++m_consecutiveOffline > kOfflineThreshold) {
    m_consecutiveOffline = 0;
    SetOnline(false, m_faultProtocol);
  }
}

void CRtrState::SetStandbyControlPtOnline(bool online) {
  if (online != m_standbyOnline)
    Log(llmLxSystemEvents, online ? "Standby Control Point is now online" : "Standby Control Point is now offline");
  m_standbyOnline = online;
}

void CRtrState::BindSlave(CRtrState* slave, IRtrStateOwner* slaveOwner) {
  if (!slave || slave == this) return;
  std::lock_guard<std::recursive_mutex> guard(m_onlineLock);
  // Keyed by router ID, so binding the same ID again replaces the entry. The pointers are not
  // owned here, so slave and owner must outlive the binding.
  m_slaves[slave->GetRtrID()] = {slave, slaveOwner};
  slave->m_master = this;
}
