/*
 * Sends router commands to the active one of two control points and decides from the returned
 * status whether to try the other. ExecuteCommand is the centre: a "not active" answer goes to
 * HandleNotActive, a retryable failure to RetryOnOther, and both can end in SwitchControlPoints,
 * which swaps m_active and m_other. Changes to that pair are made under a recursive lock, while
 * plain reads take the atomic pointers without it. The standby's online flag lives in the shared
 * CRtrState, where the status and health queries read it back. At least one control point has to
 * be registered before commands have a target.
 */
#include "RtrControlPtMgr.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "RtrCommand.h"
#include "RtrControlPt.h"
#include "RtrControllerState.h"
#include "RtrState.h"
#include "Utilities/Log/LogFileManager2.h"
#include "Utilities/Log/LogCaught.h"

namespace {

// Statuses after which the command is tried once on the other control point.
bool IsRetryableFailure(LxStatus status) {
  // sLxNotActive is absent on purpose: ExecuteCommand treats it separately, and on a shared line
  // it has to fall through here and reach the caller unchanged.
  switch (status) {
    case sLxFailed:
    case sLxUnknownSWError:
    case sLxInvalidCommPort:
    case sLxCommReadWriteError:
    case sLxUnknownHWError:
    case sLxUnknownCOMError:
    case sLxCannotGoActive:
    case sLxRouterOffline:
    case sLxNotInitialized: return true;
    default: return false;
  }
}

}  // namespace

// All three pointers may be null, and their uses are guarded for that. The control points
// registered later are raw pointers too; they are never deleted here and must outlive this object.
CRtrControlPtMgr::CRtrControlPtMgr(CLogFileManager2* log, CRtrState* state, IRtrControllerState* controllerState)
    : m_state(state), m_log(log), m_controllerState(controllerState) {}

void CRtrControlPtMgr::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log) m_log->Log(level, text);
}

void CRtrControlPtMgr::CountControlPoints() {
  // Runs after rejected registrations as well, which is harmless because the count is worked out
  // afresh from the two pointers: 0, 1 or 2.
  if (m_state) m_state->SetNumConfiguredControlPts((m_primary ? 1 : 0) + (m_secondary ? 1 : 0));
}

void CRtrControlPtMgr::SetPrimaryControlPoint(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    Log(llmLxErrors, "CRtrControlPtMgr::SetPrimaryControlPoint() called with NULL parameter.");
  } else if (m_primary) {
    Log(llmLxErrors, "CRtrControlPtMgr::SetPrimaryControlPoint() has been called twice.");
  } else {
    m_primary = controlPoint;
    Log(llmLxSystemEvents, "Primary control point set to ID " + std::to_string(controlPoint->GetID()));
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      // The primary becomes active even if the secondary was registered first; the secondary then
      // moves to m_other, so the order of registration does not change the outcome.
      if (m_active) m_other = m_active.load();
      m_active = controlPoint;
    }
    ReadRouterStateSettingsFromActiveControlPt();
  }
  CountControlPoints();
}

void CRtrControlPtMgr::SetSecondaryControlPoint(CRtrControlPt* controlPoint) {
  if (!controlPoint) {
    Log(llmLxErrors, "CRtrControlPtMgr::SetSecondaryControlPoint() called with NULL parameter.");
  } else if (m_secondary) {
    Log(llmLxErrors, "CRtrControlPtMgr::SetSecondaryControlPoint() has been called twice.");
  } else {
    m_secondary = controlPoint;
    Log(llmLxSystemEvents, "Secondary control point set to ID " + std::to_string(controlPoint->GetID()));
    bool madeActive = false;
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      if (m_active) {
        m_other = controlPoint;
      } else {
        m_active = controlPoint;
        madeActive = true;
      }
    }
    // The stored router settings describe the active control point, so a secondary that only
    // becomes the standby must not overwrite them.
    if (madeActive) ReadRouterStateSettingsFromActiveControlPt();
  }
  CountControlPoints();
}

bool CRtrControlPtMgr::SwitchControlPoints() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CRtrControlPt* other = m_other;
  if (!other) return false;
  // Not null here, because m_other is only filled once m_active has a value; the log line below
  // relies on that.
  CRtrControlPt* previous = m_active;
  m_active = other;
  m_other = previous;
  if (m_log && m_log->IsLevelEnabled(llmLxWarnings))
    Log(llmLxWarnings, "Switched control points from ID " + std::to_string(previous->GetID()) + " to ID " +
                           std::to_string(other->GetID()) + ". Control card switchover may have occured.");
  return true;
}

// Turns an exception into a status, so that the retry paths can compare results and do not unwind
// halfway through a switch.
LxStatus CRtrControlPtMgr::Run(CRtrCommand& command, CRtrControlPt* controlPoint) {
  try {
    return command.Execute(controlPoint);
  } catch (...) {
    return sLxUnknownSWError;
  }
}

