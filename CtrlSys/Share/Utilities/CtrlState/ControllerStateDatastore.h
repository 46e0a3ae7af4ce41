// The controller-state service's memory on one controller: the posted faults, the health check
// over them, and the flags the decision loop publishes (healthy, active) with its limits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "Utilities/CtrlState/ControllerFault.h"

class CLocalLogFile2;

// Where a part of the service writes its lines: in the service, the datastore's WriteLog.
using LxStatusLogSink = std::function<void(LxLocalLogMode level, const std::string& message)>;

class LxControllerStateDatastore {
 public:
  // Reads RouterIgnore from the per-host configuration key.
  explicit LxControllerStateDatastore(CLocalLogFile2* log);
  // routerIgnore: the comma-separated router IDs that never make the controller unhealthy.
  LxControllerStateDatastore(CLocalLogFile2* log, const std::string& routerIgnore);
  virtual ~LxControllerStateDatastore() = default;

  LxControllerStateDatastore(const LxControllerStateDatastore&) = delete;
  LxControllerStateDatastore& operator=(const LxControllerStateDatastore&) = delete;

  void AddControllerFault(const LxControllerFault& fault);
  void ClearControllerFault(const LxControllerFault& fault);
  void CopyControllerFaults(std::vector<LxControllerFault>& faults);
  void ClearAllControllerFaults();
  void ClearPanelControllerFaults();
  void ClearRouterControllerFaults();
  void ClearRuntimeControllerFaults();
  void ClearManualOverrideFaults();
  // True when the posted faults make the controller unhealthy; sets the manual-override flag
  // when a "Manual Override" fault is posted and clears it otherwise.
  bool CheckPostedFaultsForMajorFault();
  bool CheckPostedFaultsForMinorFault();

  // The role follows only on the 16th consecutive call that asks for the other role.
  void SetControllerActive(bool active);
  // The role at once, for a controller that has nobody to agree it with.
  void TakeRoleAtOnce(bool active);
  void SetControllerHealthy(bool healthy);

  bool IsControllerActive() const { return m_active.load(); }
  bool IsControllerHealthy() const { return m_healthy.load(); }
  bool IsForcedActive() const { return m_forcedActive.load(); }
  void SetForcedActive(bool forced) { m_forcedActive.store(forced); }
  bool IsManualOverride() const { return m_manualOverride.load(); }
  bool IsMasterRunning() const { return m_masterRunning.load(); }
  void SetMasterRunning(bool running) { m_masterRunning.store(running); }
  std::uint32_t GetMemoryLimit() const { return m_memoryLimit.load(); }
  void SetMemoryLimit(std::uint32_t percent) { m_memoryLimit.store(percent); }
  std::uint32_t GetDroppedPanelLimit() const { return m_droppedPanelLimit.load(); }
  void SetDroppedPanelLimit(std::uint32_t limit) { m_droppedPanelLimit.store(limit); }
  std::uint32_t GetRouterOffline() const { return m_routerOffline.load(); }
  void SetRouterOffline(std::uint32_t value) { m_routerOffline.store(value); }
  const std::set<std::uint32_t>& GetIgnoredRouters() const { return m_ignoredRouters; }

  // One line in the service's log with the source "STATUS" (the connectors and the decision
  // loop write here too).
  void WriteLog(LxLocalLogMode level, const std::string& message);

 private:
  // Removes the faults `pred` chooses; an exception is logged as met in `method`.
  template <typename Pred>
  void RemoveFaultsIf(Pred pred, const char* method);

  CLocalLogFile2* m_log;
  std::mutex m_lock;
  std::set<LxControllerFault, LxControllerFaultLess> m_faults;
  std::set<std::uint32_t> m_ignoredRouters;
  std::atomic<bool> m_healthy{false};
  std::atomic<bool> m_active{false};
  std::atomic<bool> m_forcedActive{false};
  std::atomic<bool> m_manualOverride{false};
  std::atomic<bool> m_masterRunning{false};
  std::atomic<std::uint32_t> m_memoryLimit{0};
  std::atomic<std::uint32_t> m_droppedPanelLimit{0};
  std::atomic<std::uint32_t> m_routerOffline{0};
  std::uint32_t m_roleChangeCount = 0;  // consecutive calls asking for the other role
};
