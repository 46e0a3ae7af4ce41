// Translation between LxStatus and the status codes that travel in client-protocol frames.
// Lossy both ways: several LxStatus values share one code, and unlisted values fall to defaults.
#pragma once

#include <cstdint>

#include "Interfaces/LxTypes.h"

// The code sent for a status; 2 for any status without a code of its own.
std::uint32_t LxStatusToEECPStatus(LxStatus status);
// The status a received code stands for; sLxUnknownSWError for any unlisted code.
LxStatus EECPStatusToLxStatus(std::uint32_t code);
// The lock/protect state a received state code stands for (release for codes outside the table).
LxLockProtRel LprStateFromCode(std::uint32_t code);

namespace lx::eecp {
// Codes the protocol itself produces without an LxStatus behind them.
inline constexpr std::uint32_t kStatusBadRequest = 1;
inline constexpr std::uint32_t kStatusInternal = 2;
inline constexpr std::uint32_t kStatusUnreadable = 7;
inline constexpr std::uint32_t kStatusUnknownCode = 10;
inline constexpr std::uint32_t kStatusNotActive = 20;
inline constexpr std::uint32_t kStatusFileUnreadable = 35;
}  // namespace lx::eecp
