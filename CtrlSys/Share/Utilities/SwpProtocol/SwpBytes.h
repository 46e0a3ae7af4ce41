// The byte helpers both directions' messages are built from: the low seven bits of a number
// (its own byte beside a multiplier), its two bytes, and a two-byte number read back.
#pragma once

#include <cstdint>
#include <span>

#include "Utilities/SwpProtocol/SwpFraming.h"

namespace lx::swp::bytes {

inline constexpr std::uint32_t kMultiplierBase = 128;

inline std::uint8_t Low7(std::uint32_t number) { return static_cast<std::uint8_t>(number % kMultiplierBase); }
inline std::uint8_t Hi(std::uint32_t number) { return static_cast<std::uint8_t>((number >> 8) & 0xFF); }
inline std::uint8_t Lo(std::uint32_t number) { return static_cast<std::uint8_t>(number & 0xFF); }
inline std::uint32_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) << 8 | bytes[at + 1];
}
inline void AppendWord(Bytes& message, std::uint32_t number) {
  message.push_back(Hi(number));
  message.push_back(Lo(number));
}

}  // namespace lx::swp::bytes
