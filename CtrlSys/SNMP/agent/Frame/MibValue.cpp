/*
 * Builds and prints OIDs, and turns texts into single tokens for the store file and back: "Az"
 * becomes "x417a", and an empty text "x".
 */
#include "Frame/MibValue.h"

#include <charconv>
#include <cstdio>

namespace lx::snmp {

Oid Append(Oid base, std::initializer_list<std::uint32_t> tail) {
  base.insert(base.end(), tail.begin(), tail.end());
  return base;
}

std::string ToText(const Oid& oid) {
  std::string text;
  for (std::uint32_t part : oid) {
    if (!text.empty()) text += '.';
    text += std::to_string(part);
  }
  return text;
}

std::string StoredText(const std::string& text) {
  std::string out = "x";
  char digits[3];
  // Unsigned, or a byte such as 0xE9 could be sign-extended and print as more than two digits.
  for (unsigned char c : text) {
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
  }
  return out;
}

std::optional<std::string> ParseStoredText(const std::string& token) {
  // The "x" and whole pairs make an odd length, so an even one means a digit is missing.
  if (token.empty() || token[0] != 'x' || token.size() % 2 == 0) return std::nullopt;
  std::string text;
  for (std::size_t at = 1; at < token.size(); at += 2) {
    // Exactly two hexadecimal digits: no sign, no blank, no prefix.
    unsigned int byte = 0;
    const char* begin = token.data() + at;
    const auto [end, error] = std::from_chars(begin, begin + 2, byte, 16);
    // from_chars stops without an error at the "g" of "4g"; the end test catches that.
    if (error != std::errc() || end != begin + 2) return std::nullopt;
    text += static_cast<char>(byte);
  }
  return text;
}

}  // namespace lx::snmp
