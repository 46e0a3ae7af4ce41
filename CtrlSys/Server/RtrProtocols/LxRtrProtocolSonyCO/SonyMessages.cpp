/*
 * Builds the router's request frames and checks its status reports. Both directions share the same
 * layout and Checksum, which runs from LEN to the last data byte. Numbers are cut to one byte
 * without a check here, so callers test them with FitsLevel and FitsPort where a wrong port or
 * level would matter. AnnouncedSize serves the reader of a partial report as well as
 * ParseStatusReport.
 */
#include "LxRtrProtocolSonyCO/SonyMessages.h"

#include <vector>

namespace sony {
namespace {

constexpr std::uint8_t kAddress = 0x31;
constexpr std::uint8_t kFixed = 0x01;
constexpr std::uint8_t kTake = 0x22;
constexpr std::uint8_t kStatusRequest = 0x62;
constexpr std::uint8_t kStatusReport = 0x72;
constexpr std::size_t kHeaderSize = 6;  // 02 LEN 31 mask 01 command
constexpr std::size_t kFrameOverhead = 3;  // 02, LEN and the checksum around what LEN counts

// Goes through an unsigned type because char may be signed: 0xFB would otherwise compare as -5.
// The caller makes sure that `at` lies inside.
std::uint8_t Byte(std::string_view bytes, std::size_t at) { return static_cast<std::uint8_t>(bytes[at]); }

// The checksum of the bytes from LEN up to the last data byte.
std::uint8_t Checksum(std::string_view counted) {
  std::uint8_t sum = 0;
  for (char c : counted) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
  // The negated sum brings the total to 0 modulo 256: a sum of 0x6A gives 0x96.
  return static_cast<std::uint8_t>(-sum);
}

std::string Frame(std::int32_t level, std::uint8_t command, const std::vector<std::uint8_t>& data) {
  // LEN counts the address, mask, fixed byte and command besides the data, but neither itself nor
  // the checksum.
  std::string frame{static_cast<char>(kStart), static_cast<char>(data.size() + 4), static_cast<char>(kAddress),
                    static_cast<char>(LevelMask(level)), static_cast<char>(kFixed), static_cast<char>(command)};
  for (std::uint8_t b : data) frame.push_back(static_cast<char>(b));
  frame.push_back(static_cast<char>(Checksum(std::string_view(frame).substr(1))));
  return frame;
}

}  // namespace

std::uint8_t LevelMask(std::int32_t level) {
  // Level 3 gives 0x04 and level 8 gives 0x80; level 9 would be cut to an empty mask.
  return level <= 1 ? 0x01 : static_cast<std::uint8_t>(1u << (level - 1));
}

std::string TakeFrame(std::int32_t level, std::int32_t input, std::int32_t output) {
  return Frame(level, kTake, {static_cast<std::uint8_t>(input), static_cast<std::uint8_t>(output)});
}

std::string StatusRequest(std::int32_t level, std::int32_t first, std::int32_t count) {
  std::vector<std::uint8_t> destinations;
  for (std::int32_t k = 0; k < count; ++k) destinations.push_back(static_cast<std::uint8_t>(first + k));
  return Frame(level, kStatusRequest, destinations);
}

std::optional<std::size_t> AnnouncedSize(std::string_view received) {
  if (received.size() < 2) return std::nullopt;
  return Byte(received, 1) + kFrameOverhead;
}

bool ParseStatusReport(std::string_view frame, std::int32_t first, std::span<LxOutputXPT> entries) {
  const std::optional<std::size_t> size = AnnouncedSize(frame);
  // At least seven bytes must be there, or the length of `pairs` below would wrap around. A frame
  // longer than announced fails too.
  if (!size || frame.size() != *size || frame.size() < kHeaderSize + 1 || Byte(frame, 0) != kStart) return false;
  if (Byte(frame, 5) != kStatusReport) return false;
  if (Checksum(frame.substr(1, frame.size() - 2)) != Byte(frame, frame.size() - 1)) return false;
  const std::string_view pairs = frame.substr(kHeaderSize, frame.size() - kHeaderSize - 1);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    // Pairs are source first, and pair k must name destination first + k. With first 10 and the
    // bytes 05 0A 07 0B, k = 1 finds 0B = 11 and takes source 7. A missing or misplaced pair makes
    // its own entry unknown and leaves the others alone.
    const bool reported = 2 * k + 1 < pairs.size() && Byte(pairs, 2 * k + 1) == first + static_cast<std::int32_t>(k);
    entries[k] = reported ? LxOutputXPT{Byte(pairs, 2 * k), sLxSuccess} : LxOutputXPT{0, sLxUnknownPortStatus};
  }
  return true;
}

}  // namespace sony
