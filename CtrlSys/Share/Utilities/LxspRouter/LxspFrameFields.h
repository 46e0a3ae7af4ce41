// Reading and writing the fields of LXSP router frames: 16-bit big-endian values, the request
// header, and whether a frame's data reach a byte (frames carry n, their code and data count,
// in byte 5; data start at byte 7).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::lxsprtr::fields {

inline constexpr std::size_t kData = 7;  // first data byte of a frame

inline std::uint8_t Hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
inline std::uint8_t Lo(std::uint16_t v) { return static_cast<std::uint8_t>(v); }

inline lx::lxsp::Address Header(std::uint8_t routerType, std::uint8_t level, std::uint16_t user = 0) {
  return {routerType, level, Hi(user), Lo(user)};
}

// Whether the frame's data hold `width` bytes at byte `at`.
inline bool Has(const std::uint8_t* frame, std::size_t at, std::size_t width) {
  return at + width <= std::size_t{frame[5]} + 6;
}

inline std::uint16_t Word(const std::uint8_t* frame, std::size_t at) {
  return static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
}

inline void Put(std::vector<std::uint8_t>& data, std::uint16_t v) {
  data.push_back(Hi(v));
  data.push_back(Lo(v));
}

}  // namespace lx::lxsprtr::fields