bool CRtrControlPtMgr::SwitchAfterSecondAttempt(CRtrCommand& command) {
  // Held while the command runs, so no other thread can swap the pair between the attempt and the
  // switch. SwitchControlPoints takes the same lock again, which is why it is recursive.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CRtrControlPt* other = m_other;
  if (!other || Run(command, other) != sLxSuccess) return false;
  Log(llmLxWarnings, "Second attempt with standby control point succeeded, changing control points.");
  SwitchControlPoints();
  // After the switch the standby is the control point that has just failed, so it is marked
  // offline.
  if (m_state) m_state->SetStandbyControlPtOnline(false);
  return true;
}

LxStatus CRtrControlPtMgr::ExecuteCommand(CRtrCommand& command) {
  LxStatus status = sLxSuccess;
  try {
    status = command.Execute(m_active);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CRtrControlPtMgr::ExecuteCommand() calling CRtrCommand::Execute()"));
    // An exception is a failure: nothing was confirmed by the router.
    status = sLxUnknownSWError;
  }
  // On a standby controller a shared line's plug-in keeps off the line and says "not active":
  // that is its due, not a standby card to take over or a control point to switch.
  const bool standbyOffTheLine =
      ActiveIsOnSharedLine() && m_controllerState && !m_controllerState->GetControllerActive();
  // A standby controller on a shared line skips the first branch, and since sLxNotActive is not
  // retryable it skips the second too: the status is returned with no forcing and no switch.
  if (status == sLxNotActive && !standbyOffTheLine) status = HandleNotActive(command);
  else if (status != sLxSuccess && m_other && IsRetryableFailure(status)) status = RetryOnOther(command, true);
  // Cleared only after the handling above, because HandleNotActive needs to know whether this was
  // the very first command.
  m_firstCommand = false;
  // A success reached through a retry counts too, so the forcing count measures an unbroken run of
  // commands without success.
  if (status == sLxSuccess) {
    m_forcingAbandoned = false;
    m_forcingCount = 0;
  }
  return status;
}

LxStatus CRtrControlPtMgr::RetryOnOther(CRtrCommand& command, bool forceStandbyFirst) {
  Log(llmLxWarnings, "Received error from router, trying the other control point.");
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The result is ignored: the command is tried on the other control point whether or not the
  // take-over request worked.
  if (forceStandbyFirst) ForceStandbyCardActive(m_other);
  // When the second attempt fails as well, its own status and the original one are both replaced
  // by sLxRouterOffline.
  return SwitchAfterSecondAttempt(command) ? sLxSuccess : sLxRouterOffline;
}

LxStatus CRtrControlPtMgr::HandleNotActive(CRtrCommand& command) {
  CRtrControlPt* active = m_active;
  // On the first command the primary was active merely by default, so "not active" may just mean
  // that the other one is in use. That is tried directly, without forcing a card.
  if (m_firstCommand && active == m_primary && m_other)
    return SwitchAfterSecondAttempt(command) ? sLxSuccess : sLxNotActive;
  const bool controllerActive = m_controllerState && m_controllerState->GetControllerActive();
  // Forcing a take-over is reserved for the controller in charge, or for one whose partner is in
  // charge but unhealthy; otherwise two controllers could pull the cards in opposite directions.
  const bool proceed = controllerActive || PartnerIsActiveAndUnhealthy();
  LxStatus status = sLxNotActive;
  if (proceed) {
    if (m_forcingAbandoned) {
      if (SwitchControlPoints()) {
        status = Run(command, m_active);
        if (m_state) m_state->SetStandbyControlPtOnline(true);
      } else {
        Log(llmLxErrors, "Received NotActive from router but there is not another control point to use. Check settings "
                         "in Router Control Table.");
      }
    } else {
      // Only accepted requests are counted. With kMaxForcing at 30 the 31st one sets the flag, and
      // the next "not active" command switches control points instead of forcing again.
      if (ForceStandbyCardActive(m_active) && ++m_forcingCount > kMaxForcing) m_forcingAbandoned = true;
      status = Run(command, m_active);
    }
  }
  // Reached when this controller may not force anything: it follows the router by moving to the
  // other control point. With no other one, the switch does nothing and the command is simply
  // repeated.
  if (status == sLxNotActive && !controllerActive && !proceed) {
    SwitchControlPoints();
    status = Run(command, m_active);
    Log(llmLxWarnings, "Control Pt pointer out of sync, trying the other control point.");
  }
  return status;
}

