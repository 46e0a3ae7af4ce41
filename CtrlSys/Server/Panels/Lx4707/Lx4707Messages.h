// The messages the 4707 sends its panel (code 289 for lamps and screens, 290 for illumination),
// as payloads. The lamp block is the low byte of each of the panel's 116 buttons' lamps.
#pragma once

#include <cstdint>
#include <vector>

#include "ButtonArray.h"
#include "PanelDisplay.h"

namespace lx::panel::lx4707 {

inline constexpr std::uint16_t kLampBytes = 116;

// 1, the lamp count (big-endian), the lamp block.
std::vector<std::uint8_t> LampPayload(const CButtonArray& buttons);
// 1, 1, 2, the form byte, 336 (big-endian), 84 attribute bytes 0, the characters, 0.
std::vector<std::uint8_t> ScreenPayload(const CPanelDisplay& display, bool eightLineForm);
// 2, 1, 1, 336, 84 zeros, the characters, then the lamp count and block, and two zeros.
std::vector<std::uint8_t> DownloadingPayload(const CPanelDisplay& display, const CButtonArray& buttons);

}  // namespace lx::panel::lx4707
