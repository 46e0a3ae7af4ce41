// What the router is asked: output status (new and old form), the status block with lock and
// protect data, the change list and the level layout.
#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "Utilities/Log/LogCaught.h"

namespace {

using lx::lxeprtr::ChangeRecord;
using lx::lxeprtr::XptStatus;

constexpr std::int32_t kErrorNotActive = 20;
constexpr std::int32_t kErrorNoChangeResource = 35;
constexpr std::int32_t kErrorUnknownCommand = 10;
constexpr std::int32_t kErrorInvalidLevel = 5;

bool IsNotSupported(std::int32_t errorId) {
  return errorId == static_cast<std::int32_t>(lx::lxeprtr::kCodeCommandNotSupported) ||
         errorId == kErrorUnknownCommand;
}

}  // namespace

bool RtrProtocolLxep::ReadXpts(std::int32_t level, std::int32_t start, std::size_t count,
                               std::vector<XptStatus>& xpts, std::vector<std::uint32_t>& old,
                               CEnetConnLxepStatus& status) {
  const auto lvl = static_cast<std::uint32_t>(level);
  const auto first = static_cast<std::uint32_t>(start);
  const auto n = static_cast<std::uint32_t>(count);
  if (m_oldStatusForm) {
    LogAt(llmLxVerboseDebug, "Called (" + m_className + ") CEnetConnLxep::GetXPTStatusOld on socket.");
    return m_conn.GetXPTStatusOld(lvl, first, n, old, status, m_timeoutMs);
  }
  LogAt(llmLxVerboseDebug, "Called (" + m_className + ") CEnetConnLxep::GetXPTStatus on socket.");
  if (m_conn.GetXPTStatus(lvl, first, n, xpts, status, m_timeoutMs)) return true;
  if (IsNotSupported(status.m_errorId)) {
    LogAt(llmLxVerboseDebug, "Calling (" + m_className + ") CEnetConnLxep::GetXPTStatusOld on socket."
                             " Failure of GetXPTStatus due to command not supported.");
    status = CEnetConnLxepStatus();
    if (m_conn.GetXPTStatusOld(lvl, first, n, old, status, m_timeoutMs)) {
      m_oldStatusForm = true;
      return true;
    }
    LogAt(llmLxErrors, "Failed in call to (" + m_className + ") CEnetConnLxep::GetXPTStatusOld on socket.");
  } else if (status.m_errorId != kErrorNotActive) {
    LogAt(llmLxErrors, "Called (" + m_className + ") CEnetConnLxep::GetXPTStatus on socket."
                       " Did not try to call GetXptStatusOld since  CEnetConnLxep Status= " +
                           std::to_string(status.m_errorId) +
                           " XptStatusOld flag= " + (m_oldStatusForm ? "1" : "0"));
  }
  return false;
}

LxStatus RtrProtocolLxep::GetOutputXPTs(std::int32_t level, std::int32_t startOutput,
                                        std::span<LxOutputXPT> xpts) {
  LogAt(llmLxVerboseDebug, "Entering " + m_className + "::GetOutputXPTs");
  LogAt(llmLxDebug, "Dsts requested in " + m_className + "::GetOutputXPTs= " +
                        std::to_string(xpts.size()) + " Level = " + std::to_string(level) +
                        " Start Dst = " + std::to_string(startOutput) +
                        " XPTStatusOld flag = " + (m_oldStatusForm ? "1" : "0"));
  std::vector<XptStatus> read;
  std::vector<std::uint32_t> old;
  CEnetConnLxepStatus status;
  bool ok = false;
  bool usedOld = false;
  try {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      PauseBeforeAttempt(attempt);
      status = CEnetConnLxepStatus();
      if (!IsActive()) {
        LogAt(llmLxVerboseDebug, "No active connection in " + m_className +
                                     "::GetOutputXPTs. Attempt Number: " + std::to_string(attempt));
        status.m_status = lx::lxep::kStatusNoSocket;
      } else {
        LogAt(llmLxVerboseDebug, "Connection is active,  attempting to get XPT status on socket."
                                 " Attempt Number: " + std::to_string(attempt));
        ok = ReadXpts(level, startOutput, xpts.size(), read, old, status);
        usedOld = m_oldStatusForm;
      }
      if (ok || !RetryAfter(status, attempt + 1)) break;
    }
  } catch (...) {
    CountCommLinkError();
    LogAt(llmLxErrors, lx::CaughtExceptionLine(m_className + "::GetOutputXPTs"));
    return sLxRouterOffline;
  }
  LxStatus result = sLxSuccess;
  if (ok) {
    for (std::size_t i = 0; i < xpts.size(); ++i) {
      if (usedOld) {
        xpts[i] = {static_cast<std::int32_t>(old[i]), sLxSuccess};
      } else {
        xpts[i] = {static_cast<std::int32_t>(read[i].input),
                   MapStatus(level, static_cast<std::int32_t>(read[i].status))};
      }
    }
  } else if (status.m_errorId == kErrorNotActive) {
    result = sLxNotActive;
  } else {
    result = MapStatus(level, status.m_status);
    if (result != sLxNotActive) {
      LogFailure("GetOutputXPTs failure (" + m_className + "::GetOutputXPTs).", result, status);
    }
  }
  LogAt(llmLxVerboseDebug, "Exiting " + m_className + "::GetOutputXPTs");
  return result;
}

