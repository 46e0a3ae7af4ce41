#include "LxRtrProtocolSierraVideoCO/SierraVideoMessages.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace sierra {
namespace {

constexpr std::int32_t kNoInput = -1;

bool Holds(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }
bool IsDigitAt(std::string_view text, std::size_t at) {
  return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) != 0;
}

// A reply holding "E" is an error: the router's "ERROR" refusal, or a reply of no meaning.
std::optional<LxStatus> ErrorOf(std::string_view reply) {
  if (!Holds(reply, "E")) return std::nullopt;
  return Holds(reply, "ERROR") ? sLxInvalidArgument : sLxRouterOffline;
}

// The decimal number at `at`, which moves behind its digits; nothing beyond 32 bits.
std::optional<std::int32_t> ReadDigits(std::string_view text, std::size_t& at) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
  while (IsDigitAt(text, at)) ++at;
  if (error != std::errc{}) return std::nullopt;
  return value;
}

// Moves `at` behind the next comma; false when the answer ends before one.
bool PassComma(std::string_view text, std::size_t& at) {
  at = text.find(',', at);
  if (at == std::string_view::npos) return false;
  ++at;
  return true;
}

// One group "output,input,level" from `at` (a digit); nothing when it is not one, is for another
// output or is cut short.
std::optional<LxLvlNumAndPortNum> ReadGroup(std::string_view reply, std::int32_t output, std::size_t& at) {
  if (ReadDigits(reply, at) != output || !PassComma(reply, at)) return std::nullopt;
  std::optional<std::int32_t> input = kNoInput;
  if (IsDigitAt(reply, at)) {
    input = ReadDigits(reply, at);
  } else if (at >= reply.size() || reply[at] != '-') {
    return std::nullopt;
  }
  if (!input || !PassComma(reply, at) || !IsDigitAt(reply, at)) return std::nullopt;
  const std::optional<std::int32_t> level = ReadDigits(reply, at);
  if (!level) return std::nullopt;
  return LxLvlNumAndPortNum{*level, *input};
}

}  // namespace

std::string TakeRequest(std::int32_t output, std::int32_t input, std::int32_t level) {
  return "**X" + std::to_string(output) + "," + std::to_string(input) + "," + std::to_string(level) + "!!\r";
}

std::string StatusRequest(std::int32_t output) { return "**O" + std::to_string(output) + "!!\r"; }

LxStatus TakeReplyStatus(std::string_view reply) {
  if (const std::optional<LxStatus> error = ErrorOf(reply)) return *error;
  // Bytes of no meaning, or a status answer come late, are not the take's answer.
  if (!Holds(reply, "**") || !Holds(reply, "!!") || Holds(reply, "X")) return sLxRouterOffline;
  return sLxSuccess;
}

LxStatus ParseStatusReply(std::string_view reply, std::int32_t output, std::vector<LxLvlNumAndPortNum>& pairs) {
  pairs.clear();
  if (const std::optional<LxStatus> error = ErrorOf(reply)) return *error;
  if (!Holds(reply, "**") || !Holds(reply, "!!") || !Holds(reply, "X")) return sLxRouterOffline;
  for (std::size_t at = 0; at < reply.size();) {
    if (!IsDigitAt(reply, at)) {
      ++at;
      continue;
    }
    const std::optional<LxLvlNumAndPortNum> group = ReadGroup(reply, output, at);
    if (!group) {
      pairs.clear();
      return sLxRouterOffline;
    }
    pairs.push_back(*group);
  }
  return sLxSuccess;
}

}  // namespace sierra
