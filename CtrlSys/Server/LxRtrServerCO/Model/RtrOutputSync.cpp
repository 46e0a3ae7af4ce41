// How a standard or virtual output takes a crosspoint from a take or a status read, and
// reconciles what the router reports with a virtual crosspoint the server holds.
#include <sstream>

#include "RtrEcho.h"
#include "Server/LxRtrServerCO/Core/ChangeBatch.h"
#include "RtrPortIn.h"
#include "RtrPortOut.h"
#include "Utilities/Core/LxStatusName.h"
#include "VirtualPortStatusAdapters.h"

namespace {

// A report of 0 without a source, or of an unknown source, is an unknown status.
LxStatus NormaliseReported(const CRtrPortAdvIn* source, LxStatus status) {
  if ((status == sLxSuccess && !source) || status == sLxInvalidSrc) return sLxUnknownPortStatus;
  return status;
}

// The test is a numeric range, so it depends on the embedder statuses being declared one after
// another in the enum; a status inserted between the two ends would count as an embedder status
// too.
bool IsEmbedderStatus(LxStatus status) { return status >= sLxEmbedderBypassed && status <= sLxDestIsReEmbedder; }

// The lookup can give null for a status without a name; the number then stands in, so the log text
// never builds a string from a null pointer.
std::string StatusText(LxStatus status) {
  const char* name = GetLxStatusName(status);
  return name ? name : "status #" + std::to_string(static_cast<int>(status));
}

// The links of a virtual chain followed before a reported input counts as not on it.
constexpr int kMaxChainLinks = 7;

}  // namespace

// A plain report replaces the crosspoint directly. With a virtual port on either side, or with
// `force`, it is reconciled first, because the router knows only the physical input. The methods
// called here take the port lock again, so that lock has to be re-entrant.
void CRtrPortOut::UpdateFromRouter(CRtrPortAdvIn* source, LxStatus status, bool force) {
  Guard guard(PortLock());
  if (IsVirtual() || (source && source->IsVirtual()) || force) SyncWithRouter(source, status);
  else SetXPTFromRouter(source, status, false);
}

// The lock/protect state is applied after the crosspoint and does not depend on it: even when
// SyncWithRouter drops the crosspoint report as no change, `lpr` is still compared and set.
void CRtrPortOut::UpdateFromRouterWithLPR(CRtrPortAdvIn* source, LxStatus status, const LxLPR& lpr, bool sync) {
  Guard guard(PortLock());
  if (sync) {
    SyncWithRouter(source, status);
    SetLPRIfDifferent(lpr, 2);
  } else {
    SetXPTFromRouter(source, status, false);
    SetLPRAndPropagate(lpr, 2);
  }
}

// An unchanged crosspoint is announced again but not applied, even with `force`, so a repeated
// report touches neither the source nor the saved state.
void CRtrPortOut::SetXPTFromRouter(CRtrPortAdvIn* source, LxStatus status, bool force) {
  Guard guard(PortLock());
  if (IsCurrent(source, status)) NotifyXPT(2);
  else ApplyXPTAndNotify({0, 0}, source, status, force);
}

// `records` is declared after `guard` and so is destroyed first. Swapping the two would release
// the group after the port lock was given up.
void CRtrPortOut::ApplyXPTAndNotify(const LxDevIDAndVLID& device, CRtrPortAdvIn* source, LxStatus status, bool force) {
  Guard guard(PortLock());
  // The outputs the inputs lost and gained and the crosspoint, queued together (before the lock goes).
  const rtr_change_batch::RecordGroup records;
  ApplyXPT(device, source, status, force);
  NotifyXPT(2);
}

// The reported status is normalised before the comparison: success without a source equals a held
// crosspoint that has no source and an unknown status.
bool CRtrPortOut::IsCurrent(const CRtrPortAdvIn* source, LxStatus status) const {
  Guard guard(PortLock());
  return source == m_source && NormaliseReported(source, status) == m_status;
}

