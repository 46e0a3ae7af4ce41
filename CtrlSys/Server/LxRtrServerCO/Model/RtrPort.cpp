/*
 * Keeps what inputs and outputs have in common: the lock/protect state, the validity flag and the
 * changes held back on a standby. It also decides whether a user may change a lock or switch. A
 * new state passes through SetLPR to the side's virtual NotifyLPR, and records leave by way of
 * Sink(). The checks work on a copy of the stored state and take their verdict from the rule
 * lookups. PortLock() is recursive, so these methods can call each other while holding it.
 */
#include "RtrPort.h"

#include <sstream>
#include <utility>

#include "RtrState.h"

namespace {

// One pointer per thread, so a redirect on one thread leaves the records of the others going to
// their level's sink.
thread_local CRtrChangeSink* t_redirectedSink = nullptr;

}  // namespace

// The previous target is kept and put back by the destructor, so redirects may nest on a thread as
// long as they end in reverse order.
CRtrSinkRedirect::CRtrSinkRedirect(CRtrChangeSink& to) : m_previous(t_redirectedSink) { t_redirectedSink = &to; }

CRtrSinkRedirect::~CRtrSinkRedirect() { t_redirectedSink = m_previous; }

CRtrChangeSink* CRtrPort::Sink() const { return t_redirectedSink ? t_redirectedSink : m_sink; }

CRtrPort::CRtrPort(CRtrLvlInfo* level, std::int32_t port, CRtrChangeSink* sink, const char* name)
    : m_level(level), m_port(port), m_sink(sink), m_name(name) {}

bool CRtrPort::MayTell(WithheldKind kind) {
  Guard guard(PortLock());
  // Under the port lock: a router becoming active takes the withheld ports under it after it
  // has become active, so a port either enters itself before that or tells its change itself.
  if (m_level->IsActive()) return true;
  // The first withheld kind enters the port and later ones just add their bit: a crosspoint and
  // then a lock change take m_withheld from 0 to 1 to 3 with one entry.
  if (m_withheld == 0) m_level->state->Withhold(*this);
  m_withheld |= kind;
  return false;
}

void CRtrPort::TellWithheld() {
  Guard guard(PortLock());
  // The bits are cleared before anything is told. A notification that goes through MayTell can
  // then withhold the change again if the router has left the active role; clearing afterwards
  // would lose it.
  const std::uint8_t kinds = std::exchange(m_withheld, 0);
  if ((kinds & kWithheldXPT) != 0) NotifyXPT(1);
  if ((kinds & kWithheldLPR) != 0) NotifyLPR(1);
}

void CRtrPort::ForgetWithheld() {
  Guard guard(PortLock());
  m_withheld = 0;
}

// Comparing and storing happen under one hold of the lock, so no other thread can change the state
// between them.
bool CRtrPort::SetLPRIfDifferent(const LxLPR& lpr, NotifyMode mode) {
  Guard guard(PortLock());
  if (IsSameLPR(lpr)) return false;
  SetLPRAndPropagate(lpr, mode);
  return true;
}

LxStatus CRtrPort::GetLPR(LxLPR& lpr) const {
  LxStatus status = sLxSuccess;
  Guard guard(PortLock());
  // Set before the checks, so a caller that ignores the status, as the path lock code does, reads
  // a port it can't use as released.
  lpr = {lprLxRelease, 0};
  if (!m_level->CheckReadyForLPRReads(status)) return status;
  if (!IsValid()) return sLxInvalidRouterPort;
  lpr = m_lpr;
  // The level can allow the read with a status other than success, so lpr may hold the stored
  // state while the call still reports a condition.
  return status;
}

LxLPR CRtrPort::StoredLPR() const {
  Guard guard(PortLock());
  return m_lpr;
}

void CRtrPort::SetValid(bool valid) {
  Guard guard(PortLock());
  if (valid == m_valid) return;
  if (valid) m_level->Log(llmLxSystemEvents, Describe() + "has been set to be valid");
  else m_level->Log(llmLxErrors, Describe() + "has been set to be invalid");
  m_valid = valid;
}

bool CRtrPort::IsValid() const {
  Guard guard(PortLock());
  return m_valid;
}

