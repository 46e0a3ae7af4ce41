#include "LxRtrProtocolKlotzCO/KlotzMessages.h"

#include <cstdio>

namespace klotz {
namespace {

constexpr char kEnd = '\n';
constexpr std::string_view kNoSource = "999";
// A status record "ZR" <queried channel, 3 digits> <source channel, 3 digits>: the source
// stands four characters behind the R.
constexpr std::size_t kSourceOffset = 4;
constexpr std::size_t kChannelDigits = 3;

std::string Channel(std::int32_t channel) {
  char text[12];
  std::snprintf(text, sizeof text, "%03d", static_cast<int>(channel));
  return text;
}

bool Holds(std::string_view reply, std::string_view what) { return reply.find(what) != std::string_view::npos; }

// The record whose R stands at `r`; nothing when the reply ends before its source channel or the
// channel is not a number.
std::optional<QueryAnswer> RecordAt(std::string_view reply, std::size_t r) {
  if (r + kSourceOffset + kChannelDigits > reply.size()) return std::nullopt;
  const std::string_view source = reply.substr(r + kSourceOffset, kChannelDigits);
  if (source == kNoSource) return QueryAnswer{};
  std::int32_t channel = 0;
  for (char digit : source) {
    if (digit < '0' || digit > '9') return std::nullopt;  // a sign included: channels are digits only
    channel = channel * 10 + (digit - '0');
  }
  return QueryAnswer{true, channel / 2};
}

}  // namespace

std::string DetectRequest() { return std::string("ZA") + kEnd; }

std::string TakeRequest(std::int32_t input, std::int32_t output) {
  return "ZC" + Channel(2 * output) + Channel(2 * input) + Channel(2 * output + 1) + Channel(2 * input + 1) + kEnd;
}

std::string QueryRequest(std::int32_t output) { return "ZR" + Channel(2 * output) + kEnd; }

bool IsDetectReply(std::string_view reply) { return Holds(reply, "ZA") || Holds(reply, "ZX"); }

bool IsTakeAcknowledged(std::string_view reply) { return Holds(reply, "ZY"); }

std::optional<QueryAnswer> ParseQueryReply(std::string_view reply) {
  if (!Holds(reply, "ZY")) {
    if (Holds(reply, "ZN")) return QueryAnswer{};
    return std::nullopt;
  }
  if (!Holds(reply, "ZR")) return std::nullopt;
  const std::size_t firstR = reply.find('R');
  std::optional<QueryAnswer> answer = RecordAt(reply, firstR);
  // A reply may carry a second record (up to its last carriage return); the later one holds.
  const std::size_t lastCr = reply.rfind('\r');
  const std::string_view rest = reply.substr(firstR + 1, lastCr == std::string_view::npos ? std::string_view::npos : lastCr);
  if (Holds(rest, "ZR")) {
    if (std::optional<QueryAnswer> second = RecordAt(reply, reply.rfind('R'))) answer = second;
  }
  return answer ? answer : QueryAnswer{};
}

}  // namespace klotz
