/*
 * Switches and polls the router through Exchange, which drops stale input, sends one request and
 * reads a bounded reply. Detections and takes count as offline unless the reply holds the expected
 * marker. A range read queries its outputs one by one and, only if none was answered, ends with a
 * detection to tell an absent router from one without status.
 */
#include "LxRtrProtocolKlotzCO/RtrProtocolKlotz.h"

#include "LxRtrProtocolKlotzCO/KlotzMessages.h"

bool CRtrProtocolKlotz::Exchange(const std::string& request, std::size_t replySize, std::string& reply) {
  Port().DiscardPendingInput();
  // True means only that the port worked: a silent router leaves the reply empty, so callers must
  // look at its content.
  return Port().Send(request) && Port().Read(replySize, reply);
}

LxStatus CRtrProtocolKlotz::PerformDetectRouter() {
  std::string reply;
  if (Exchange(klotz::DetectRequest(), klotz::kDetectReplySize, reply) && klotz::IsDetectReply(reply)) {
    return sLxSuccess;
  }
  return CommFailure(sLxRouterOffline, "The router did not answer the detection request.");
}

LxStatus CRtrProtocolKlotz::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t, std::int32_t input,
                                         std::int32_t output) {
  // Port 500 would need channel 1000, which is four digits and would shift the rest of the
  // request.
  if (!klotz::IsAddressable(output)) return sLxInvalidDst;
  if (!klotz::IsAddressable(input)) return sLxInvalidSrc;
  std::string reply;
  if (Exchange(klotz::TakeRequest(input, output), klotz::kTakeReplySize, reply) && klotz::IsTakeAcknowledged(reply)) {
    return sLxSuccess;
  }
  return CommFailure(sLxRouterOffline, "The router did not acknowledge the take of input " + std::to_string(input) +
                                           " to output " + std::to_string(output) + ".");
}

bool CRtrProtocolKlotz::QueryOutput(std::int32_t output, LxOutputXPT& entry) {
  std::string reply;
  if (!Exchange(klotz::QueryRequest(output), klotz::kQueryReplySize, reply)) return false;
  const std::optional<klotz::QueryAnswer> answer = klotz::ParseQueryReply(reply, output);
  if (!answer) return false;
  // "No status" is still an answer, so it fills the entry and returns true like a known input
  // does.
  entry = answer->known ? LxOutputXPT{answer->input, sLxSuccess} : LxOutputXPT{-1, sLxUnknownPortStatus};
  return true;
}

LxStatus CRtrProtocolKlotz::GetOutputXPTs(std::int32_t, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  // An output the router does not answer for is unknown, never the caller's old value.
  FailEntries(xpts, sLxUnknownPortStatus);
  bool anyAnswered = false;
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    const std::int32_t output = startOutput + static_cast<std::int32_t>(i);
    if (!klotz::IsAddressable(output)) {
      // A range may run past the last port: starting at 499 with two entries, the first is queried
      // and the second, output 500, is marked here without a request.
      xpts[i].eOutputStatus = sLxInvalidDst;
      continue;
    }
    // The query stands left of the || so that it runs for each output; the other way round, the
    // first answer would stop all later queries.
    anyAnswered = QueryOutput(output, xpts[i]) || anyAnswered;
  }
  // One answer is enough for success, and unanswered entries keep the unknown status set at the
  // start. An empty range, or one without an addressable output, goes on to the detection.
  if (anyAnswered) return sLxSuccess;
  // Nothing answered: the router is there (and has no status for these outputs) only when it
  // still answers the detection request.
  return PerformDetectRouter();
}
