#include "LX4000CommandLineInterpreter/Tokens.h"

#include <cctype>
#include <charconv>
#include <utility>

namespace lx::cli {

bool ReadScriptTokens(std::istream& in, std::size_t maxBytes, std::vector<std::string>& tokens) {
  std::string joined;
  std::string line;
  while (std::getline(in, line)) {
    if (joined.size() + line.size() + 1 > maxBytes) return false;
    joined += line;
    joined += ' ';
  }
  std::vector<std::string> found;
  std::string piece;
  for (char c : joined) {
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!piece.empty()) found.push_back(std::exchange(piece, {}));
    } else {
      piece += c;
    }
  }
  tokens = std::move(found);
  return true;
}

std::int32_t ReadNumber(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::int64_t value = 0;
  const char* first = text.data() + at;
  const char* last = text.data() + text.size();
  const char* end = first;
  while (end != last && std::isdigit(static_cast<unsigned char>(*end))) ++end;
  if (end == first) return 0;
  const auto [ptr, ec] = std::from_chars(first, end, value);
  if (ec != std::errc() || ptr != end) return 0;
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace lx::cli