// Ports match by object or by port number. Two null sources match; a null and a real one do not.
bool CRtrPortOut::IsSourcePortOf(const CRtrPortAdvIn* source) const {
  return source == m_source || (source && m_source && source->GetPort() == m_source->GetPort());
}

// Follows each virtual input to its paired virtual output and on to that output's source. If this
// output holds virtual input 101, whose pair is fed by input 12, a report of 12 is found at the
// first link. `reported` must not be null, since a pair without a source would then count as a
// match; ApplyXPT checks this first.
bool CRtrPortOut::IsOnVirtualChain(const CRtrPortAdvIn* reported) const {
  if (!m_source || !m_source->IsVirtual()) return false;
  if (m_source == reported) return true;
  const CRtrPortAdvIn* current = m_source;
  // The limit also ends the walk when virtual ports feed each other in a ring. The cast below is
  // valid only because IsVirtual was tested for `current`.
  for (int link = 0; link < kMaxChainLinks && current && current->IsVirtual(); ++link) {
    const CRtrPortVirtualOut* pair = static_cast<const CRtrPortVirtualIn*>(current)->GetPair();
    const CRtrPortAdvIn* next = pair ? pair->GetSourcePort() : nullptr;
    if (next == reported) return true;
    if (!next || !next->IsVirtual()) return false;
    current = next;
  }
  return false;
}

// Decides whether the report confirms the crosspoint held or replaces it. With virtual input 101
// held and 12 as the actual input, a report of 12 keeps 101 and takes only the new status. A
// report found further along the chain also keeps 101. Anything else, or `force`, replaces the
// source.
void CRtrPortOut::ApplyXPT(LxDevIDAndVLID device, CRtrPortAdvIn* source, LxStatus status, bool force) {
  Guard guard(PortLock());
  // A device with either ID missing is looked up from the source, so callers may pass {0, 0}.
  if (source && (device.lDevID <= 0 || device.lVLID <= 0)) source->GetDevice(device);
  // Must be read before SetXPT, since the adapters below need the status that was replaced.
  const LxStatus oldStatus = m_status;
  const bool samePhysical = m_source && source && !force && m_actualInput != -1 && source->GetPort() == m_actualInput;
  const bool onChain = m_source && source && !force && !samePhysical && IsOnVirtualChain(source);
  if (samePhysical) {
    if (m_source->IsVirtual()) {
      LxDevIDAndVLID virtualDevice{};
      m_source->GetDevice(virtualDevice);
      SetXPT(virtualDevice, m_source, status);
    } else {
      std::ostringstream echo;
      echo << "Same physical, not a virtual: src = " << m_source->GetPort() << " dst = " << GetPort();
      RtrEcho(echo.str());
      SetXPT(device, m_source, status);
    }
  } else if (!onChain) {
    // Only a real replacement drops the old source, forgets the actual input and saves the
    // crosspoint; the two branches that keep the source save nothing here.
    if (m_source != source) SetSourcePort(nullptr);
    m_actualInput = -1;
    SetXPT(device, source, status);
    SaveXPT();
  } else {
    std::ostringstream echo;
    echo << "Same Virtual, different physicals: src = " << m_source->GetPort() << " dst = " << GetPort();
    RtrEcho(echo.str());
    LxDevIDAndVLID virtualDevice{};
    m_source->GetDevice(virtualDevice);
    SetXPT(virtualDevice, m_source, status);
  }
  const LxStatus newStatus = m_status;
  if (m_source && m_source->IsVirtual() && !(oldStatus == sLxSuccess && newStatus == sLxSuccess) && oldStatus != newStatus)
    CVirtualPortStatusAdapterMgr::Instance().Apply(*this, oldStatus);
  // Runs in all three cases, so it can be called again for an output whose source did not change.
  if (m_source) m_source->AddOutput(this);
}

