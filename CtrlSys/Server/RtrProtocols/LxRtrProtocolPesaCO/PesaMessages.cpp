/*
 * Converts between port numbers and three-character fields, and closes or checks messages that end
 * in two check characters and CR LF. Frame adds that ending and IsChecksumValid tests it; the
 * status answer readers look only at length and fields, so the check has to be made separately.
 * Nothing here keeps state between calls.
 */
#include "LxRtrProtocolPesaCO/PesaMessages.h"

#include <cctype>
#include <cstdio>

namespace pesa {
namespace {

constexpr std::string_view kEnd = "\r\n";
constexpr std::size_t kChecksumAndEnd = 4;
constexpr std::size_t kUnsummedMessage = 4;  // a message this short carries no check sum
constexpr std::size_t kStatusOverhead = 9;  // output field, two characters, check sum, CR LF
constexpr char kCheckBase = 0x30;

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::uint8_t Sum(std::string_view text) {
  std::uint8_t sum = 0;
  for (char c : text) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  return sum;
}

}  // namespace

std::string EncodePort(std::int32_t port) {
  char field[8];
  if (port < 1000) {
    std::snprintf(field, sizeof field, "%03d", static_cast<int>(port));
  } else {
    // From 1000 on, a letter carries the hundreds: 1234 gives 'A' + 2, so "C34".
    std::snprintf(field, sizeof field, "%c%02d", static_cast<char>('A' + (port - 1000) / 100), static_cast<int>(port % 100));
  }
  return field;
}

std::optional<std::int32_t> DecodePort(std::string_view field) {
  if (field.size() != kFieldSize || !IsDigit(field[1]) || !IsDigit(field[2])) return std::nullopt;
  const std::int32_t tensAndUnits = (field[1] - '0') * 10 + (field[2] - '0');
  const char first = field[0];
  if (IsDigit(first)) return (first - '0') * 100 + tensAndUnits;
  if (!std::isalpha(static_cast<unsigned char>(first))) return std::nullopt;
  // Any letter outside A to I, lower case included, counts as nine hundreds, so "J05" is 1905.
  const std::int32_t hundreds = first >= 'A' && first <= 'I' ? first - 'A' : 9;
  return 1000 + 100 * hundreds + tensAndUnits;
}

std::string Frame(std::string_view text) {
  const std::uint8_t sum = Sum(text);
  std::string message(text);
  // Each half of the sum is offset from '0', so this is not ordinary hex: 0xAF goes out as ":?".
  message.push_back(static_cast<char>((sum >> 4) + kCheckBase));
  message.push_back(static_cast<char>((sum & 0x0F) + kCheckBase));
  message += kEnd;
  return message;
}

bool IsChecksumValid(std::string_view message) {
  if (message.size() <= kUnsummedMessage) return true;
  const std::size_t check = message.size() - kChecksumAndEnd;
  const int expected = (message[check] - kCheckBase) * 16 + (message[check + 1] - kCheckBase);
  return Sum(message.substr(0, check)) == expected;
}

std::optional<std::uint32_t> LevelsOfStatusAnswer(std::string_view answer) {
  if (answer.size() < kStatusOverhead) return std::nullopt;
  // Division drops a partial field: 15 characters give (15 - 9) / 3 = 2 levels.
  return static_cast<std::uint32_t>((answer.size() - kStatusOverhead) / kFieldSize);
}

std::optional<std::int32_t> OutputOfStatusAnswer(std::string_view answer) {
  if (answer.size() < kFieldSize) return std::nullopt;
  return DecodePort(answer.substr(0, kFieldSize));
}

std::optional<std::int32_t> InputOfStatusAnswer(std::string_view answer, std::uint32_t level) {
  const std::optional<std::uint32_t> levels = LevelsOfStatusAnswer(answer);
  if (!levels || level < 1 || level > *levels) return std::nullopt;
  // Levels count from 1, so level 1 starts at offset 5; the bound above keeps the field ahead of
  // the check sum.
  return DecodePort(answer.substr(kFieldSize * level + 2, kFieldSize));
}

}  // namespace pesa
