/*
 * Converts between 32-bit words and the texts of the window, the grid and the value file. Nearly
 * all parsing of words goes through NumberAt, which reads one number at a position and moves that
 * position on; LeadingNumber uses it once per text and ignores what follows, while ReadMemoryFile
 * repeats it along each line. Decimal texts are signed and hexadecimal ones unsigned, yet both end
 * as the same 32-bit pattern. The functions keep no state between calls.
 */
#include "KzmbDiag/Core/MemoryValues.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>

namespace lx::kzmbdiag {

namespace {

// The cast is needed because isspace is undefined for negative values, which a plain char above
// 0x7f can have.
bool IsSpace(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// One number of the radix starting at `at` (no leading blanks); `at` moves past it. Nothing
// when no digit is there or the number does not fit in 32 bits (signed for decimal), which
// `tooLarge` tells apart.
std::optional<std::uint32_t> NumberAt(const std::string& text, std::size_t& at, bool hexadecimal,
                                      bool* tooLarge = nullptr) {
  // The flag is written on failure only, so a caller must set it to false beforehand.
  const auto failed = [tooLarge](std::errc error) {
    if (tooLarge) *tooLarge = error == std::errc::result_out_of_range;
    return std::nullopt;
  };
  const char* begin = text.data() + at;
  const char* end = text.data() + text.size();
  if (hexadecimal) {
    // from_chars does not take a 0x prefix, so it is skipped here, but only when a digit follows.
    // "0x1F" gives 31, while "0xg" gives 0 and leaves the position on the x.
    const bool prefixed = end - begin > 2 && begin[0] == '0' && (begin[1] == 'x' || begin[1] == 'X') &&
                          std::isxdigit(static_cast<unsigned char>(begin[2])) != 0;
    if (prefixed) begin += 2;
    std::uint32_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value, 16);
    if (error != std::errc()) return failed(error);
    at = static_cast<std::size_t>(stop - text.data());
    return value;
  }
  if (begin != end && *begin == '+') ++begin;
  std::int32_t value = 0;
  const auto [stop, error] = std::from_chars(begin, end, value, 10);
  if (error != std::errc()) return failed(error);
  at = static_cast<std::size_t>(stop - text.data());
  // Negative numbers keep their two's complement pattern: "-1" becomes 0xffffffff.
  return static_cast<std::uint32_t>(value);
}

std::size_t SkipSpace(const std::string& text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

}  // namespace

// The longest text is "-2147483648", 11 characters and the terminator, so 16 bytes suffice.
// 0xffffffff reads "ffffffff" or "-1" depending on the radix.
std::string MemoryValueText(std::uint32_t value, bool hexadecimal) {
  char text[16];
  if (hexadecimal) {
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(value));
  } else {
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
  }
  return text;
}

std::optional<std::uint32_t> LeadingNumber(const std::string& text, bool hexadecimal,
                                           bool* tooLarge) {
  std::size_t at = SkipSpace(text, 0);
  return NumberAt(text, at, hexadecimal, tooLarge);
}

std::optional<std::uint32_t> ParseMemoryAddress(const std::string& text, std::string& error) {
  if (text.empty()) {
    error = "No address";
    return std::nullopt;
  }
  const std::uint32_t address = LeadingNumber(text, true).value_or(0);
  // Words lie on 4-byte boundaries: "1002" is 4098, leaves 2 and is refused, while "1004" passes.
  if (address % 4 != 0) {
    error = "Not a valid address";
    return std::nullopt;
  }
  return address;
}

std::optional<std::uint32_t> ParseMemoryValue(const std::string& text, bool hexadecimal,
                                              std::string& error) {
  if (text.empty()) {
    error = "No Value";
    return std::nullopt;
  }
  // Keeps overflow apart from a text without a number, as LeadingNumber returns nothing for both
  // and only the latter may become 0.
  bool tooLarge = false;
  const std::optional<std::uint32_t> value = LeadingNumber(text, hexadecimal, &tooLarge);
  if (tooLarge) {
    error = ValueTooLargeText(text, hexadecimal);
    return std::nullopt;
  }
  return value.value_or(0);
}

std::string ValueTooLargeText(const std::string& text, bool hexadecimal) {
  return "\"" + text + "\" does not fit in 32 bits (" +
         (hexadecimal ? "00000000 to ffffffff" : "-2147483648 to 2147483647") + ").";
}

long long LeadingCount(const std::string& text) {
  const std::size_t at = SkipSpace(text, 0);
  const char* begin = text.data() + at;
  if (begin != text.data() + text.size() && *begin == '+') ++begin;
  long long value = 0;
  const auto [stop, error] = std::from_chars(begin, text.data() + text.size(), value, 10);
  // An overflowing count is pinned to the end of the range on its own side, so that ParseWordCount
  // refuses it instead of taking it for 0.
  if (error == std::errc::result_out_of_range) {
    return *begin == '-' ? std::numeric_limits<long long>::min()
                         : std::numeric_limits<long long>::max();
  }
  return error == std::errc() ? value : 0;
}

std::optional<std::size_t> ParseWordCount(const std::string& text, std::string& error) {
  const long long count = LeadingCount(text);
  // Checked while still signed, since a negative count cast to size_t would turn into a huge one.
  if (count < 0 || count > static_cast<long long>(kMaxMemoryWords)) {
    error = "The number of words to read must be between 0 and " +
            std::to_string(kMaxMemoryWords) + ".";
    return std::nullopt;
  }
  return static_cast<std::size_t>(count);
}

GridRows LayOutGrid(const std::vector<std::uint32_t>& values, std::size_t columns,
                    bool hexadecimal) {
  // With 0 columns the size test below would never match and all values would land in one row.
  if (columns < 1) columns = 1;
  GridRows rows(1);
  for (std::uint32_t value : values) {
    rows.back().push_back(MemoryValueText(value, hexadecimal));
    // A full row opens the next one at once: 5 values in 2 columns give rows of 2, 2 and 1, and 4
    // values give 2, 2 and 0.
    if (rows.back().size() == columns) rows.emplace_back();
  }
  return rows;
}

std::optional<std::vector<std::uint32_t>> CollectGrid(const GridRows& rows, bool hexadecimal,
                                                      std::string& error) {
  std::vector<std::uint32_t> values;
  std::uint32_t previous = 0;
  for (const auto& row : rows) {
    for (const std::string& cell : row) {
      if (cell.empty()) continue;
      bool tooLarge = false;
      // Cells "5", "x", "7" collect as 5, 5, 7. An overflowing cell also falls back to the
      // previous value here, but the check below returns before it is stored.
      previous = LeadingNumber(cell, hexadecimal, &tooLarge).value_or(previous);
      if (tooLarge) {
        error = ValueTooLargeText(cell, hexadecimal);
        return std::nullopt;
      }
      values.push_back(previous);
    }
  }
  return values;
}

MemoryFileContents ReadMemoryFile(std::istream& in, bool hexadecimal) {
  MemoryFileContents contents;
  std::string text;
  // Reads line by line so that a huge file is never held whole; a number never spans lines.
  while (std::getline(in, text)) {
    // Skipping blanks also removes the CR that getline leaves at the end of a CR LF line. Each
    // number read uses up at least one character, so the loop ends. In decimal "12ab" stores 12
    // and then stops on "ab" as a bad token.
    for (std::size_t at = SkipSpace(text, 0); at < text.size(); at = SkipSpace(text, at)) {
      const std::optional<std::uint32_t> value = NumberAt(text, at, hexadecimal);
      if (!value) {
        contents.badToken = true;
        return contents;
      }
      // Tested only after another number was parsed, so a file of exactly kMaxMemoryWords values
      // is not marked as truncated.
      if (contents.values.size() == kMaxMemoryWords) {
        contents.truncated = true;
        return contents;
      }
      contents.values.push_back(*value);
    }
  }
  return contents;
}

// An empty last row from LayOutGrid becomes a blank line, which ReadMemoryFile passes over.
void WriteMemoryFile(std::ostream& out, const GridRows& rows) {
  for (const auto& row : rows) {
    for (const std::string& cell : row) {
      if (!cell.empty()) out << cell << ' ';
    }
    out << "\r\n";
    out.flush();
  }
}

}  // namespace lx::kzmbdiag
