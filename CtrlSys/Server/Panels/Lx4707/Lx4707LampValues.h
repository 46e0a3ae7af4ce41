// The lamp values the 4707 sends: the high nibble is the state (1 available, 2 on), the low
// nibble the group (1 destination side, 2 sources and functions, 5 lock and take).
#pragma once

#include <cstdint>

namespace lx::panel::lx4707 {

inline constexpr std::int32_t kDestAvailable = 0x11;
inline constexpr std::int32_t kAvailable = 0x12;
inline constexpr std::int32_t kLockAvailable = 0x15;
inline constexpr std::int32_t kDestOn = 0x21;
inline constexpr std::int32_t kOn = 0x22;
inline constexpr std::int32_t kLockOn = 0x25;

}  // namespace lx::panel::lx4707
