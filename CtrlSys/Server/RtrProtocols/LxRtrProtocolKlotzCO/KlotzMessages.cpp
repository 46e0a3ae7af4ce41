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

// Whether the record whose R stands at `r` was asked for `output` (either channel of its pair).
bool IsAbout(std::string_view reply, std::size_t r, std::int32_t output) {
  const std::string_view queried = reply.substr(r + 1, kChannelDigits);
  return queried == Channel(2 * output) || queried == Channel(2 * output + 1);
}

}  // namespace

std::string DetectRequest() { return std::string("ZA") + kEnd; }

std::string TakeRequest(std::int32_t input, std::int32_t output) {
  return "ZC" + Channel(2 * output) + Channel(2 * input) + Channel(2 * output + 1) + Channel(2 * input + 1) + kEnd;
}

std::string QueryRequest(std::int32_t output) { return "ZR" + Channel(2 * output) + kEnd; }

bool IsDetectReply(std::string_view reply) { return Holds(reply, "ZA") || Holds(reply, "ZX"); }

bool IsTakeAcknowledged(std::string_view reply) { return Holds(reply, "ZY"); }

std::optional<QueryAnswer> ParseQueryReply(std::string_view reply, std::int32_t output) {
  if (!Holds(reply, "ZY")) {
    if (Holds(reply, "ZN")) return QueryAnswer{};
    return std::nullopt;
  }
  if (!Holds(reply, "ZR")) return std::nullopt;
  // A reply may carry several records: the last whole one about this output holds, and records
  // about other outputs (answers meant for another request) are passed over.
  QueryAnswer answer;
  for (std::size_t z = reply.find("ZR"); z != std::string_view::npos; z = reply.find("ZR", z + 2)) {
    const std::size_t r = z + 1;
    if (!IsAbout(reply, r, output)) continue;
    if (std::optional<QueryAnswer> record = RecordAt(reply, r)) answer = *record;
  }
  return answer;
}

}  // namespace klotz
