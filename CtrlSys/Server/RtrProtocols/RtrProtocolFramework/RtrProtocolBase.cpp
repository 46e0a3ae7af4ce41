/*
 * Supplies the answers a router device gives for whatever its protocol does not override, most of
 * them a fixed status or number. Init string, initialised flag and error count are shared state
 * behind the health calls. In the extended base, a single take runs through the batch take call
 * and the lock-aware read through the status block call, so overriding those two brings both to
 * life.
 */
#include "RtrProtocolFramework/RtrProtocolBase.h"

#include <algorithm>

#include "Utilities/EECP/EECPStatus.h"

LxStatus RtrProtocolBase::SetInitString(const std::string& initString) {
  {
    std::lock_guard lock(m_initStringLock);
    m_initString = initString;
  }
  // Set only after the string is stored, so a thread that sees the flag also finds the string in
  // place.
  m_initialised = true;
  return sLxSuccess;
}

LxStatus RtrProtocolBase::Shutdown() {
  m_log.Log(llmLxSystemEvents, "Shutting down control point.");
  m_log.ReleaseLogServer();
  m_log.Log(llmLxSystemEvents, "Closing log file.");
  // The file is closed last because both lines above still go through m_log.
  return m_log.CloseLogFile(false);
}

LxStatus RtrProtocolBase::GetInitString(std::string& initString) {
  std::lock_guard lock(m_initStringLock);
  initString = m_initString;
  return sLxSuccess;
}

LxStatus RtrProtocolBase::GetOutputXPTs(std::int32_t, std::int32_t, std::span<LxOutputXPT>) {
  return sLxFeatureNotSupported;
}

LxStatus RtrProtocolBase::GetHealthState(LxComponentHealthState& health) {
  if (!m_initialised) {
    health = chsLxUninitialized;
  } else {
    // The channel is asked on each call, so health follows the link as it opens and closes.
    health = IsCommChannelAvailable() ? chsLxOK : chsLxDisabled;
  }
  return sLxSuccess;
}

// Success rather than "not supported": a router that needs no detection or set-up step passes
// through both.
LxStatus RtrProtocolBase::PerformDetectRouter() { return sLxSuccess; }
LxStatus RtrProtocolBase::PerformInitializeRouter() { return sLxSuccess; }
LxStatus RtrProtocolBase::StartCommLog(const std::string&) { return sLxFeatureNotSupported; }
LxStatus RtrProtocolBase::StopCommLog() { return sLxFeatureNotSupported; }
std::int32_t RtrProtocolBase::GetMinTimeBetweenBackgroundPolls() { return kDefaultMinTimeBetweenBackgroundPolls; }
std::int32_t RtrProtocolBase::GetMinTimeBetweenStatusRequests() { return 0; }
std::int32_t RtrProtocolBase::GetBackgroundStatusBlockSize() { return kDefaultBackgroundStatusBlockSize; }

LxStatus RtrProtocolBase::GetProtocolHealth(std::int32_t& commLinkErrors, LxComponentHealthState& health) {
  commLinkErrors = m_commLinkErrors;
  // Goes through the virtual call, so a device that overrides GetHealthState changes this answer
  // too.
  GetHealthState(health);
  return sLxSuccess;
}

LxStatus CRtrProtocolExBase::SetOutputXPT(LxTakeMode, std::int32_t userID, std::int32_t level, std::int32_t input,
                                          std::int32_t output) {
  const LxShareRtrXPT take{static_cast<std::uint32_t>(level), static_cast<std::uint32_t>(userID),
                           static_cast<std::uint32_t>(input), static_cast<std::uint32_t>(output)};
  LxStatus takeStatus = sLxSuccess;
  // The take is passed as a batch of one, with a local variable receiving its status. On
  // sLxPartialSuccess the caller thus gets the take's own result, while a refused batch returns
  // the batch status and takeStatus is ignored.
  const LxStatus status = SetOutputXPTs({&take, 1}, {&takeStatus, 1});
  return (status == sLxSuccess || status == sLxPartialSuccess) ? takeStatus : status;
}

LxStatus CRtrProtocolExBase::GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                                  std::span<LxOutputXPTAndLPR> entries) {
  std::vector<RtrStatusBlockEntry> block;
  const LxStatus status =
      ReadStatusBlock(level, startOutput, static_cast<std::int32_t>(entries.size()), block);
  if (status != sLxSuccess) return status;
  // The block may be shorter or longer than asked. With 16 entries, a block of 10 fills the first
  // 10, and a block of 20 is cut to 16.
  const std::size_t filled = std::min(block.size(), entries.size());
  for (std::size_t i = 0; i < filled; ++i) {
    entries[i].lInput = block[i].input;
    entries[i].eOutputStatus = EECPStatusToLxStatus(static_cast<std::uint32_t>(block[i].status));
    entries[i].oLPR.eState = LprStateFromRouterCode(block[i].lprCode);
    entries[i].oLPR.lUserID = block[i].userID;
  }
  return status;
}

LxStatus CRtrProtocolExBase::ReadStatusBlock(std::int32_t, std::int32_t, std::int32_t,
                                             std::vector<RtrStatusBlockEntry>&) {
  return sLxFeatureNotSupported;
}

LxStatus CRtrProtocolExBase::SetOutputLPRs(std::span<const LxShareRtrSetLPR>, std::span<LxStatus>) {
  return sLxFeatureNotSupported;
}

// Until a protocol overrides this, single takes through SetOutputXPT answer "not supported" as
// well.
LxStatus CRtrProtocolExBase::SetOutputXPTs(std::span<const LxShareRtrXPT>, std::span<LxStatus>) {
  return sLxFeatureNotSupported;
}

bool CRtrProtocolExBase::SupportsSetOutputChop() { return true; }
bool CRtrProtocolExBase::SupportsSetOutputLock() { return false; }
bool CRtrProtocolExBase::SupportsSetOutputProtect() { return false; }

LxLockProtRel LprStateFromRouterCode(std::int32_t code) {
  switch (code) {
    case 1:
      return lprLxLock;
    case 2:
      return lprLxProtect;
    default:
      // An unknown code is no error: 0 and 7 both read as released.
      return lprLxRelease;
  }
}
