// Which of a router's one or two control points commands go to, and when to retry on the other
// one, ask an Ethernet control card to take over, or switch control points for good.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"

class CLogFileManager2;
class CRtrCommand;
class CRtrControlPt;
class CRtrState;
class IRtrControllerState;

class CRtrControlPtMgr {
 public:
  // Forced take-overs in a row, without a successful command, before switching instead.
  static constexpr std::int32_t kMaxForcing = 30;

  CRtrControlPtMgr(CLogFileManager2* log, CRtrState* state, IRtrControllerState* controllerState);
  CRtrControlPtMgr(const CRtrControlPtMgr&) = delete;
  CRtrControlPtMgr& operator=(const CRtrControlPtMgr&) = delete;
  virtual ~CRtrControlPtMgr() = default;

  void SetPrimaryControlPoint(CRtrControlPt* controlPoint);
  void SetSecondaryControlPoint(CRtrControlPt* controlPoint);
  LxStatus ExecuteCommand(CRtrCommand& command);
  LxStatus ExecuteCommandOnStandby(CRtrCommand& command);
  LxStatus CheckControlPoints();
  bool SwitchControlPoints();
  LxStatus OpenAndDetect(CRtrControlPt* controlPoint);
  void ReadRouterStateSettingsFromActiveControlPt();

  std::int32_t GetMinTimeBetweenBackgroundPolls();
  std::int32_t GetBackgroundStatusBlockSize();
  std::int32_t GetMinTimeBetweenStatusRequests();
  std::int32_t GetStandbyPollInterval() { return 10 * GetMinTimeBetweenBackgroundPolls(); }
  bool IsActiveMXPU() const;
  bool ActiveSupportsBatch() const;
  // The active control point makes takes without waiting for their saves.
  bool ActiveDefersSaves() const;
  bool ActiveSupportsGetChanges() const;
  std::int32_t ActiveProtocol() const;
  // Whether the active control point is on an RS-485 line shared by both controllers ("!485").
  bool ActiveIsOnSharedLine() const;

  LxStatus GetProtocolItfs(std::vector<ComPtr<IUnknown>>& list) const;
  LxStatus GetCtlPtItfs(ComPtr<ILxRtrProtocol4Itf>& primary, bool& primaryActive, ComPtr<ILxRtrProtocol4Itf>& secondary,
                        bool& secondaryActive) const;
  struct CtlPtStatus {
    bool configured = false, online = false, active = false;
    std::int32_t commLinkErrors = 0;
    LxComponentHealthState health = chsLxOK;
  };
  LxStatus GetCtlPtStatus(std::int32_t& numCtlPts, std::int32_t& numOnline, CtlPtStatus& primary,
                          CtlPtStatus& secondary, bool& activeOnline, bool& standbyOnline) const;
  void GetHealth(LxComponentHealthState& health, LxErrSeverity& severity, std::string& text) const;

  CRtrControlPt* GetActive() const { return m_active.load(); }
  CRtrControlPt* GetOther() const { return m_other.load(); }
  CRtrControlPt* GetPrimary() const { return m_primary; }
  CRtrControlPt* GetSecondary() const { return m_secondary; }
  std::int32_t GetForcingCount() const { return m_forcingCount; }
  bool IsForcingAbandoned() const { return m_forcingAbandoned; }

 private:
  // A command that throws has failed (14).
  static LxStatus Run(CRtrCommand& command, CRtrControlPt* controlPoint);
  // Runs the command on the other control point; when it succeeds there, that one is active.
  bool SwitchAfterSecondAttempt(CRtrCommand& command);
  LxStatus HandleNotActive(CRtrCommand& command);
  LxStatus RetryOnOther(CRtrCommand& command, bool forceStandbyFirst);
  // Asks the plug-in of `controlPoint`, when it is an own Ethernet router's, to go standby so
  // that its standby card takes over.
  bool ForceStandbyCardActive(CRtrControlPt* controlPoint);
  bool PartnerIsActiveAndUnhealthy();
  void CountControlPoints();
  void Log(LxLocalLogMode level, const std::string& text) const;

  CRtrState* const m_state;
  CRtrControlPt* m_primary = nullptr;
  CRtrControlPt* m_secondary = nullptr;
  std::atomic<CRtrControlPt*> m_active{nullptr};
  std::atomic<CRtrControlPt*> m_other{nullptr};
  std::atomic<bool> m_forcingAbandoned{false};
  std::atomic<std::int32_t> m_forcingCount{0};
  std::atomic<bool> m_firstCommand{true};
  CLogFileManager2* const m_log;
  mutable std::recursive_mutex m_lock;
  IRtrControllerState* const m_controllerState;
};
