/*
 * Talks to the router over the comm port: set-up commands, takes confirmed by a reply, and status
 * reads. Every request goes out through SendRcp1Message, which reports a failed send itself. A
 * status read passes from GetMultiLevelOutputXPT through the retries of QueryRcp1OutputStatus to
 * ReceiveStatusAnswer. The choice between plain and matrix request is a member, so it lasts from
 * one call to the next.
 */
#include "LxRtrProtocolRcp1CO/RtrProtocolRcp1.h"

#include <algorithm>

#include "LxRtrProtocolRcp1CO/Rcp1Messages.h"

bool RtrProtocolRcp1::SendRcp1Message(const std::string& bytes) {
  if (Port().Send(bytes)) return true;
  CommFailure(sLxFailedCommPort, "Comm Port failed to send a message");
  return false;
}

LxStatus RtrProtocolRcp1::PerformInitializeRouter() {
  for (const rcp1::SetupCommand& command : rcp1::kSetupCommands) {
    const std::string request = rcp1::SetupRequest(command.letter);
    if (!SendRcp1Message(request)) {
      // Logs the two bytes in decimal: 27 for escape, then the letter, so 'A' shows as "27 65".
      Log().Log(llmLxErrors, std::string(command.failure) + " msg = 27 " + std::to_string(int{command.letter}));
      break;
    }
  }
  return sLxSuccess;
}

LxStatus RtrProtocolRcp1::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                       std::int32_t output) {
  if (!rcp1::FitsLevel(level)) {
    return CommFailure(sLxInvalidLevel, "Failed GetRcp1Level Invalid Level " + std::to_string(level));
  }
  // Ports travel as three digits: a wider one would name another port.
  if (!rcp1::FitsPort(output)) return sLxInvalidDst;
  if (!rcp1::FitsPort(input)) return sLxInvalidSrc;
  const std::string take = rcp1::TakeRequest(level, input, output);
  LxStatus status = sLxUnknownSWError;
  // Kept over all tries: once any reply has come, a later silent try no longer sets the status to
  // offline.
  bool anyByte = false;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (!SendRcp1Message(take)) return sLxFailedCommPort;
    // Replies that do not confirm the take are read past, without sending again, up to a bound:
    // a line that never stops bringing other replies fails the take.
    std::string reply;
    // A failed or empty read ends this try, and the take is sent again while tries remain.
    for (int replies = 0; replies < kRepliesReadPerTry && Port().Read(rcp1::kReplySize, reply); ++replies) {
      if (reply.empty()) {
        if (!anyByte) status = sLxRouterOffline;
        break;
      }
      anyByte = true;
      if (rcp1::ConfirmsTake(reply, level, input, output)) {
        Log().Log(llmLxTransactions, "Completed take. Level # " + std::to_string(level) + " Input " +
                                         std::to_string(input) + " Output " + std::to_string(output));
        return sLxSuccess;
      }
    }
  }
  return CommFailure(status, "Take Failed. Level # " + std::to_string(level) + " Input " + std::to_string(input) +
                                 " Output " + std::to_string(output));
}

// True means that the request was sent; the answer may still be empty. Old input is discarded
// before sending, so that a late reply to an earlier request is not taken for this answer.
bool RtrProtocolRcp1::ReceiveStatusAnswer(std::int32_t output, std::string& answer) {
  answer.clear();
  Port().DiscardPendingInput();
  if (!SendRcp1Message(rcp1::StatusRequest(output, m_useMatrixStatusRequest))) return false;
  std::string part;
  // Only the first read waits the full timeout. Later ones wait the shorter time, as their silence
  // marks the end of the answer. The answer has no length field, so silence or the size limit ends
  // it.
  for (std::uint32_t timeout = kReadTimeoutMs; answer.size() < kMaxStatusAnswer; timeout = kFollowingReadMs) {
    if (!Port().Read(std::min(rcp1::kReplySize, kMaxStatusAnswer - answer.size()), part, timeout) || part.empty()) {
      break;
    }
    answer += part;
  }
  // What still arrives belongs to this answer and must not be read as the next one's.
  Port().Read(rcp1::kReplySize, part, kFollowingReadMs);
  return true;
}

LxStatus RtrProtocolRcp1::QueryRcp1OutputStatus(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  LxStatus status = sLxFailedCommPort;
  bool lastTryReceived = false;
  std::string answer;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Both are reset for each try, so the result after the loop describes the last try alone.
    status = sLxFailedCommPort;
    lastTryReceived = false;
    if (!ReceiveStatusAnswer(output, answer) || answer.empty()) continue;
    lastTryReceived = true;
    if (auto pairs = rcp1::ParseStatusAnswer(answer, output)) {
      levels = std::move(*pairs);
      return sLxSuccess;
    }
    // Bytes came, but no message in them was for this output. If the last try ends so, the caller
    // gets this status and not offline, and the matrix request is not tried.
    status = sLxInvalidArgument;
  }
  if (lastTryReceived) return status;
  return CommFailure(sLxRouterOffline, "RtrProtocolRcp1::GetMultiLevelOutputXPT report offline");
}

LxStatus RtrProtocolRcp1::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  levels.clear();
  if (!rcp1::FitsPort(output)) return sLxInvalidDst;
  const LxStatus status = QueryRcp1OutputStatus(output, levels);
  // Only silence leads to the other request form, and only while the plain one is in use.
  if (status != sLxRouterOffline || m_useMatrixStatusRequest) return status;
  // Set before the query, because ReceiveStatusAnswer reads it to choose the request. It stays set
  // only if the matrix form succeeds; otherwise the next call starts with the plain request again.
  m_useMatrixStatusRequest = true;
  const LxStatus matrix = QueryRcp1OutputStatus(output, levels);
  if (matrix == sLxSuccess) {
    Log().Log(llmLxSystemEvents, "Using Matrix Status Request Message from now on.");
  } else {
    m_useMatrixStatusRequest = false;
  }
  return matrix;
}
