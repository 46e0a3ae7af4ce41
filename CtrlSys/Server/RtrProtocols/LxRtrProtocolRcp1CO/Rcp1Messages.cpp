/*
 * Turns takes and status requests into bytes and reads the replies by fixed offsets. Requests and
 * reply checks share the same digit encoding, so a reply is compared in the form in which the port
 * was sent. Nothing is kept between calls. The encoders do not check ranges: callers pass ports
 * and levels through FitsPort and FitsLevel first.
 */
#include "LxRtrProtocolRcp1CO/Rcp1Messages.h"

namespace rcp1 {
namespace {

constexpr char kSoh = 0x01;
constexpr char kEsc = 0x1B;
constexpr char kCr = 0x0D;
constexpr char kLevelBase = 0x40;
constexpr std::size_t kLevelBytes = 1;   // bytes 1 and 2 of a reply
constexpr std::size_t kInputDigits = 3;  // bytes 3 to 5
constexpr std::size_t kOutputDigits = 6;  // bytes 6 to 8
constexpr char kMessageTypes[] = {0x01, 0x02, 0x1C};

// Needs 0 to 999: 47 becomes "047", while 1000 would start with ':', the character after '9'.
std::string Digits(std::int32_t port) {
  return {static_cast<char>('0' + port / 100), static_cast<char>('0' + port / 10 % 10), static_cast<char>('0' + port % 10)};
}

// A received port: the low four bits of each digit byte.
std::int32_t Port(std::string_view digits) {
  return (digits[0] & 0x0F) * 100 + (digits[1] & 0x0F) * 10 + (digits[2] & 0x0F);
}

std::string LevelBytes(std::int32_t level) {
  // Level 6 is the second of its group: (6 - 1) % 4 = 1 gives bit 0x02, so the bytes are 0x40
  // 0x42.
  const char bit = static_cast<char>(1 << ((level - 1) % 4));
  return level <= 4 ? std::string{static_cast<char>(kLevelBase | bit), kLevelBase}
                    : std::string{kLevelBase, static_cast<char>(kLevelBase | bit)};
}

bool HasLevel(std::string_view message, std::int32_t level) {
  const char levels = message[kLevelBytes + (level <= 4 ? 0 : 1)];
  return (levels & (1 << ((level - 1) % 4))) != 0;
}

bool IsMessageType(char c) {
  for (char type : kMessageTypes) {
    if (c == type) return true;
  }
  return false;
}

}  // namespace

std::string SetupRequest(char letter) { return {kEsc, letter}; }

std::string TakeRequest(std::int32_t level, std::int32_t input, std::int32_t output) {
  return kSoh + LevelBytes(level) + Digits(input) + Digits(output) + kCr;
}

std::string StatusRequest(std::int32_t output, bool matrix) {
  if (matrix) return std::string{kEsc, 'L'} + Digits(output) + kCr;
  return std::string{kSoh, kLevelBase, kLevelBase} + "000" + Digits(output) + kCr;
}

bool ConfirmsTake(std::string_view reply, std::int32_t level, std::int32_t input, std::int32_t output) {
  // Nine bytes reach to the end of the output digits, so the last two may be missing. The size
  // test must come first, because the others index into the reply.
  return reply.size() >= kReplySize - 2 && HasLevel(reply, level) && reply.substr(kInputDigits, 3) == Digits(input) &&
         reply.substr(kOutputDigits, 3) == Digits(output);
}

std::optional<std::vector<LxLvlNumAndPortNum>> ParseStatusAnswer(std::string_view answer, std::int32_t output) {
  std::optional<std::vector<LxLvlNumAndPortNum>> pairs;
  // Stops at an incomplete message or an unknown type byte: of 30 bytes, two messages are read and
  // 8 bytes are left.
  for (std::size_t at = 0; at + kReplySize <= answer.size() && IsMessageType(answer[at]); at += kReplySize) {
    const std::string_view message = answer.substr(at, kReplySize);
    if (message.substr(kOutputDigits, 3) != Digits(output)) continue;
    // Made at the first message for this output, so one that names no level gives an empty list,
    // not "nothing".
    if (!pairs) pairs.emplace();
    const std::int32_t input = Port(message.substr(kInputDigits, 3));
    for (std::int32_t level = 1; level <= kMaxLevel; ++level) {
      if (HasLevel(message, level)) pairs->push_back({level, input});
    }
  }
  return pairs;
}

}  // namespace rcp1
