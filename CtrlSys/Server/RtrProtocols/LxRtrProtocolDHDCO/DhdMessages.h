// The DHD router's frames: 0x02, the payload (command, a 4-byte address, 16-bit values, all
// big-endian), the checksum, 0x08. Payload bytes of 0x1F or less travel escaped (0x0A, then the
// byte plus 0x20); the router escapes its checksum too, this end sends its own raw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dhd {

constexpr std::uint8_t kStart = 0x02;
constexpr std::uint8_t kEnd = 0x08;
constexpr std::uint8_t kAck = 0x06;
constexpr std::uint8_t kNak = 0x05;
constexpr std::uint8_t kStatusRequest = 2;
constexpr std::uint8_t kCrosspoint = 4;
constexpr std::uint16_t kNoSource = 0xFFFF;
constexpr std::size_t kMaxFrame = 1024;

struct Frame {
  std::uint8_t command = 0;
  std::uint32_t address = 0;
  std::uint16_t value1 = 0;
  std::uint16_t value2 = 0;
  std::uint16_t value3 = 0;
};

std::string StatusRequest(std::uint16_t destination);
std::string CrosspointRequest(std::uint16_t destination, std::uint16_t source);

// A frame received from 0x02 to 0x08; nothing when it is short, long, wrongly summed or not
// addressed to this system.
std::optional<Frame> ParseFrame(std::string_view bytes);

}  // namespace dhd
