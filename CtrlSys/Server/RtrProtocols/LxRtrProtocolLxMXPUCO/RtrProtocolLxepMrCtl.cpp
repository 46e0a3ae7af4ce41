/*
 * Runs the master-control protocol over one TCP link: it opens and closes the channel, polls the
 * switcher status and reports the level's ranges. A poll in GetOutputXPTs first collects the raw
 * blocks in member lists through QueryBlocks, then BuildTable lays them out in the caller's table
 * and sends one further lookup query. Every query outcome passes through MapStatus, which does the
 * logging and the error counting. Queries need both m_active, set by a successful OpenCommChannel,
 * and an open link. Routing changes and the other unsupported calls are turned down by
 * NotSupported.
 */
#include "LxRtrProtocolLxMXPUCO/RtrProtocolLxepMrCtl.h"

#include <algorithm>

#include "LxRtrProtocolLxMXPUCO/MrCtlStatusMap.h"
#include "LxRtrProtocolLxMXPUCO/MrCtlSwitcherStatus.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Log/LogCaught.h"

using namespace lx::mrctl;

namespace {

constexpr std::int32_t kAttemptLogInterval = 20;

}  // namespace

// The string is stored first, and a failure there leaves the address and timeout as they were. The
// timeout is parsed into a local that starts from the current value, so m_timeoutMs only ever
// receives a value raised to at least kMinTimeoutMs. That happens even when parsing fails, which
// is reported last as sLxInvalidArgument.
LxStatus RtrProtocolLxepMrCtl::Initialize(std::int32_t, const std::string& initString) {
  try {
    const LxStatus stored = SetInitString(initString);
    if (stored != sLxSuccess) return stored;
    std::uint32_t timeout = m_timeoutMs;
    const bool parsed = CEnetConnLxep::ParseInitString(initString, m_address, timeout);
    if (timeout < kMinTimeoutMs) {
      Log().Log(llmLxErrors, "Time out input error (RtrProtocolLxepMrCtlMrCtl::Initialize): Configured value = " +
                                 std::to_string(timeout) + ",  resetting to default of 500 msec.");
      timeout = kMinTimeoutMs;
    }
    m_timeoutMs = timeout;
    return parsed ? sLxSuccess : sLxInvalidArgument;
  } catch (...) {
    return sLxUnknownSWError;
  }
}

std::string RtrProtocolLxepMrCtl::AddressText() const {
  // The address is kept in network order, as OpenTo takes it, and must be turned to host order
  // before formatting.
  return lx::FormatDottedIPv4(lx::NetworkToHostOrder(m_address));
}

std::string RtrProtocolLxepMrCtl::LinkStates(const char* socketLabel, const char* activeLabel) const {
  return std::string(socketLabel) + (m_socketOpen ? "1" : "0") + "  " + activeLabel + (m_active ? "1" : "0");
}

bool RtrProtocolLxepMrCtl::IsCommChannelAvailable() {
  try {
    const bool verbose = Log().IsLevelEnabled(llmLxVerboseDebug);
    const char* socketLabel = "Primary Socket Exists: ";
    const char* activeLabel = "Primary Active State: ";
    if (verbose) Log().Log(llmLxVerboseDebug, "Entering IsCommChannelAvailable().\t" + LinkStates(socketLabel, activeLabel));
    // Asked without the plug-in's lock, beside a reconnect: it only reads, or a reconnect could
    // be marked inactive on an open socket for good. Without an address there is no router.
    const bool available = m_address != CEnetConnection::kNoAddress && m_socketOpen;
    if (verbose) Log().Log(llmLxVerboseDebug, "Exiting IsCommChannelAvailable().\t" + LinkStates(socketLabel, activeLabel));
    return available;
  } catch (...) {
    Log().Log(llmLxErrors, lx::CaughtExceptionLine("IsCommChannelAvailable()"));
    return false;
  }
}

// Counts one failed attempt and marks the channel inactive whether or not anything is logged. An
// empty lastError stands for an open that returned false; socket exceptions pass their text.
void RtrProtocolLxepMrCtl::LogOpenFailure(bool logOpenErrors, const std::string& lastError) {
  CountCommLinkError();
  ++m_attempts;
  m_active = false;
  if (logOpenErrors) {
    if (lastError.empty()) {
      Log().Log(llmLxSystemEvents, "Failed to open a TCP connection on IP= " + AddressText());
    } else {
      Log().Log(llmLxErrors, "Failed to open the primary Socket(OpenCommChannel): " + lastError +
                                 "IP address= " + AddressText());
    }
  } else if (m_attempts % kAttemptLogInterval == 0) {
    // With open errors silenced, a line appears only at attempts 20, 40, 60 and so on, so a router
    // that stays away does not flood the log. A successful open sets the count back to 0.
    std::string line = "There have been " + std::to_string(m_attempts) + " connection attempts.";
    if (!lastError.empty()) line += " Primary IP= " + AddressText() + " Last error:" + lastError;
    Log().Log(llmLxDebug, line);
  }
}