// An unknown partner (number 0), a missing controller state or a failed query all give false, so
// an unreachable partner is not taken as unhealthy.
bool CRtrControlPtMgr::PartnerIsActiveAndUnhealthy() {
  const std::uint32_t partner = ReadPartnerControllerNumber();
  if (partner == 0 || !m_controllerState) return false;
  bool active = false;
  bool healthy = false;
  const std::string address = ReadControllerIP(partner);
  return m_controllerState->QueryControllerState(address, active, healthy) && active && !healthy;
}

bool CRtrControlPtMgr::ForceStandbyCardActive(CRtrControlPt* controlPoint) {
  ILxRtrProtocol4Itf* main = controlPoint ? controlPoint->MainItf() : nullptr;
  if (!main) return false;
  ComPtr<ILxRtrProtocol4Itf> plugin(main);
  ComPtr<ILxRtrProtocolLxEthernetItf> ethernet;
  ComPtr<ILxComponent3Itf> component;
  // The Ethernet interface is never called; asking for it only filters out plug-ins that do not
  // offer it, for which the request is refused.
  if (FAILED(plugin.As(ethernet)) || FAILED(plugin.As(component))) return false;
  LxStatus status = sLxSuccess;
  // The call has two results, the COM one and the plug-in's own status, and both must be good.
  if (FAILED(component->GoStandby(&status)) || status != sLxSuccess) {
    Log(llmLxSystemEvents, "Failed in attempt to force stanby control point to go active.");
    return false;
  }
  Log(llmLxSystemEvents, "Forced stanby control point to go active.");
  return true;
}

LxStatus CRtrControlPtMgr::ExecuteCommandOnStandby(CRtrCommand& command) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CRtrControlPt* other = m_other;
  // Having no standby is not an error, so routers with a single control point report success.
  if (!other) return sLxSuccess;
  // An open channel only needs detecting; a closed one is opened, detected and initialized.
  // Neither path ever switches control points.
  LxStatus status = other->IsCommChannelAvailable() ? other->PerformDetectRouter() : OpenAndDetect(other);
  bool standbyOnline = false;
  if (status != sLxSuccess) {
    // "Not active" is the normal answer of a working standby, so it counts as online, although the
    // command is then not run.
    standbyOnline = status == sLxNotActive;
  } else {
    status = Run(command, other);
    standbyOnline = status == sLxSuccess || status == sLxNotActive;
  }
  if (m_state) m_state->SetStandbyControlPtOnline(standbyOnline);
  return status;
}

LxStatus CRtrControlPtMgr::OpenAndDetect(CRtrControlPt* controlPoint) {
  if (!controlPoint) return sLxRouterOffline;
  // Only the opening is skipped for an available channel; detection and initialization are
  // repeated on every call.
  if (!controlPoint->IsCommChannelAvailable() && controlPoint->OpenCommChannel() != sLxSuccess) return sLxRouterOffline;
  LxStatus status = controlPoint->PerformDetectRouter();
  if (status == sLxSuccess) status = controlPoint->PerformInitializeRouter();
  return status;
}

LxStatus CRtrControlPtMgr::CheckControlPoints() {
  LxStatus status = OpenAndDetect(m_active);
  // A standby already marked offline is not probed here; ExecuteCommandOnStandby is what can find
  // it online again.
  if (!m_other || !m_state || !m_state->IsStandbyControlPtOnline()) return status;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  const LxStatus otherStatus = OpenAndDetect(m_other);
  // The switch below needs a failed active and an answering standby. In the other cases the active
  // stays and only the standby's flag is updated.
  if (status == sLxSuccess || otherStatus != sLxSuccess) {
    m_state->SetStandbyControlPtOnline(otherStatus == sLxSuccess);
  } else {
    SwitchControlPoints();
    m_state->SetStandbyControlPtOnline(false);
    status = sLxSuccess;
  }
  return status;
}

void CRtrControlPtMgr::ReadRouterStateSettingsFromActiveControlPt() {
  CRtrControlPt* active = m_active;
  if (!active) {
    Log(llmLxErrors, "CRtrControlPtMgr::ReadRouterStateSettingsFromActiveControlPt() without an active control point.");
    return;
  }
  if (m_state) m_state->SetSupportsChop(active->SupportsSetOutputChop());
}

std::int32_t CRtrControlPtMgr::GetMinTimeBetweenBackgroundPolls() {
  // Copied once, so a switch on another thread cannot change the pointer between the null test and
  // the call.
  CRtrControlPt* active = m_active;
  return active ? active->GetMinTimeBetweenBackgroundPolls() : CRtrControlPt::kDefaultTiming;
}

std::int32_t CRtrControlPtMgr::GetBackgroundStatusBlockSize() {
  CRtrControlPt* active = m_active;
  return active ? active->GetBackgroundStatusBlockSize() : CRtrControlPt::kDefaultTiming;
}

