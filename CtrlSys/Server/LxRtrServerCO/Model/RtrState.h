// The flags and counters of one router that every part of it consults before acting:
// initialised, active or standby, online or offline with its hold-off, which control points
// answer, and the binding of a virtual router to the physical router it follows.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

#include "Interfaces/LxTypes.h"

class CLogFileManager2;
class CRtrPort;
class IRtrControllerState;

// What a router state tells its router: re-send every port's state to the subscribers.
class IRtrStateOwner {
 public:
  virtual ~IRtrStateOwner() = default;
  virtual void NotifyAll() = 0;
};

class CRtrState {
 public:
  static constexpr std::int32_t kOfflineThreshold = 4;
  static constexpr std::int32_t kStandbyHoldOff = 5;

  CRtrState(std::int32_t routerId, IRtrStateOwner* owner, CLogFileManager2* log, IRtrControllerState* controllerState,
            bool controllerIsOne);
  CRtrState(const CRtrState&) = delete;
  CRtrState& operator=(const CRtrState&) = delete;

  std::int32_t GetRtrID() const { return m_routerId; }
  std::chrono::system_clock::time_point GetRoleChangeTime() const;
  bool IsInitialized() const { return m_initialized; }
  void SetInitialized(bool value) { m_initialized = value; }
  bool IsControllerOne() const { return m_controllerIsOne; }
  bool IsPrimaryControlPtOnline() const { return m_online; }
  bool IsStandbyControlPtOnline() const { return m_standbyOnline; }
  std::int32_t CountOnlineControlPts() const { return (m_online ? 1 : 0) + (m_standbyOnline ? 1 : 0); }
  bool SupportsChop() const { return m_supportsChop; }
  void SetSupportsChop(bool value) { m_supportsChop = value; }
  std::int32_t GetNumConfiguredControlPts() const { return m_numControlPts; }
  void SetNumConfiguredControlPts(std::int32_t count) { m_numControlPts = count; }
  std::int32_t GetStandbyHoldOff() const { return m_standbyHoldOff; }
  std::int32_t GetConsecutiveOffline() const { return m_consecutiveOffline; }
  void ClearConsecutiveOffline() { m_consecutiveOffline = 0; }

  bool IsActive() const { return m_initialized && m_active; }
  // Follows the binding to the master at the end of the chain; false when a state on the way is
  // not initialised.
  bool IsOnline() const;
  // 82 not initialised, 85 standby, 28 offline, else 0.
  bool IsReadyForCommands(LxStatus& status) const;
  // As IsReadyForCommands, and 28 while a failed poll is still being counted.
  bool CheckReadyForCommands(LxStatus& status) const;

  void SetActive(bool active);
  void SetOnline(bool online, std::int32_t protocol);
  // One more failed poll while online; past the threshold the router goes offline.
  void CountOffline();
  void SetStandbyControlPtOnline(bool online);

  // A virtual router bound to this physical one follows its online state.
  void BindSlave(CRtrState* slave, IRtrStateOwner* slaveOwner);

  // The lock of every port of this router's levels (RtrPort.h).
  std::recursive_mutex& PortLock() const { return m_portLock; }
  // A port that withheld a change while standby enters itself once, under the port lock; the
  // router takes the list when it becomes active. At most every port of the router is listed.
  void Withhold(CRtrPort& port) { m_withheld.push_back(&port); }
  std::vector<CRtrPort*> TakeWithheld();
  CRtrState* GetMaster() const { return m_master; }

 private:
  void Log(LxLocalLogMode level, const std::string& text) const;
  void StampRoleChange();

  const std::int32_t m_routerId;
  std::atomic<std::int32_t> m_numControlPts{0};
  const bool m_controllerIsOne;
  std::atomic<bool> m_supportsChop{false};
  std::atomic<bool> m_initialized{false};
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_online{false};
  std::atomic<bool> m_standbyOnline{false};
  std::atomic<std::int32_t> m_consecutiveOffline{0};
  CLogFileManager2* const m_log;
  std::atomic<std::int32_t> m_standbyHoldOff{0};
  mutable std::mutex m_timeLock;
  std::chrono::system_clock::time_point m_startTime;
  std::chrono::system_clock::time_point m_roleChangeTime;
  IRtrStateOwner* const m_owner;
  IRtrControllerState* const m_controllerState;
  std::atomic<std::int32_t> m_faultProtocol{0};
  // Guards the bindings and serialises online changes, so that a fault is posted and cleared in
  // the order of the changes.
  mutable std::recursive_mutex m_onlineLock;
  mutable std::recursive_mutex m_portLock;
  std::map<std::int32_t, std::pair<CRtrState*, IRtrStateOwner*>> m_slaves;
  std::vector<CRtrPort*> m_withheld;  // under m_portLock
  std::atomic<CRtrState*> m_master{nullptr};
};