// Opens the link only when there is an address and no open socket; otherwise it changes nothing
// and the result simply reflects m_active. No exception from the open attempt leaves this method:
// each one becomes an inactive channel and sLxRouterOffline.
LxStatus RtrProtocolLxepMrCtl::OpenCommChannel(bool logOpenErrors) {
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolLxepMrCtl::OpenCommChannel() Primary IP= " + AddressText() +
                                   "  " + LinkStates("Socket Exists: ", "Active State: "));
  if (m_address != CEnetConnection::kNoAddress && !m_link.IsOpen()) {
    try {
      CEnetConnectionStatus status;
      if (!m_link.OpenTo(m_address, status)) {
        LogOpenFailure(logOpenErrors, "");
      } else if (!m_link.IsOpen()) {
        // The open reported success but the socket is already gone. This counts as a link error
        // but not as a failed attempt, so m_attempts stays as it is.
        CountCommLinkError();
        Log().Log(llmLxErrors,
                  "Attempted to open a TCP connection on IP= " + AddressText() + " but socket no longer exists");
        m_active = false;
      } else {
        m_active = true;
        m_attempts = 0;
        Log().Log(llmLxSystemEvents, "Opened a TCP connection on IP= " + AddressText());
      }
    } catch (const CSocketException& e) {
      LogOpenFailure(logOpenErrors, e.GetText());
    } catch (...) {
      CountCommLinkError();
      m_active = false;
      Log().Log(llmLxErrors, lx::CaughtExceptionLine("OpenCommChannel()"));
    }
    // Reached after success and failure alike, since the handlers above do not return;
    // IsCommChannelAvailable answers from the noted state and not from the link.
    NoteSocketState();
  }
  Log().Log(llmLxVerboseDebug,
            "Exiting OpenCommChannel().\t" + LinkStates("Primary Socket Exists: ", "Primary Active State: "));
  return m_active ? sLxSuccess : sLxRouterOffline;
}

LxStatus RtrProtocolLxepMrCtl::CloseCommChannel() {
  Log().Log(llmLxVerboseDebug,
            "Entering CloseCommChannel().\t" + LinkStates("Primary Socket Exists: ", "Primary Active State: "));
  if (m_link.IsOpen()) m_link.CloseTcp();
  // Cleared even if the socket was closed already, so closing twice is harmless and later queries
  // stay off the link until a new open succeeds.
  m_active = false;
  NoteSocketState();
  Log().Log(llmLxVerboseDebug,
            "Exiting CloseCommChannel().\t" + LinkStates("Primary Socket Exists: ", "Primary Active State: "));
  return sLxSuccess;
}

// The one place where a query outcome is logged and counted, so it must run exactly once per query
// or the error count would be wrong. The refused flag is written on every call, success included,
// and so never keeps the value of an earlier query.
LxStatus RtrProtocolLxepMrCtl::MapStatus(const MrCtlQueryResult& result, bool* refused) {
  const StatusMapping mapping = MapLinkStatus(result.status);
  switch (mapping.line) {
    case StatusLine::kCounted:
      CountCommLinkError();
      Log().Log(llmLxErrors, mapping.text);
      break;
    case StatusLine::kErrorOnly: Log().Log(llmLxErrors, mapping.text); break;
    case StatusLine::kLogged: Log().Log(llmLxTransactions, mapping.text); break;
    case StatusLine::kNone: break;
  }
  if (refused != nullptr) *refused = result.refusedByProcessor;
  return mapping.result;
}

// Probes the router by asking for the main block and throwing the items away; only the mapped
// status matters. Unlike QueryBlock it does not look at m_active first, and any exception counts
// as an unknown failure.
LxStatus RtrProtocolLxepMrCtl::PerformDetectRouter() {
  Log().Log(llmLxVerboseDebug, "Entering PerformDetectRouter().\t");
  MrCtlQueryResult result;
  try {
    MrCtlItemList list;
    result = m_link.QueryStatusBlock(kBlockMain, list, m_timeoutMs);
  } catch (...) {
    result = {lx::lxep::kStatusUnknown, false};
  }
  NoteSocketState();
  const LxStatus status = MapStatus(result, nullptr);
  Log().Log(llmLxVerboseDebug, "Exiting PerformDetectRouter(), Status= " + std::to_string(status));
  return status;
}

