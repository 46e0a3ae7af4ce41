// What changes the router: takes, lock/protect records, chops and machine-control takes, and
// how the result of a batch becomes one status per entry.
#include <algorithm>
#include <optional>

#include "LxepRtrProtocol/RtrProtocolLxep.h"
#include "Utilities/Core/LxStatusName.h"
#include "Utilities/EECP/EECPStatus.h"
#include "Utilities/Log/LogCaught.h"

LxStatus RtrProtocolLxep::EntryStatus(std::uint32_t code) { return EECPStatusToLxStatus(code); }

void RtrProtocolLxep::LogPartialSuccess(const std::string& operation,
                                        std::span<const LxStatus> statuses) {
  const auto failed = std::count_if(statuses.begin(), statuses.end(),
                                    [](LxStatus s) { return s != sLxSuccess; });
  const auto invalidSources = std::count(statuses.begin(), statuses.end(), sLxInvalidSrc);
  std::string line = operation + " partial success: " +
                     std::to_string(static_cast<long>(statuses.size()) - failed) + " succeeded. " +
                     std::to_string(failed) + " failed. ";
  if (invalidSources > 0) {
    line += std::to_string(invalidSources) + " invalid src" + (invalidSources == 1 ? "." : "s.");
  }
  LogAt(llmLxErrors, line);
}

LxStatus RtrProtocolLxep::EvaluateSetResult(const BatchOutcome& outcome, std::size_t count,
                                            const std::string& operation,
                                            std::span<LxStatus> statuses) {
  const std::string failedText = operation + " failed. Count = " + std::to_string(count);
  const bool complete = outcome.sent && outcome.results.size() == count;
  if (complete && !outcome.exception) {
    const LxStatus overall = outcome.overall == 0 || outcome.overall == lx::lxeprtr::kSomeTakeFailed
                                 ? sLxSuccess
                                 : EECPStatusToLxStatus(outcome.overall);
    if (overall != sLxSuccess && overall != sLxPartialSuccess) {
      LogFailure(failedText, overall, outcome.status);
      return overall;
    }
    for (std::size_t i = 0; i < count; ++i) statuses[i] = EntryStatus(outcome.results[i]);
    if (std::all_of(statuses.begin(), statuses.end(), [](LxStatus s) { return s == sLxSuccess; })) {
      if (Log().GetLogMode() >= llmLxTransactions) {
        Log().Log(llmLxSystemEvents, operation + " succeeded. Count = " + std::to_string(count));
      }
      return sLxSuccess;
    }
    if (std::none_of(statuses.begin(), statuses.end(), [](LxStatus s) { return s == sLxSuccess; })) {
      // Nothing was made: the entries' own status when they share one, else a failure.
      const bool shared = std::all_of(statuses.begin(), statuses.end(), [&](LxStatus s) { return s == statuses[0]; });
      const LxStatus failure = shared && count > 0 ? statuses[0] : sLxFailed;
      LogFailure(failedText, failure, outcome.status);
      return failure;
    }
    LogPartialSuccess(operation, statuses);
    return sLxPartialSuccess;
  }
  LxStatus failure = sLxFailed;  // the router answered fewer entries than were asked
  if (outcome.exception) {
    CountCommLinkError();
    LogAt(llmLxErrors, *outcome.exception);
    failure = sLxRouterOffline;
  } else if (!outcome.sent) {
    failure = MapRequestStatus(0, outcome.status);
  }
  // Entries the router answered keep their own status; those never sent were not made, and those
  // the router refused as a whole with an error reply carry its reason.
  const LxStatus unanswered = outcome.status.m_status == lx::lxep::kStatusErrorReply ? failure : sLxFailed;
  bool someMade = false;
  for (std::size_t i = 0; i < count; ++i) {
    statuses[i] = i < outcome.results.size() ? EntryStatus(outcome.results[i]) : unanswered;
    someMade = someMade || statuses[i] == sLxSuccess;
  }
  if (someMade) {
    LogPartialSuccess(operation, statuses);
    return sLxPartialSuccess;
  }
  LogFailure(failedText, failure, outcome.status);
  return failure;
}

RtrProtocolLxep::BatchOutcome RtrProtocolLxep::SendTakes(std::span<const LxShareRtrXPT> takes) {
  const std::string method = ClassName() + "::SetOutputXPTs";
  std::vector<lx::lxeprtr::TakeRecord> records;
  records.reserve(takes.size());
  for (const auto& t : takes) records.push_back({t.ulLvl, t.ulLprID, t.ulInput, t.ulOutput});
  BatchOutcome outcome;
  try {
    outcome.sent = SendWithAttempts(
        method, "Calling " + ClassName() + "::PerformTake() on primary socket", outcome.status,
        [&](CEnetConnLxepStatus& status) {
          outcome.results.clear();
          outcome.overall = 0;
          return Connection().PerformTake(records, outcome.results, outcome.overall, status,
                                          TimeoutMs());
        });
  } catch (...) {
    outcome.exception = lx::CaughtExceptionLine(method);
  }
  return outcome;
}

LxStatus RtrProtocolLxep::SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                                        std::span<LxStatus> statuses) {
  LogAt(llmLxVerboseDebug, "Entering " + m_className + "::SetOutputXPTs().");
  const BatchOutcome outcome = SendTakes(takes);
  const LxStatus result = EvaluateSetResult(outcome, takes.size(), "SetOutputXPTs", statuses);
  LogAt(llmLxVerboseDebug, "Exiting " + m_className + "::SetOutputXPTs().");
  return result;
}

