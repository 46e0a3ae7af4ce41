// The rows of the flash download view and the flash configuration file that keeps the file
// chosen for each row: UTF-16 little-endian code units without a byte-order mark, one line per
// row ended by CR LF. Reading accepts LF alone, a zero code unit as a line end, and a file
// shorter than the rows (the missing lines are empty); an odd last byte is ignored.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lx::omniconfig {

inline constexpr std::size_t kFlashRows = 11;
// Rows 0 to 8 are read from a flash configuration file.
inline constexpr std::size_t kLastConfigRow = 8;

struct FlashRowLayout {
  std::string label;
  std::uint32_t code = 16;
  bool shown = false;
};

// The rows for a control card type: type 353 has APP, PLD0 and PLD1; the others APP0 to APP5
// and PLD0 to PLD2. Rows 9 and 10 are never shown.
std::array<FlashRowLayout, kFlashRows> FlashRowsFor(std::uint32_t controlCardType);

// The file's bytes for the rows' file names (UTF-8 text in, UTF-16 LE out).
std::vector<std::uint8_t> EncodeFlashConfig(const std::vector<std::string>& fileNames);
// The first `lines` lines of a file's bytes, as UTF-8 text.
std::vector<std::string> DecodeFlashConfig(const std::vector<std::uint8_t>& bytes,
                                           std::size_t lines);

bool SaveFlashConfig(const std::string& path, const std::vector<std::string>& fileNames);
// False when the file cannot be read; `lines` then holds empty names.
bool ReadFlashConfig(const std::string& path, std::size_t count, std::vector<std::string>& lines);

}  // namespace lx::omniconfig
