/*
 * Turns script text into tokens and reads numbers and keywords from them. The functions share no
 * state, and bad input gives false or 0 rather than an exception.
 */
#include "LX4000CommandLineInterpreter/Tokens.h"

#include <cctype>
#include <charconv>
#include <utility>

namespace lx::cli {

bool ReadScriptTokens(std::istream& in, std::size_t maxBytes, std::vector<std::string>& tokens) {
  // Read in pieces with the limit checked after each: a file of one endless line (a device, say)
  // is refused once the limit is passed, never held whole.
  std::string text;
  char piece[65536];
  // The last, short piece makes read fail although bytes arrived, so gcount decides whether there
  // is still something to take.
  while (in.read(piece, sizeof piece) || in.gcount() > 0) {
    const auto got = static_cast<std::size_t>(in.gcount());
    // Checked before appending, so the text never exceeds the limit; exactly maxBytes is accepted.
    if (text.size() + got > maxBytes) return false;
    text.append(piece, got);
  }
  std::vector<std::string> found;
  std::string token;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      if (!token.empty()) found.push_back(std::exchange(token, {}));
    } else {
      token += c;
    }
  }
  if (!token.empty()) found.push_back(std::move(token));
  // The caller's list is replaced only here, so a refused file leaves it as it was.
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
  // The range is checked after the sign is applied: "-2147483648" is read in full, while
  // "2147483648" gives 0.
  if (value < INT32_MIN || value > INT32_MAX) return 0;
  return static_cast<std::int32_t>(value);
}

std::string UpperAscii(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    // Plain ranges instead of toupper keep the result independent of the locale and leave UTF-8
    // bytes alone.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

}  // namespace lx::cli
