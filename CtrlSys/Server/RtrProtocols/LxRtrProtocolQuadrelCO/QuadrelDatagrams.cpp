#include "LxRtrProtocolQuadrelCO/QuadrelDatagrams.h"

#include <algorithm>
#include <cctype>

namespace lx::quadrel {
namespace {

constexpr std::uint32_t kBlockIds[] = {0xE0000080, 0xE0008080, 0xE0010080, 0xE0018080};
constexpr std::size_t kTakeBytes = 920;
constexpr std::size_t kEntryBytes = 7;
constexpr std::size_t kStatusEntriesAt = 36;

std::uint32_t Word16(std::span<const std::uint8_t> b, std::size_t at) { return (std::uint32_t{b[at]} << 8) | b[at + 1]; }
std::uint32_t Word32(std::span<const std::uint8_t> b, std::size_t at) { return (Word16(b, at) << 16) | Word16(b, at + 2); }

}  // namespace

std::string CleanMessageText(const std::string& fileText) {
  std::string text;
  bool comment = false;
  for (char c : fileText) {
    if (c == '\n') comment = false;
    if (c == '#') comment = true;
    if (!comment) text += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return text;
}

std::optional<std::vector<Frame>> ReadSection(const std::string& cleanText, const std::string& name) {
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const std::size_t start = cleanText.find(upper);
  if (upper.empty() || start == std::string::npos) return std::nullopt;
  std::vector<Frame> frames;
  std::optional<Frame> frame;
  std::string number;
  bool sawColon = false;
  for (std::size_t at = start + upper.size(); at < cleanText.size(); ++at) {
    const char c = cleanText[at];
    if (c == ':') {
      if (frame) frames.push_back(*frame);
      frame.emplace();
      number.clear();
      sawColon = true;
    } else if (!frame) {
      continue;
    } else if (std::isxdigit(static_cast<unsigned char>(c))) {
      number += c;
    } else if (std::isspace(static_cast<unsigned char>(c))) {
      if (!number.empty()) frame->push_back(static_cast<std::uint8_t>(std::stoul(number.substr(std::max<std::size_t>(number.size(), 2) - 2), nullptr, 16)));
      number.clear();
    } else if (c == '[') {
      break;
    }
  }
  if (frame && !frame->empty()) frames.push_back(*frame);
  if (!sawColon) return std::nullopt;
  return frames;
}

std::uint32_t BlockIdOf(std::int32_t output0) {
  const auto block = static_cast<std::size_t>(output0) / kBlockOutputs;
  return output0 >= 0 && block < std::size(kBlockIds) ? kBlockIds[block] : kBlockIds[0];
}

Frame BuildTake(std::int32_t output0, std::int32_t input, const std::array<std::int32_t, kOutputs>& rawSources) {
  const std::uint32_t id = BlockIdOf(output0);
  Frame d{0x00, 0x02, 0x00, 0x06, 0x00, 0x00, 0x03, 0x8C, 0x00, 0x00, 0x03, 0x94, 0x9E, 0x34, 0x00, 0x00,
          static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16), static_cast<std::uint8_t>(id >> 8),
          static_cast<std::uint8_t>(id), 0x00, 0x04, 0x4A, 0xB0};
  const std::size_t first = static_cast<std::size_t>(std::find(std::begin(kBlockIds), std::end(kBlockIds), id) - std::begin(kBlockIds)) * kBlockOutputs;
  for (std::size_t o = first; o < first + kBlockOutputs; ++o) {
    if (static_cast<std::int32_t>(o) == output0) {
      const std::uint32_t source = static_cast<std::uint32_t>(input - 1) | 0x8000u;
      d.insert(d.end(), {0xFF, 0x00, 0x00, 0x00, 0x02, static_cast<std::uint8_t>(source >> 8), static_cast<std::uint8_t>(source)});
    } else {
      d.insert(d.end(), {0x4F, 0x00, 0x00, 0x00, 0x00, static_cast<std::uint8_t>(rawSources[o] > 2048 ? 0x20 : 0x00), 0x00});
    }
  }
  d.resize(kTakeBytes);
  return d;
}

Datagram ParseDatagram(std::span<const std::uint8_t> b) {
  Datagram d;
  if (b.size() < 12) return d;
  const std::uint32_t type = Word16(b, 2);
  if (type == 5 && b.size() >= 14 && Word16(b, 12) == 44) d.kind = Datagram::Kind::WakeUp;
  if (type != 16 || b.size() < 14) return d;
  const std::uint32_t what = Word16(b, 12);
  if (what == 0x9E3E) {
    d.kind = Datagram::Kind::Answer;
  } else if (what == 0x9E34 && b.size() >= kStatusEntriesAt && Word16(b, 16) == 3 && Word16(b, 18) == 1) {
    const std::uint32_t id = Word32(b, 24);
    const auto block = std::find(std::begin(kBlockIds), std::end(kBlockIds), id);
    if (block == std::end(kBlockIds)) return d;
    d.kind = Datagram::Kind::StatusBlock;
    d.firstOutput = static_cast<std::size_t>(block - std::begin(kBlockIds)) * kBlockOutputs;
    // Entries the datagram holds in full; one cut short is not guessed at.
    const std::size_t entries = std::min(kBlockOutputs, (b.size() - kStatusEntriesAt) / kEntryBytes);
    for (std::size_t e = 0; e < entries; ++e)
      d.sources.push_back(static_cast<std::int32_t>(Word16(b, kStatusEntriesAt + e * kEntryBytes + 5)));
  }
  return d;
}

}  // namespace lx::quadrel
