// The enumerated words of the client protocol as the server reads and writes them: the
// take-flags word of takes, the lock/protect operation word, the direction word, and the
// lock/protect state codes of replies and status changes.
#pragma once

#include <cstdint>

#include "Interfaces/LxDistributorCO.h"

namespace lx::eecp::server {

// Applies bits 0 to 23 of a take-flags word to a take that starts all zero: mode (0 manual,
// 1 automatic), the MC router flag (0 to 2), chop (0, 1) or, where `freeSourceAllowed`, 2 for
// a free-source take. Other values leave the field as it is.
void ApplyTakeFlags(std::uint32_t word, bool freeSourceAllowed, LxTakeMode& mode, LxTakeFlags& flags);
// Bit 24: the take must not use tielines.
constexpr bool ForbidsTielines(std::uint32_t word) { return (word & 0x1000000u) != 0; }

struct LprOperation {
  LxLockProtRel operation;
  LxDevDirection direction;
  const char* verb;  // "dst lock", "src force release", ...
};
// The operation word (2 x operation + 1 for the source side); any other word releases the
// destination.
const LprOperation& LprOperationOf(std::uint32_t word);

// 0 asks for the destination side, any other value for the source side.
constexpr LxDevDirection DirectionOf(std::uint32_t word) { return word == 0 ? ddLxDestination : ddLxSource; }

// The state code of a lock/protect state on one side (1 to 10); `unknown` for any state
// outside the five the codes name.
std::uint32_t LprStateCode(LxLockProtRel state, LxDevDirection side, std::uint32_t unknown);

// A port word as the router-level requests use it: the low 16 bits, signed.
constexpr std::int32_t PortOf(std::uint32_t word) { return static_cast<std::int16_t>(word & 0xFFFFu); }

}  // namespace lx::eecp::server
