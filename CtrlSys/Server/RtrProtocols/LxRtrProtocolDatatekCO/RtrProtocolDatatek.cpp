/*
 * Drives the router one request at a time: each call checks its numbers, drops stale input, sends
 * a request and reads up to kReplySize bytes back. Detection is a status read of output 1, so it
 * needs a reply with at least one level in it. A failed port, silence and a reply without meaning
 * are kept apart by their status codes.
 */
#include "LxRtrProtocolDatatekCO/RtrProtocolDatatek.h"

#include "LxRtrProtocolDatatekCO/DatatekMessages.h"

LxStatus CRtrProtocolDatatek::PerformDetectRouter() {
  std::vector<LxLvlNumAndPortNum> levels;
  return GetMultiLevelOutputXPT(1, levels);
}

LxStatus CRtrProtocolDatatek::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  // Cleared first, so an early return leaves no pairs from an earlier call.
  levels.clear();
  if (!datatek::FitsPort(output)) return sLxInvalidDst;
  // A late answer to an earlier request would otherwise be taken for the answer to this one.
  Port().DiscardPendingInput();
  std::string reply;
  if (!Port().Send(datatek::StatusRequest(output)) || !Port().Read(datatek::kReplySize, reply)) {
    return CommFailure(sLxFailed, "The status request of output " + std::to_string(output) + " failed on the port.");
  }
  if (reply.empty()) return CommFailure(sLxRouterOffline, "The router did not answer the status request.");
  levels = datatek::ParseStatusReply(reply);
  // A refusal ("RXX") ends here too, since it parses to no pairs.
  if (levels.empty()) {
    return CommFailure(sLxFailed, "The router reported no status for output " + std::to_string(output) + ".");
  }
  return sLxSuccess;
}

LxStatus CRtrProtocolDatatek::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                           std::int32_t output) {
  // A number wider than its field would push the carriage return out of the request.
  if (!datatek::FitsLevel(level)) return sLxInvalidLevel;
  if (!datatek::FitsPort(output)) return sLxInvalidDst;
  if (!datatek::FitsPort(input)) return sLxInvalidSrc;
  Port().DiscardPendingInput();
  if (!Port().Send(datatek::TakeRequest(output, level, input))) {
    return CommFailure(sLxCommReadWriteError, "The take request could not be sent.");
  }
  std::string reply;
  if (!Port().Read(datatek::kReplySize, reply)) return CommFailure(sLxFailedCommPort, "The take reply could not be read.");
  if (reply.empty()) return CommFailure(sLxRouterOffline, "The router did not answer the take request.");
  const LxStatus status = datatek::TakeReplyStatus(reply, input);
  // A refusal is a valid answer and returns sLxInvalidSrc uncounted; only a reply that is neither
  // acknowledgement nor refusal counts against the link.
  if (status == sLxUnknownSWError) CountCommLinkError();
  return status;
}
