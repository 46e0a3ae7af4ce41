#include "OmniConfig/Core/FlashConfig.h"

#include <fstream>
#include <iterator>

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kProgrammableLogic = 16;
constexpr std::uint32_t kTwoImageCardType = 353;
constexpr char16_t kCr = 0x0D, kLf = 0x0A;

// UTF-8 to UTF-16; a byte sequence that is not UTF-8 is taken byte by byte.
std::u16string ToUtf16(const std::string& text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    bool valid = true;
    for (int k = 1; valid && k <= extra; ++k) {
      if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
        valid = false;
      } else {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
      }
    }
    if (!valid) {
      out.push_back(c);
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += static_cast<std::size_t>(extra) + 1;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string ToUtf8(const std::u16string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      AppendUtf8(out, 0x10000 + ((char32_t{u} - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u < 0xE000) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

}  // namespace

std::array<FlashRowLayout, kFlashRows> FlashRowsFor(std::uint32_t controlCardType) {
  std::array<FlashRowLayout, kFlashRows> rows;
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

std::vector<std::uint8_t> EncodeFlashConfig(const std::vector<std::string>& fileNames) {
  std::vector<std::uint8_t> bytes;
  for (const std::string& name : fileNames) {
    std::u16string units = ToUtf16(name);
    units += kCr;
    units += kLf;
    for (char16_t u : units) {
      bytes.push_back(static_cast<std::uint8_t>(u & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>(u >> 8));
    }
  }
  return bytes;
}

std::vector<std::string> DecodeFlashConfig(const std::vector<std::uint8_t>& bytes,
                                           std::size_t lines) {
  std::vector<std::string> result;
  std::size_t at = 0;
  const std::size_t units = bytes.size() / 2;
  for (std::size_t line = 0; line < lines; ++line) {
    std::u16string text;
    while (at < units) {
      const auto u = static_cast<char16_t>(bytes[2 * at] | (bytes[2 * at + 1] << 8));
      ++at;
      if (u == kLf || u == 0) break;
      text += u;
    }
    // A carriage return is kept only inside a line.
    if (!text.empty() && text.back() == kCr) text.pop_back();
    result.push_back(ToUtf8(text));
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
    lines.assign(count, std::string());
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  lines = DecodeFlashConfig(bytes, count);
  return true;
}

}  // namespace lx::omniconfig