bool CRtrPort::SetLPR(const LxLPR& lpr, NotifyMode mode) {
  const bool released = lpr.eState == lprLxRelease || lpr.eState == lprLxForceRel;
  const LxLPR stored = released ? LxLPR{lprLxRelease, 0} : lpr;
  Guard guard(PortLock());
  // Must be worked out before m_lpr is overwritten. A force release by user 7 is compared and
  // stored as {release, 0}, so on a released port it counts as no change.
  const bool changed = !IsSameLPR(stored);
  m_lpr = stored;
  NotifyLPR(mode);
  return changed;
}

bool CRtrPort::CheckReadyForCommands(LxStatus& status) const {
  if (!m_level->CheckReadyForCommands(status)) return false;
  if (!IsValid()) status = sLxInvalidRouterPort;
  return status == sLxSuccess;
}

bool CRtrPort::CheckReadyForReads(LxStatus& status) const {
  if (!m_level->CheckReadyForReads(status)) return false;
  if (!IsValid()) status = sLxInvalidRouterPort;
  // The answer is read back from status, so a level that allows the read with a status other than
  // success still makes this false.
  return status == sLxSuccess;
}

std::ostream& CRtrPort::Describe(std::ostream& out) const {
  return out << m_name << " port # " << m_port << " for LvlID " << m_level->levelId << " (# " << m_level->levelNumber
             << ") ";
}

std::string CRtrPort::Describe() const {
  std::ostringstream out;
  Describe(out);
  return out.str();
}

bool CRtrPort::IsSameLPR(const LxLPR& lpr) const {
  Guard guard(PortLock());
  if (lpr.eState != m_lpr.eState) return false;
  // The user doesn't matter for a release. {lock, 4} and {lock, 5} differ, whereas two releases
  // are the same whatever their users.
  return lpr.eState == lprLxRelease || lpr.lUserID == m_lpr.lUserID;
}

LxStatus CRtrPort::CheckLPRChange(std::int32_t user, LxLockProtRel requested, PortSide side) const {
  const LxLPR current = StoredLPR();
  LxStatus status = sLxSuccess;
  const bool input = side == PortSide::Input;
  // The return value says whether a rule matched; the verdict itself is in status. Without a match
  // the call is logged and refused with sLxUnknownSWError.
  if (FindLPRChangeRule(requested, current.eState, user == current.lUserID, side, status)) {
    // Anyone may ask for a force release: the owner it overrides is kept in the log.
    if (status == sLxSuccess && requested == lprLxForceRel && current.eState != lprLxRelease) {
      std::ostringstream text;
      Describe(text) << "force released by UserID = " << user << ", held by UserID = " << current.lUserID
                     << " with LPR state = " << current.eState;
      m_level->Log(llmLxSystemEvents, text.str());
    }
    return status;
  }
  // Asked first so that the text isn't built when the log would drop it.
  if (m_level->LogAccepts(llmLxErrors)) {
    std::ostringstream text;
    text << (input ? "Call to FindSrcLPRChangeRule(...) in CRtrPortIn::OkToChangeInputLPR(..) could not find rule."
                   : "Call to FindDstLPRChangeRule(...) in CRtrPortOut::OkToChangeOutputLPR(..) could not find rule.")
         << ", newLPRState = " << requested << ", currentLPRState = " << current.eState
         << ", currentLPR UserID = " << current.lUserID << ", newLPR UserID = " << user;
    m_level->Log(llmLxErrors, text.str());
  }
  return sLxUnknownSWError;
}

LxStatus CRtrPort::CheckSwitch(std::int32_t user, PortSide side) const {
  const LxLPR current = StoredLPR();
  LxStatus status = sLxSuccess;
  // As in CheckLPRChange, a matching rule decides through status, but here it depends on the
  // current state, its ownership and the side alone.
  if (FindSwitchRule(current.eState, user == current.lUserID, side, status)) return status;
  if (m_level->LogAccepts(llmLxErrors)) {
    std::ostringstream text;
    text << (side == PortSide::Input ? "Call to FindSrcSwitchRule(...) in CRtrPortIn::OkToSwitch(..) could not find rule."
                                     : "Call to FindDstSwitchRule(...) in CRtrPortOut::OkToSwitch(..) could not find rule.")
         << ", currentLPRState = " << current.eState << ", currentLPR UserID = " << current.lUserID
         << ", Switch UserID = " << user;
    m_level->Log(llmLxErrors, text.str());
  }
  return sLxUnknownSWError;
}