LxStatus RtrProtocolLxep::ReadStatusBlock(std::int32_t level, std::int32_t startOutput,
                                          std::int32_t count,
                                          std::vector<RtrStatusBlockEntry>& block) {
  const std::string what = ", Dsts requested = " + std::to_string(count) + ", Level = " +
                           std::to_string(level) + ", Start Dst = " + std::to_string(startOutput) +
                           ",";
  std::vector<lx::lxeprtr::StatusBlockEntry> entries;
  CEnetConnLxepStatus status;
  try {
    bool ok = false;
    for (int attempt = 0; attempt < (IsTcpMode() ? 1 : 1 + kAttempts) && !ok; ++attempt) {
      status = CEnetConnLxepStatus();
      ok = count >= 0 &&
           m_conn.GetXPTsAndLPRs(static_cast<std::uint32_t>(level),
                                 static_cast<std::uint32_t>(startOutput),
                                 static_cast<std::uint32_t>(count), entries, status, m_timeoutMs);
    }
    if (!ok) {
      const LxStatus result = MapStatus(level, status.m_status);
      LogFailure("GetOutputXPTsAndLPRs failed. Status returned = " + what, result, status);
      return result;
    }
  } catch (...) {
    CountCommLinkError();
    LogAt(llmLxErrors, lx::CaughtExceptionLine(m_className + "::GetOutputXPTsAndLPRs") + what);
    return sLxRouterOffline;
  }
  block.clear();
  for (const auto& e : entries) {
    const bool bypassedIsGood = static_cast<std::int32_t>(e.status) == 41 &&
                                MapStatus(level, 41) == sLxSuccess;
    block.push_back({bypassedIsGood ? 0 : static_cast<std::int32_t>(e.status),
                     static_cast<std::int32_t>(e.input), static_cast<std::int32_t>(e.lockCode),
                     static_cast<std::int32_t>(e.userId)});
  }
  LogAt(llmLxDebug, "GetOutputXPTsAndLPRs succeeded." + what);
  return sLxSuccess;
}

LxStatus RtrProtocolLxep::GetXPTAndLPRChanges(std::int32_t level,
                                              std::vector<RtrChangeRecord>& changes) {
  CEnetConnLxepStatus status;
  std::vector<ChangeRecord> records;
  changes.clear();
  if (!m_conn.GetXPTAndLPRChanges(static_cast<std::uint32_t>(level), records, status,
                                  m_timeoutMs)) {
    if (status.m_errorId == static_cast<std::int32_t>(lx::lxeprtr::kCodeCommandNotSupported) ||
        (status.m_status == lx::lxep::kStatusErrorReply && status.m_errorId == kErrorInvalidLevel)) {
      return sLxFeatureNotSupported;
    }
    if (status.m_errorId == kErrorNoChangeResource) {
      LogAt(llmLxVerboseDebug, "No Get Changes Resource available on router. ");
      return sLxSuccess;
    }
    return MapStatus(level, status.m_status);
  }
  for (const ChangeRecord& c : records) {
    const bool bypassedIsGood = c.status == 41 && MapStatus(level, 41) == sLxSuccess;
    changes.push_back({bypassedIsGood ? 0 : static_cast<std::int32_t>(c.status),
                       static_cast<std::int32_t>(c.output), static_cast<std::int32_t>(c.input),
                       static_cast<std::int32_t>(c.lockCode), static_cast<std::int32_t>(c.userId)});
  }
  return sLxSuccess;
}

