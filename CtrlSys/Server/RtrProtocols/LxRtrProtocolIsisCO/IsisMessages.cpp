/*
 * Builds the "X" requests and reads replies by searching them for error codes or for runs of
 * digits. ReplyError has to be asked before ParseStatusReply, which does not look for errors: it
 * would read "E2" as input 2 on level 1.
 */
#include "LxRtrProtocolIsisCO/IsisMessages.h"

#include <cctype>

#include "RtrProtocolFramework/AsciiReplyFields.h"

namespace isis {
namespace {

struct ErrorCode {
  std::string_view text;
  LxStatus status;
};
// Searched in this order, and the first code found anywhere in the text decides.
constexpr ErrorCode kErrorCodes[] = {
    {"E1", sLxInvalidArgument}, {"E2", sLxInvalidSrc},   {"E3", sLxInvalidDst},
    {"E4", sLxInvalidLevel},    {"E5", sLxUnknownUser},
};

}  // namespace

std::string StatusRequest(std::int32_t output) { return "X" + std::to_string(output) + "\r"; }

std::string TakeRequest(std::int32_t output, std::int32_t input, std::int32_t level) {
  std::string request = "X" + std::to_string(output) + "," + std::to_string(input);
  if (level != 0) request += "," + std::to_string(level);
  return request + "\r";
}

std::optional<LxStatus> ReplyError(std::string_view reply) {
  const std::string_view text = reply.substr(0, reply.find('\0'));
  if (text.find('E') == std::string_view::npos) return std::nullopt;
  for (const ErrorCode& code : kErrorCodes) {
    if (text.find(code.text) != std::string_view::npos) return code.status;
  }
  // An "E" without a listed code, such as "E9", is reported as an offline router.
  return sLxRouterOffline;
}

std::vector<LxLvlNumAndPortNum> ParseStatusReply(std::string_view reply) {
  std::vector<LxLvlNumAndPortNum> pairs;
  std::int32_t level = 1;
  for (std::size_t at = 0; at < reply.size();) {
    if (!std::isdigit(static_cast<unsigned char>(reply[at]))) {
      ++at;
      continue;
    }
    if (const std::optional<std::int32_t> input = lx::rtrprotocol::ReadNumberField(reply, at)) {
      pairs.push_back({level, *input});
    }
    // A number that gives no value still uses up its level, so the inputs after it stay on their
    // own levels.
    ++level;
  }
  return pairs;
}

}  // namespace isis
