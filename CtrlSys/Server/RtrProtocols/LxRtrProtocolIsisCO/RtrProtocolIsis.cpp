/*
 * Runs every operation through Exchange, which sends one request, reads one reply and turns a port
 * failure, a reported error or silence into a status. Reads and takes differ in the request they
 * build and in whether they parse the reply; detection is a status read of output 1.
 */
#include "LxRtrProtocolIsisCO/RtrProtocolIsis.h"

#include "LxRtrProtocolIsisCO/IsisMessages.h"

LxStatus CRtrProtocolIsis::Exchange(const std::string& request, std::string& reply) {
  if (!Port().Send(request) || !Port().Read(isis::kReplySize, reply)) {
    return CommFailure(sLxRouterOffline, "The exchange with the router failed on the port.");
  }
  // An error the router reports is passed on without CommFailure, since the link worked.
  if (const std::optional<LxStatus> error = isis::ReplyError(reply)) return *error;
  // A router that says nothing has made nothing.
  if (reply.empty()) return CommFailure(sLxRouterOffline, "The router did not answer.");
  return sLxSuccess;
}

LxStatus CRtrProtocolIsis::PerformDetectRouter() {
  std::vector<LxLvlNumAndPortNum> levels;
  return GetMultiLevelOutputXPT(1, levels);
}

LxStatus CRtrProtocolIsis::GetMultiLevelOutputXPT(std::int32_t output, std::vector<LxLvlNumAndPortNum>& levels) {
  levels.clear();
  if (output < 0) return sLxInvalidDst;
  std::string reply;
  const LxStatus status = Exchange(isis::StatusRequest(output), reply);
  if (status == sLxSuccess) levels = isis::ParseStatusReply(reply);
  return status;
}

LxStatus CRtrProtocolIsis::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                        std::int32_t output) {
  // Level 0 is let through: it selects the request form without a level.
  if (level < 0) return sLxInvalidLevel;
  if (output < 0) return sLxInvalidDst;
  if (input < 0) return sLxInvalidSrc;
  std::string reply;
  // The text is not looked at again: a non-empty reply without an "E" counts as acceptance.
  return Exchange(isis::TakeRequest(output, input, level), reply);
}
