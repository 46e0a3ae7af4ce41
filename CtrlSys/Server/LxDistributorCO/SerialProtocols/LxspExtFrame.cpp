/*
 * Builds LXSP frames and dumps, and reads the level list out of the setup text. For a reply the
 * data bytes are put in first, SwapHeaders then turns the address bytes round in the same buffer,
 * and FinishReply adds start byte, length, code and checksum. ErrorFrame fills an empty buffer and
 * ends in FinishReply too. LevelMaps is filled by Parse and afterwards only looked up.
 */
#include "LxspExtFrame.h"

#include <charconv>

#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::lxsp_ext {

namespace {

constexpr std::string_view kListStart = "!ELS={";
constexpr std::uint8_t kMappedMarker = 0x43;  // 'C'

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

}  // namespace

bool LevelMaps::Parse(std::string_view setup, std::string* rejected) {
  const std::size_t start = setup.find(kListStart);
  if (start == std::string_view::npos) return false;
  std::string_view list = setup.substr(start + kListStart.size());
  // Without a "}" rfind gives npos, and the whole rest is taken as the list.
  list = list.substr(0, list.rfind('}'));
  std::size_t index = 0;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view entry = Trim(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    unsigned value = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    // from_chars may stop early, so the end check refuses "12x". The two range checks keep the
    // array writes below in bounds.
    const bool usable = error == std::errc{} && end == entry.data() + entry.size() && !entry.empty() &&
                        value < kInternalLevels && index < kExternalLevels;
    if (usable) {
      m_forward[index] = static_cast<std::uint8_t>(value);
      // For a repeated value the last one wins: "5,5" sends external 0 and 1 to internal 5, but
      // internal 5 back to 1.
      m_inverse[value] = static_cast<std::uint8_t>(index);
    } else if (rejected != nullptr) {
      if (!rejected->empty()) *rejected += ",";
      *rejected += entry;
    }
    // A rejected or empty entry still uses up its position: "0,,7" maps external 0 to 0 and 2 to
    // 7.
    ++index;
  }
  return true;
}

std::optional<std::uint8_t> LevelMaps::Internal(std::uint8_t external) const {
  return external < kExternalLevels ? m_forward[external] : std::nullopt;
}

std::optional<std::uint8_t> LevelMaps::External(std::uint8_t internal) const {
  return internal < kInternalLevels ? m_inverse[internal] : std::nullopt;
}

void SwapHeaders(Frame& f, std::optional<std::uint8_t> externalLevel) {
  // Saved first, because the next two lines overwrite both bytes.
  const std::uint8_t unit = f[1], level = f[2];
  f[1] = f[3];
  f[2] = f[4];
  if (externalLevel) {
    f[3] = kMappedMarker;
    f[4] = *externalLevel;
  } else {
    f[3] = unit;
    f[4] = level;
  }
}

void FinishReply(Frame& f, std::uint8_t code, std::size_t dataBytes) {
  f[0] = lx::lxsp::kStart;
  // n counts the code byte as well. It must be set before SetChecksum, which is given no size.
  f[5] = static_cast<std::uint8_t>(1 + dataBytes);
  f[6] = code;
  SerialCommLxsp::SetChecksum(f.data());
}

Frame ErrorFrame(std::uint8_t a, std::uint8_t b, ErrorByte error) {
  Frame f{};
  f[1] = a;
  f[2] = b;
  f[3] = 0xFE;
  f[4] = 0xFF;
  f[7] = static_cast<std::uint8_t>(error);
  FinishReply(f, kError, 1);
  return f;
}

std::string TrafficDump(std::string_view title, const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text(title);
  text += "\r\n";
  for (std::size_t i = 0; i < count; ++i) {
    // Position in the line of 20: byte 25 has 5, so it gets the extra blank.
    const std::size_t inGroup = i % 20;
    if (i > 0 && inGroup == 0) text += "\r\n";
    if (inGroup == 5 || inGroup == 10 || inGroup == 15) text += ' ';
    text += kHex[bytes[i] >> 4];
    text += kHex[bytes[i] & 0x0F];
    text += ' ';
  }
  return text;
}

}  // namespace lx::lxsp_ext