// May rewrite `reported`, and the caller must go on with the rewritten value. The status now held
// picks the rule.
bool CRtrPortOut::ReportCountsAsChange(const CRtrPortAdvIn* source, LxStatus& reported) const {
  const LxStatus current = m_status;
  switch (current) {
    case sLxUnknownPortStatus:
    case sLxFreeSrc:
      return reported != current;
    case sLxInvalidSrc:
      reported = sLxUnknownPortStatus;
      return true;
    case sLxInvalidDst:
      // No report moves an output out of this status.
      return false;
    case sLxTLOffline:
    case sLxTLSuccess:
    case sLxTLUnknownSrc:
    case sLxTLFanInBreakaway:
      if (!source) reported = sLxUnknownPortStatus;
      // A plain success from the same source port does not overwrite one of these statuses;
      // another source, or a different status other than success, does.
      return !IsSourcePortOf(source) || (reported != sLxSuccess && reported != current);
    case sLxMCPortSlavePointToPoint:
      return reported != current || (source && !IsSourcePortOf(source));
    default:
      break;
  }
  if (!source) {
    reported = sLxUnknownPortStatus;
    return current != sLxUnknownPortStatus;
  }
  // The router confirms the physical input behind the crosspoint, so only entering or leaving
  // embedder bypass matters: held success against reported sLxNotActive is no change.
  if (source->GetPort() == m_actualInput)
    return (current == sLxEmbedderBypassed) != (reported == sLxEmbedderBypassed);
  if (current == sLxNotActive && reported == sLxSuccess) return false;
  return !IsSourcePortOf(source) || reported != current;
}

void CRtrPortOut::SyncWithRouter(CRtrPortAdvIn* source, LxStatus status) {
  Guard guard(PortLock());
  LxStatus reported = status;
  if (!ReportCountsAsChange(source, reported)) return;
  // Asked only after the report is known to be a change, because each call flips the toggle;
  // reports without a change must not use up a turn.
  if (HoldsBackReport()) return;
  std::int32_t oldInput = 0;
  // The old input and status are taken before the update, as the mismatch line needs both sides.
  GetSourceInput(oldInput);
  const LxStatus oldStatus = m_status;
  SetXPTFromRouter(source, reported, false);
  std::int32_t newInput = 0;
  GetSourceInput(newInput);
  if (oldInput != -1 && oldInput != kNoSourceInput && (oldInput != newInput || oldStatus != m_status))
    LogMismatch(oldInput, oldStatus, newInput, m_status);
}

// For a double-reporting card, every second change is let through: with the toggle false a report
// sets it and is held back, and the next clears it and passes.
bool CRtrPortOut::HoldsBackReport() {
  Guard guard(PortLock());
  if (!IsDoubleReportingCard(LevelInfo()->controlCardType)) return false;
  m_reportToggle = !m_reportToggle;
  return m_reportToggle;
}

void CRtrPortOut::LogMismatch(std::int32_t oldInput, LxStatus oldStatus, std::int32_t newInput, LxStatus newStatus) const {
  if (!LevelInfo()->IsActive()) return;
  // An unknown status hides the input number; otherwise a status other than success follows in
  // brackets, as in "12 (name)".
  const auto describe = [](std::ostringstream& out, std::int32_t input, LxStatus status) {
    if (status == sLxUnknownPortStatus) {
      out << "unknown";
      return;
    }
    out << input;
    if (status != sLxSuccess) out << " (" << StatusText(status) << ")";
  };
  std::ostringstream text;
  text << "Syncing status with router detected that level #" << LevelInfo()->levelNumber << ", dest #  " << GetPort()
       << " does not match. CtlSys was source # ";
  describe(text, oldInput, oldStatus);
  text << ". Router is source # ";
  describe(text, newInput, newStatus);
  text << ". CtlSys changed to match the router";
  // Changes are expected under shared control or between two embedder statuses, so they are logged
  // as transactions and not as errors.
  const bool quiet = LevelInfo()->sharedControl || (IsEmbedderStatus(oldStatus) && IsEmbedderStatus(newStatus));
  LevelInfo()->Log(quiet ? llmLxTransactions : llmLxErrors, text.str());
}