LxStatus RtrProtocolLxepMrCtl::QueryBlock(std::uint32_t blockId, MrCtlItemList& list, bool* refused) {
  // This start value stands when there is no active, open link, so the missing link is still
  // mapped like a failed query. Its refused flag is false, as it is after a socket exception,
  // which keeps QueryBlocks from taking a lost link for a basic processor.
  MrCtlQueryResult result{lx::lxep::kStatusUnknown, false};
  if (m_active && m_link.IsOpen()) {
    try {
      result = m_link.QueryStatusBlock(blockId, list, m_timeoutMs);
    } catch (const CSocketException& e) {
      Log().Log(llmLxErrors, "Primary socket communication failed (RtrProtocolLxepMrCtl::GetOutputXPTs): " + e.GetText());
      result = {lx::lxep::kStatusTransmitFailure, false};
    }
  }
  NoteSocketState();
  return MapStatus(result, refused);
}

// Works as QueryBlock does, but with the fixed kItemQueryTimeoutMs in place of the configured
// timeout and without passing on a refusal.
LxStatus RtrProtocolLxepMrCtl::QueryItemsBlock(std::uint32_t blockId,
                                               std::span<const CEnetConnLxepMrCtl::ItemPair> items,
                                               MrCtlItemList& list) {
  MrCtlQueryResult result{lx::lxep::kStatusUnknown, false};
  if (m_active && m_link.IsOpen()) {
    try {
      result = m_link.QueryItems(blockId, items, list, kItemQueryTimeoutMs);
    } catch (const CSocketException& e) {
      Log().Log(llmLxErrors, "Primary socket communication failed (RtrProtocolLxepMrCtl::GetOutputXPTs): " + e.GetText());
      result = {lx::lxep::kStatusTransmitFailure, false};
    }
  }
  NoteSocketState();
  return MapStatus(result, nullptr);
}

LxStatus RtrProtocolLxepMrCtl::QueryBlocks(std::int32_t count) {
  // Emptied before each poll, so that a block not asked for this time cannot bring values of an
  // earlier poll into the table.
  for (MrCtlItemList* list : {&m_routing, &m_main, &m_second, &m_extendedBlock, &m_previewA, &m_previewB}) {
    list->clear();
  }
  // The routing block is every model's: a refusal of it is a failure like any other.
  LxStatus status = QueryBlock(kBlockRouting, m_routing);
  if (status != sLxSuccess) return status;
  const bool full = count == kFullOutputs;
  bool refused = false;
  // The chain stops at the first failure, and each query overwrites the flag, so status and
  // refused both describe the last block asked for. For a request that is not full, nothing more
  // is sent and the routing block's success is returned.
  if (full) status = QueryBlock(kBlockMain, m_main, &refused);
  if (full && status == sLxSuccess) status = QueryBlock(kBlockSecond, m_second, &refused);
  if (full && status == sLxSuccess && m_extended) status = QueryBlock(kBlockExtended, m_extendedBlock, &refused);
  if (status != sLxSuccess) {
    // Only a processor that answers that it has no such block is a basic one; a link that
    // failed or timed out tells nothing of the model.
    if (status != sLxRouterOffline || !refused) return status;
    // The poll still succeeds here, so the caller goes on to build a table from the blocks that
    // did arrive.
    ClearModel();
    return sLxSuccess;
  }
  if (full && m_want1009) {
    status = QueryBlock(kBlockPreviewA, m_previewA);
    if (status != sLxSuccess) return status;
  }
  if (full && m_want100A) status = QueryBlock(kBlockPreviewB, m_previewB);
  return status;
}

// Each step writes over the one before, so the order decides which value stays: routing first,
// then the bus blocks, then the previews, whose item 0x9100 replaces routing's entries 8 and 10.
// The lookup comes last because its keys are the inputs written by the earlier steps.
LxStatus RtrProtocolLxepMrCtl::BuildTable(std::span<LxOutputXPT> xpts) {
  // Entries that no block reaches report input 0 with sLxSuccess.
  std::fill(xpts.begin(), xpts.end(), LxOutputXPT{0, sLxSuccess});
  ApplyRoutingBlock(m_routing, xpts);
  if (xpts.size() != static_cast<std::size_t>(kFullOutputs)) return sLxSuccess;
  ApplyBusBlock(0, m_main, xpts);
  ApplyBusBlock(1, m_second, xpts);
  if (m_extended) ApplyBusBlock(2, m_extendedBlock, xpts);
  if (m_want1009) ApplyPreviewBlock(kBlockPreviewA, m_previewA, xpts);
  if (m_extended) ApplyPreviewBlock(kBlockPreviewB, m_previewB, xpts);
  // At most 12 pairs, from entries 110 to 121, so the query stays far below kMaxItemPairs.
  const auto pairs = LookupPairs(xpts);
  MrCtlItemList lookup;
  const LxStatus status = QueryItemsBlock(kBlockLookup, pairs, lookup);
  // A failed query leaves the lookup list empty, so this writes nothing. The table then holds the
  // block values while the returned status tells of the failure.
  ApplyLookupReply(lookup, xpts);
  return status;
}