LxStatus RtrProtocolLxep::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records,
                                        std::span<LxStatus> statuses) {
  std::fill(statuses.begin(), statuses.end(), sLxFailed);
  std::vector<lx::lxeprtr::LprRecord> wire;
  wire.reserve(records.size());
  for (const auto& r : records) wire.push_back({r.ulLvl, r.ulPortNum, r.oLPR.ulState, r.oLPR.ulID});
  BatchOutcome outcome;
  try {
    for (int attempt = 0; attempt < (m_tcpMode ? 1 : 1 + kAttempts); ++attempt) {
      outcome = BatchOutcome();
      outcome.sent = m_conn.SetLPRs(wire, outcome.overall, outcome.results, outcome.status,
                                    m_timeoutMs);
      if (outcome.sent) break;
    }
  } catch (...) {
    outcome.exception = lx::CaughtExceptionLine(m_className + "::SetOutputLPRs");
  }
  return EvaluateSetResult(outcome, records.size(), "SetOutputLPRs", statuses);
}

LxStatus RtrProtocolLxep::SetOutputChop(std::int32_t userID, std::int32_t level,
                                        std::int32_t input1, std::int32_t input2,
                                        std::int32_t output, std::int32_t chopInterval) {
  const std::string method = m_className + "::SetOutputChop";
  LogAt(llmLxVerboseDebug, "Entering " + method);
  CEnetConnLxepStatus status;
  bool done = false;
  try {
    done = SendWithAttempts(
        method,
        "Calling (" + m_className + ") CEnetConnLxep::PerformChop() on primary socket", status,
        [&](CEnetConnLxepStatus& attemptStatus) {
          return m_conn.PerformChop(
              static_cast<std::uint32_t>(userID), static_cast<std::uint32_t>(level),
              static_cast<std::uint32_t>(input1), static_cast<std::uint32_t>(input2),
              static_cast<std::uint32_t>(output), static_cast<std::uint32_t>(chopInterval),
              attemptStatus, m_timeoutMs);
        });
  } catch (...) {
    LogAt(llmLxErrors, lx::CaughtExceptionLine(method));
    return sLxRouterOffline;
  }
  const LxStatus result = MapRequestStatus(level, status);
  if (!done) LogFailure("Chop failure (" + method + ").", result, status);
  LogAt(llmLxVerboseDebug, "Exiting " + method + "().");
  return result;
}

LxStatus RtrProtocolLxep::SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t userID,
                                                   std::int32_t level, const MCTakeRecord& take,
                                                   std::vector<LxOutputXPT>& changed) {
  const std::string method = m_className + "::SetMCXPTAndReturnChanges";
  LogAt(llmLxVerboseDebug, "Entering " + method);
  LogAt(llmLxTransactions, "Level = " + std::to_string(level) + " User ID = " +
                               std::to_string(userID) + " Master = " + std::to_string(take.firstPort) +
                               " Slave = " + std::to_string(take.secondPort) +
                               " Broadcast = " + std::to_string(take.broadcast));
  CEnetConnLxepStatus status;
  std::vector<lx::lxeprtr::ChangedPort> ports;
  bool done = false;
  std::optional<std::string> exception;  // the caught exception's line
  try {
    const lx::lxeprtr::McTakeRecord record{
        static_cast<std::uint32_t>(userID), static_cast<std::uint32_t>(take.firstPort),
        static_cast<std::uint32_t>(take.secondPort), static_cast<std::uint32_t>(take.broadcast)};
    done = SendWithAttempts(
        method,
        "Calling (" + m_className + ") CEnetConnLxep::PerformMCSingleTake() on primary socket",
        status,
        [&](CEnetConnLxepStatus& attemptStatus) {
          ports.clear();
          return m_conn.PerformMCSingleTake(static_cast<std::uint32_t>(userID),
                                            static_cast<std::uint32_t>(level), record,
                                            kMaxChangedPorts, ports, attemptStatus, m_timeoutMs);
        },
        RetryRule::busyOnly);
  } catch (...) {
    exception = lx::CaughtExceptionLine(method);
    status.m_status = lx::lxep::kStatusUnknown;
  }
  const LxStatus result = MapRequestStatus(level, status);
  if (exception) {
    LogAt(llmLxErrors, *exception);
  } else if (!done) {
    LogFailure("MC Single Take failure (" + method + ").", result, status);
  } else {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      LogAt(llmLxDebug, "Index: " + std::to_string(2 * i + 1) + " Port: " +
                            std::to_string(ports[i].port) + " Status: " +
                            std::to_string(ports[i].status));
      changed.push_back({static_cast<std::int32_t>(ports[i].port),
                         MapStatus(level, static_cast<std::int32_t>(ports[i].status))});
    }
  }
  LogAt(llmLxTransactions, std::string("Did MCXPTTake LxStatus value returned was: ") +
                               GetLxStatusNameOrUnknown(result) + " (" + std::to_string(result) +
                               ") Number of ports affected: " +
                               std::to_string(done ? ports.size() : 0));
  LogAt(llmLxVerboseDebug, "Exiting " + method + "().");
  return result;
}
