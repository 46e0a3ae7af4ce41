/*
 * Converts between crosspoints and their lines of text, and names the file of a level.
 * ParseCrosspointFile cuts the text at each LF and has ParseLine read two numbers from each piece.
 * A line that does not parse stays in the result as an invalid entry, so entries keep the
 * positions of their lines.
 */
#include "LxRtrProtocolVirtualCO/CrosspointFile.h"

#include <cctype>
#include <charconv>

#include "Utilities/Core/SavedStateFolder.h"

namespace lx::virtualrtr {
namespace {

constexpr std::string_view kBlanks = " \t\r";

void SkipBlanks(std::string_view& text) {
  const auto start = text.find_first_not_of(kBlanks);
  text.remove_prefix(start == std::string_view::npos ? text.size() : start);
}

// A decimal number (optional sign) at the front of `text`, which moves past it.
std::optional<std::int32_t> TakeNumber(std::string_view& text) {
  SkipBlanks(text);
  std::int32_t value = 0;
  const char* begin = text.data();
  // from_chars accepts a minus but no plus, so a plus is stepped over by hand.
  if (!text.empty() && text.front() == '+') ++begin;
  const auto [end, ec] = std::from_chars(begin, text.data() + text.size(), value);
  if (ec != std::errc() || end == begin) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

CrosspointLine ParseLine(std::string_view line) {
  const auto output = TakeNumber(line);
  const auto input = output ? TakeNumber(line) : std::nullopt;
  if (!output || !input) return {};
  // Whatever follows the second number is ignored, which lets the CR through: "3\t7\r" gives
  // output 3, input 7.
  return {true, *output, *input};
}

}  // namespace

std::string CrosspointFilePath(std::int32_t levelID) {
  return SavedStatePath("XPT-" + std::to_string(levelID) + ".dat");
}

std::string FormatCrosspointLine(std::int32_t output, std::int32_t input) {
  return std::to_string(output) + "\t" + std::to_string(input) + "\r\n";
}

std::optional<std::vector<CrosspointLine>> ParseCrosspointFile(std::string_view text) {
  // The final LF also guarantees that the find in the loop succeeds every time.
  if (text.empty() || text.back() != '\n') return std::nullopt;
  std::vector<CrosspointLine> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    lines.push_back(ParseLine(text.substr(0, end)));
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace lx::virtualrtr