// Serves only whole-level requests, from output 1 and of one of the two known sizes. When the
// channel is inactive or a block query fails, the caller's entries are left untouched and only the
// returned status tells of it.
LxStatus RtrProtocolLxepMrCtl::GetOutputXPTs(std::int32_t level, std::int32_t startOutput,
                                             std::span<LxOutputXPT> xpts) {
  const auto count = static_cast<std::int32_t>(xpts.size());
  Log().Log(llmLxVerboseDebug, "Entering RtrProtocolLxepMrCtl::GetOutputXPTs");
  Log().Log(llmLxDebug, "Dsts requested in RtrProtocolLxepMrCtl::GetOutputXPTs= " + std::to_string(count) +
                            " Level = " + std::to_string(level) + " Start Dst = " + std::to_string(startOutput));
  LxStatus result = sLxSuccess;
  if (level != kLevel || startOutput != 1 || (count != kFullOutputs && count != kBasicOutputs)) {
    Log().Log(llmLxErrors,
              "Invalid request to RtrProtocolLxepMrCtl::GetOutputXPTs(), check level (1), starting dest (1) or "
              "level size (128).");
    // A bad request is reported in the entries, each marked sLxInvalidArgument; the call itself
    // still returns sLxSuccess.
    std::fill(xpts.begin(), xpts.end(), LxOutputXPT{0, sLxInvalidArgument});
  } else if (!m_active) {
    Log().Log(llmLxVerboseDebug, "No active connection in RtrProtocolLxepMrCtl::GetOutputXPTs.");
    result = sLxRouterOffline;
  } else {
    Log().Log(llmLxVerboseDebug, "Connection is active,  attempting to get switcher status on socket.");
    result = QueryBlocks(count);
    if (result == sLxSuccess) result = BuildTable(xpts);
  }
  Log().Log(llmLxVerboseDebug, "Exiting RtrProtocolLxepMrCtl::GetOutputXPTs");
  return result;
}

LxStatus RtrProtocolLxepMrCtl::StartCommLog(const std::string& fileName) {
  return m_link.OpenLog(fileName) ? sLxSuccess : sLxFailedFileIO;
}

LxStatus RtrProtocolLxepMrCtl::StopCommLog() {
  m_link.CloseLog();
  return sLxSuccess;
}

LxStatus RtrProtocolLxepMrCtl::NotSupported(const char* method) {
  Log().Log(llmLxErrors, std::string("Invalid Entry into RtrProtocolLxepMrCtl::") + method);
  return sLxFeatureNotSupported;
}

LxStatus RtrProtocolLxepMrCtl::GetOutputXPTsAndLPRs(std::int32_t, std::int32_t, std::span<LxOutputXPTAndLPR>) {
  return NotSupported("GetOutputXPTsAndLPRs");
}

LxStatus RtrProtocolLxepMrCtl::SetOutputChop(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                             std::int32_t) {
  return NotSupported("SetOutputChop");
}

LxStatus RtrProtocolLxepMrCtl::SetOutputLPRs(std::span<const LxShareRtrSetLPR>, std::span<LxStatus> statuses) {
  // The refusal is written to each status as well as returned, so a caller that reads only the
  // statuses sees it too.
  std::fill(statuses.begin(), statuses.end(), sLxFeatureNotSupported);
  return NotSupported("SetOutputLPRs");
}

LxStatus RtrProtocolLxepMrCtl::SetOutputXPTs(std::span<const LxShareRtrXPT>, std::span<LxStatus> statuses) {
  std::fill(statuses.begin(), statuses.end(), sLxFeatureNotSupported);
  return NotSupported("SetOutputXPTs");
}

LxStatus RtrProtocolLxepMrCtl::SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t, const MCTakeRecord&,
                                                        std::vector<LxOutputXPT>&) {
  return NotSupported("SetMCXPTAndReturnChanges");
}

// Answers from m_extended without asking the router, so the ranges can change when the model does.
// An extended model starts its inputs at 0 and has kFullOutputs outputs; any other starts at 1 and
// has kBasicOutputs. For another level, info is not touched.
LxStatus RtrProtocolLxepMrCtl::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  if (level != kLevel) return sLxFailed;
  info = LxPhysLvlInfoFromRtr{};
  info.lInputStart = m_extended ? 0 : 1;
  info.lInputEnd = kFullOutputs;
  info.lOutputStart = 1;
  info.lOutputEnd = m_extended ? kFullOutputs : kBasicOutputs;
  return sLxSuccess;
}