LxStatus RtrProtocolLxep::GetPhysLvlInfoFromRtr(std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  LogAt(llmLxVerboseDebug, "Entering " + m_className + "::GetPhysLvlInfoFromRtr");
  LxStatus result = sLxSuccess;
  try {
    if (!IsActive()) OpenCommChannel(false);
    std::vector<lx::lxeprtr::PartitionEntry> partition;
    CEnetConnLxepStatus status;
    if (!m_conn.GetRtrPartitionInfo(partition, status, m_timeoutMs)) {
      result = MapStatus(0, status.m_status);
      LogFailure("GetRtrPartitionInfo failed.", result, status);
    } else if (partition.empty()) {
      result = sLxNotInitialized;
    } else {
      LogAt(llmLxDebug, "GetRtrPartitionInfo succeeded  Number of Levels = " +
                            std::to_string(partition.size()) +
                            " Req.Level Number = " + std::to_string(level));
      m_signalTypes.clear();
      result = sLxInvalidLevel;
      for (const auto& e : partition) {
        const auto number = static_cast<std::int32_t>(e.level);
        m_signalTypes[number] = static_cast<std::int32_t>(e.signalType);
        if (number != level) {
          LogAt(llmLxVerboseDebug, " Returned level = " + std::to_string(number));
          continue;
        }
        // The range moves to the controller's numbering unless it is given backwards.
        const auto move = [](std::uint32_t first, std::uint32_t last, std::uint32_t ctrlr,
                             std::int32_t& start, std::int32_t& end) {
          start = static_cast<std::int32_t>(last < first ? first : ctrlr);
          end = static_cast<std::int32_t>(last < first ? last : last + (ctrlr - first));
        };
        info.lSignalType = static_cast<std::int32_t>(e.signalType);
        move(e.firstInput, e.lastInput, e.ctrlrFirstInput, info.lInputStart, info.lInputEnd);
        move(e.firstOutput, e.lastOutput, e.ctrlrFirstOutput, info.lOutputStart, info.lOutputEnd);
        LogAt(llmLxDebug, "Partition information for level #: " + std::to_string(number) +
                              " StartInput: " + std::to_string(e.firstInput) +
                              " EndInput: " + std::to_string(e.lastInput) +
                              " StartOutput: " + std::to_string(e.firstOutput) +
                              " EndOutput: " + std::to_string(e.lastOutput) +
                              " CtrlrInputStart: " + std::to_string(e.ctrlrFirstInput) +
                              " CtrlrOutputStart: " + std::to_string(e.ctrlrFirstOutput));
        result = sLxSuccess;
        break;
      }
      if (result == sLxSuccess) {
        info.lRtrType = 0;
        info.lCntrlCardType = 0;
        LxOutputXPT probe{};
        result = GetOutputXPTs(level, info.lOutputStart, {&probe, 1});
        std::vector<std::uint32_t> values;
        CEnetConnLxepStatus query;
        if (result != sLxNotActive && m_conn.QueryValues(0, values, query, m_timeoutMs) &&
            values.size() >= 2) {
          info.lRtrType = static_cast<std::int32_t>(values[0]);
          info.lCntrlCardType = static_cast<std::int32_t>(values[1]);
        }
      }
    }
  } catch (...) {
    LogAt(llmLxErrors, lx::CaughtExceptionLine(m_className + "::GetPhysLvlInfoFromRtr"));
    result = sLxRouterOffline;
  }
  LogAt(llmLxVerboseDebug, "Exiting " + m_className + "::GetPhysLvlInfoFromRtr");
  return result;
}