std::int32_t CRtrControlPtMgr::GetMinTimeBetweenStatusRequests() {
  CRtrControlPt* active = m_active;
  return active ? active->GetMinTimeBetweenStatusRequests() : CRtrControlPt::kDefaultTiming;
}

bool CRtrControlPtMgr::IsActiveMXPU() const {
  CRtrControlPt* active = m_active;
  return active && active->IsMXPUProtocol();
}

bool CRtrControlPtMgr::ActiveSupportsBatch() const {
  CRtrControlPt* active = m_active;
  return active && active->SupportsBatch();
}

bool CRtrControlPtMgr::ActiveDefersSaves() const {
  CRtrControlPt* active = m_active;
  return active && active->DefersSaves();
}

bool CRtrControlPtMgr::ActiveSupportsGetChanges() const {
  CRtrControlPt* active = m_active;
  return active && active->SupportsGetChanges();
}

std::int32_t CRtrControlPtMgr::ActiveProtocol() const {
  CRtrControlPt* active = m_active;
  return active ? active->GetProtocol() : lxrpUnknown;
}

bool CRtrControlPtMgr::ActiveIsOnSharedLine() const {
  CRtrControlPt* active = m_active;
  return active && active->GetInitString().find("!485") != std::string::npos;
}

LxStatus CRtrControlPtMgr::GetProtocolItfs(std::vector<ComPtr<IUnknown>>& list) const {
  // On this failure the list is left untouched; on success entries are appended to whatever it
  // already holds.
  if (!m_state || !m_state->IsInitialized()) return sLxNotInitialized;
  if (m_primary) m_primary->AppendMainItf(list);
  if (m_secondary) m_secondary->AppendMainItf(list);
  return sLxSuccess;
}

LxStatus CRtrControlPtMgr::GetCtlPtItfs(ComPtr<ILxRtrProtocol4Itf>& primary, bool& primaryActive,
                                        ComPtr<ILxRtrProtocol4Itf>& secondary, bool& secondaryActive) const {
  CRtrControlPt* active = m_active;
  primary = ComPtr<ILxRtrProtocol4Itf>(m_primary ? m_primary->MainItf() : nullptr);
  secondary = ComPtr<ILxRtrProtocol4Itf>(m_secondary ? m_secondary->MainItf() : nullptr);
  // The test of `active` keeps an absent primary from being reported as active when both pointers
  // are null.
  primaryActive = active && active == m_primary;
  secondaryActive = active && active == m_secondary;
  return sLxSuccess;
}

LxStatus CRtrControlPtMgr::GetCtlPtStatus(std::int32_t& numCtlPts, std::int32_t& numOnline, CtlPtStatus& primary,
                                          CtlPtStatus& secondary, bool& activeOnline, bool& standbyOnline) const {
  primary = {};
  secondary = {};
  activeOnline = m_state && m_state->IsPrimaryControlPtOnline();
  standbyOnline = m_state && m_state->IsStandbyControlPtOnline();
  numCtlPts = m_state ? m_state->GetNumConfiguredControlPts() : 0;
  numOnline = m_state ? m_state->CountOnlineControlPts() : 0;
  const bool primaryIsActive = m_active.load() == m_primary;
  primary.active = primaryIsActive;
  // The online flags are kept by role, not by control point. After a switch to the secondary, the
  // primary therefore takes standbyOnline and the secondary activeOnline.
  primary.online = primaryIsActive ? activeOnline : standbyOnline;
  secondary.active = !primaryIsActive;
  secondary.online = primaryIsActive ? standbyOnline : activeOnline;
  const auto fill = [](CRtrControlPt* controlPoint, CtlPtStatus& status) {
    status.configured = controlPoint != nullptr;
    // An absent control point keeps the defaults set above: no link errors and chsLxOK, so
    // `configured` has to be read along with them.
    if (controlPoint) controlPoint->GetProtocolHealth(status.commLinkErrors, status.health);
  };
  fill(m_primary, primary);
  fill(m_secondary, secondary);
  return sLxSuccess;
}

void CRtrControlPtMgr::GetHealth(LxComponentHealthState& health, LxErrSeverity& severity, std::string& text) const {
  CRtrControlPt* active = m_active;
  // Checked first, so trouble with the active control point hides any trouble with the standby.
  if (!active || !active->IsCommChannelAvailable()) {
    health = chsLxDisabled;
    severity = nesLxCritical;
    text = "Problem with Active control point";
  } else if (m_other && !(m_state && m_state->IsStandbyControlPtOnline())) {
    health = chsLxMarginal;
    severity = nesLxWarning;
    text = "Problem with Standby control point";
  } else {
    health = chsLxOK;
    severity = nesLxNoError;
    text.clear();
  }
}
