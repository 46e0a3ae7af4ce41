#include "LxRtrProtocolDatatekCO/DatatekMessages.h"

#include <cctype>
#include <cstdio>

#include "RtrProtocolFramework/AsciiReplyFields.h"

namespace datatek {
namespace {

constexpr std::string_view kRefused = "RXX";

// The reply as text: up to its first zero byte.
std::string_view Text(std::string_view reply) { return reply.substr(0, reply.find('\0')); }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string StatusRequest(std::int32_t output) {
  char text[16];
  std::snprintf(text, sizeof text, "T%03dA\r", static_cast<int>(output));
  return text;
}

std::string TakeRequest(std::int32_t output, std::int32_t level, std::int32_t input) {
  char text[24];
  std::snprintf(text, sizeof text, "Q%03d%1d%03d\r", static_cast<int>(output), static_cast<int>(level),
                static_cast<int>(input));
  return text;
}

std::vector<LxLvlNumAndPortNum> ParseStatusReply(std::string_view reply) {
  std::vector<LxLvlNumAndPortNum> pairs;
  const std::string_view text = Text(reply);
  const std::size_t r = text.find('R');
  if (text.find(kRefused) != std::string_view::npos || r == std::string_view::npos) return pairs;
  // "R", one character, then one field per level separated by commas; "m" and the character
  // after it are no field.
  std::size_t at = r + 2;
  // Levels are numbered from 1, as the takes number them.
  for (std::int32_t level = 1; level <= static_cast<std::int32_t>(kMaxReportedLevels) && at < reply.size();) {
    const char c = reply[at];
    if (IsDigit(c)) {
      if (const std::optional<std::int32_t> input = lx::rtrprotocol::ReadNumberField(reply, at)) {
        pairs.push_back({level, *input});
      }
      ++level;
    } else if (c == ',') {
      ++level;
      ++at;
    } else {
      at += c == 'm' ? 2 : 1;
    }
  }
  return pairs;
}

LxStatus TakeReplyStatus(std::string_view reply, std::int32_t input) {
  const std::string_view text = Text(reply);
  char done[16];
  std::snprintf(done, sizeof done, "R%03d", static_cast<int>(input));
  if (text.find(done) != std::string_view::npos) return sLxSuccess;
  if (text.find(kRefused) != std::string_view::npos) return sLxInvalidSrc;
  return sLxUnknownSWError;
}

}  // namespace datatek
