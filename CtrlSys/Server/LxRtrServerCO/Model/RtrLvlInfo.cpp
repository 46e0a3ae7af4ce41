/*
 * Decides where a lock or protect is kept and whether a level may be used now, by adding the
 * level's own flags to the state of its router. The router is asked first, so its status is the
 * one reported when both stand in the way.
 */
#include "RtrLvlInfo.h"

#include "RtrState.h"
#include "Utilities/Log/LogFileManager2.h"

bool IsDoubleReportingCard(std::int32_t cardType) { return cardType == 4471 || cardType == 5382 || cardType == 6293; }

LxLPRLocationEnum CRtrLvlInfo::GetLPRLocation(LxLockProtRel operation, bool output) const {
  const LxLPRLocationEnum lock = output ? outputLock : inputLock;
  const LxLPRLocationEnum protect = output ? outputProtect : inputProtect;
  switch (operation) {
    case lprLxLock: return lock;
    case lprLxProtect: return protect;
    // A release can undo a lock or a protect, so the router is chosen when it keeps either: lock
    // in the server and protect in the router gives the router.
    case lprLxRelease:
    case lprLxForceRel:
      return (lock == lleLxLPRInRouter || protect == lleLxLPRInRouter) ? lleLxLPRInRouter : lleLxLPRInServer;
    default: return lleLxLPRNone;
  }
}

bool CRtrLvlInfo::CheckReadyForCommands(LxStatus& status) const {
  if (!state->CheckReadyForCommands(status)) return false;
  if (!(initialized && valid)) status = sLxInvalidLevel;
  return status == sLxSuccess;
}

bool CRtrLvlInfo::CheckReadyForReads(LxStatus& status) const {
  if (!state->IsReadyForCommands(status)) return false;
  if (!(initialized && valid)) status = sLxInvalidLevel;
  return status == sLxSuccess;
}

bool CRtrLvlInfo::CheckReadyForLPRReads(LxStatus& status) const {
  if (CheckReadyForReads(status)) return true;
  // The failed check stopped at the router's status without looking at the level, so the level's
  // flags are tested here.
  return status == sLxRouterOffline && initialized && valid;
}

bool CRtrLvlInfo::IsActive() const { return state->IsActive(); }
bool CRtrLvlInfo::IsOnline() const { return state->IsOnline(); }
std::recursive_mutex& CRtrLvlInfo::PortLock() const { return state->PortLock(); }

void CRtrLvlInfo::Log(LxLocalLogMode level, const std::string& text) const {
  if (log) log->Log(level, text);
}

bool CRtrLvlInfo::LogAccepts(LxLocalLogMode level) const { return log && log->IsLevelEnabled(level); }
