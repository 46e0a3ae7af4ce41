/*
 * Carries out takes and status reads as single exchanges on the serial port. Each drops old input,
 * sends a request built by the sierra functions, reads up to kReplySize bytes and leaves the
 * verdict on them to the matching sierra parser. Silence or a port error ends in CommFailure,
 * while a refusal by the router is returned as a plain status.
 */
#include "LxRtrProtocolSierraVideoCO/RtrProtocolSierraVideo.h"

#include "LxRtrProtocolSierraVideoCO/SierraVideoMessages.h"

LxStatus CRtrProtocolSierraVideo::PerformDetectRouter() {
  std::vector<LxLvlNumAndPortNum> levels;
  return GetMultiLevelOutputXPT(1, levels);
}

LxStatus CRtrProtocolSierraVideo::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                               std::int32_t output) {
  if (level < 0) return sLxInvalidLevel;
  if (output < 0) return sLxInvalidDst;
  if (input < 0) return sLxInvalidSrc;
  // TakeReplyStatus compares no port numbers, so a late answer to an earlier take would pass for
  // this one if it stayed in the buffer.
  Port().DiscardPendingInput();
  std::string reply;
  // A read can succeed without bytes, so an empty reply is tested separately.
  if (!Port().Send(sierra::TakeRequest(output, input, level)) || !Port().Read(sierra::kReplySize, reply) ||
      reply.empty()) {
    return CommFailure(sLxRouterOffline, "The router did not answer the take.");
  }
  return sierra::TakeReplyStatus(reply);
}

LxStatus CRtrProtocolSierraVideo::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  levels.clear();
  if (output < 0) return sLxInvalidDst;
  Port().DiscardPendingInput();
  std::string reply;
  if (!Port().Send(sierra::StatusRequest(output)) || !Port().Read(sierra::kReplySize, reply, kStatusTimeoutMs) ||
      reply.empty()) {
    return CommFailure(sLxRouterOffline, "The router did not answer the status request.");
  }
  return sierra::ParseStatusReply(reply, output, levels);
}
