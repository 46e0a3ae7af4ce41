// The texts of the Memory Read/Write window and its value file, free of any GUI: how values
// are shown and typed in either radix, how the grid is laid out and collected, and the value
// file `memory.txt` (one line per grid row, each value followed by one blank, CR LF line ends).
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace lx::kzmbdiag {

// The most words one Read Range asks for and one value file loads.
inline constexpr std::size_t kMaxMemoryWords = 16384;

using GridRows = std::vector<std::vector<std::string>>;

// Eight lower-case hexadecimal digits, or the word as a signed decimal number.
std::string MemoryValueText(std::uint32_t value, bool hexadecimal);

// A location typed in hexadecimal: empty text gives "No address", an address that is not a
// multiple of 4 "Not a valid address"; text that does not start with a hexadecimal number is
// address 0.
std::optional<std::uint32_t> ParseMemoryAddress(const std::string& text, std::string& error);
// A value typed in the window's radix; empty text gives "No Value", a number that does not fit
// in 32 bits ValueTooLargeText. Text without a leading number is 0.
std::optional<std::uint32_t> ParseMemoryValue(const std::string& text, bool hexadecimal,
                                              std::string& error);
// The leading number of a cell in the given radix; nothing when the text has none (or it does
// not fit in 32 bits, which `tooLarge` then tells).
std::optional<std::uint32_t> LeadingNumber(const std::string& text, bool hexadecimal,
                                           bool* tooLarge = nullptr);
// The refusal of a typed number that does not fit in 32 bits (signed in decimal).
std::string ValueTooLargeText(const std::string& text, bool hexadecimal);
// A decimal count with the leading-number rule; text without one is 0.
long long LeadingCount(const std::string& text);
// The word count of Read Range: 0 to kMaxMemoryWords, else the message to show.
std::optional<std::size_t> ParseWordCount(const std::string& text, std::string& error);

// Rows of at most `columns` (at least 1) texts; a list whose length is a multiple of the
// column count (0 included) ends with one empty row.
GridRows LayOutGrid(const std::vector<std::uint32_t>& values, std::size_t columns,
                    bool hexadecimal);
// The values of the non-empty cells, row by row; a cell without a number repeats the value
// before it (0 at the start). A cell whose number does not fit in 32 bits refuses the whole
// grid (nothing, and `error` says which).
std::optional<std::vector<std::uint32_t>> CollectGrid(const GridRows& rows, bool hexadecimal,
                                                      std::string& error);

struct MemoryFileContents {
  std::vector<std::uint32_t> values;
  bool badToken = false;   // reading stopped on text that is not a number of the radix
  bool truncated = false;  // the file held more than kMaxMemoryWords values
};
// Whitespace-separated numbers of the radix (hexadecimal may carry a 0x prefix, decimal a
// sign); reading stops at the first text that is not one, keeping what came before.
MemoryFileContents ReadMemoryFile(std::istream& in, bool hexadecimal);
void WriteMemoryFile(std::ostream& out, const GridRows& rows);

}  // namespace lx::kzmbdiag
