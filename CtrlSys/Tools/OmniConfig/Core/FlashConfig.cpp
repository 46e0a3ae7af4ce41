/*
 * Lays out the rows of flash images for a control card type and stores the file name of each row
 * in a small text file. Names are matched to rows by position alone, so the order given to
 * SaveFlashConfig must be the order expected from ReadFlashConfig. The file is UTF-16, low byte
 * first, with a CR LF after each name and no byte order mark added.
 */
#include "OmniConfig/Core/FlashConfig.h"

#include <fstream>
#include <iterator>

#include "Platform/Text/TextCodec.h"

namespace lx::omniconfig {

namespace {

// The number of the first PLD row; the others count up from it, so PLD1 gets 17 and PLD2 gets 18.
constexpr std::uint32_t kProgrammableLogic = 16;
constexpr std::uint32_t kTwoImageCardType = 353;
constexpr char16_t kCr = 0x0D, kLf = 0x0A;

}  // namespace

std::array<FlashRowLayout, kFlashRows> FlashRowsFor(std::uint32_t controlCardType) {
  std::array<FlashRowLayout, kFlashRows> rows;
  // Generic rows are filled in first and the named rows written over them: in the usual layout
  // PLD1 and PLD2 replace "File 7" and "File 8".
  for (std::size_t i = 7; i < kFlashRows; ++i) rows[i] = {"File " + std::to_string(i), kProgrammableLogic, false};
  if (controlCardType == kTwoImageCardType) {
    rows[0] = {"APP", 0, true};
    rows[1] = {"PLD0", kProgrammableLogic, true};
    rows[2] = {"PLD1", kProgrammableLogic + 1, true};
    for (std::size_t i = 3; i <= kLastConfigRow; ++i) rows[i] = {"-", kProgrammableLogic, false};
    return rows;
  }
  for (std::uint32_t i = 0; i < 6; ++i) rows[i] = {"APP" + std::to_string(i), i, true};
  for (std::uint32_t i = 0; i < 3; ++i) {
    rows[6 + i] = {"PLD" + std::to_string(i), kProgrammableLogic + i, true};
  }
  return rows;
}

// "A" becomes the bytes 41 00 0D 00 0A 00. An empty name still writes its CR LF, which holds its
// place for the names after it. A name must not contain a line feed, or it would read back as two
// lines.
std::vector<std::uint8_t> EncodeFlashConfig(const std::vector<std::string>& fileNames) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& name : fileNames) {
    std::u16string units = lx::Utf8ToUtf16(name);
    units += kCr;
    units += kLf;
    for (char16_t u : units) {
      bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return bytes;
}

// Always returns `lines` entries: missing ones are empty and surplus text is ignored. The six
// bytes of "A" CR LF read with three lines give "A", "" and "".
std::vector<std::string> DecodeFlashConfig(const std::vector<std::uint8_t>& bytes,
                                           std::size_t lines) {
  std::vector<std::string> result;
  std::size_t at = 0;
  // Rounds down, so an odd byte at the end is dropped and not read past.
  const std::size_t units = bytes.size() / 2;
  for (std::size_t line = 0; line < lines; ++line) {
    std::u16string text;
    while (at < units) {
      const auto u = static_cast<char16_t>(bytes[2 * at] | (bytes[2 * at + 1] << 8));
      ++at;
      // A zero unit ends a line just as a line feed does, and the ending is consumed but not
      // stored.
      if (u == kLf || u == 0) break;
      text += u;
    }
    // A carriage return is kept only inside a line.
    if (!text.empty() && text.back() == kCr) text.pop_back();
    result.push_back(lx::Utf16ToUtf8(text));
  }
  return result;
}

bool SaveFlashConfig(const std::string& path, const std::vector<std::string>& fileNames) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  const auto bytes = EncodeFlashConfig(fileNames);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool ReadFlashConfig(const std::string& path, std::size_t count, std::vector<std::string>& lines) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // The caller gets `count` entries even without a file, so it can index the rows whatever the
    // result.
    lines.assign(count, std::string());
    return false;
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  lines = DecodeFlashConfig(bytes, count);
  return true;
}

}  // namespace lx::omniconfig
