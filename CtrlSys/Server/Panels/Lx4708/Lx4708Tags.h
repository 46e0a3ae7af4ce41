// The button functions and lamp codes the 4708's set-up, text and salvo screens light.
#pragma once

#include <cstdint>

#include "ConfigAtom.h"

namespace lx::panel::lx4708 {

inline constexpr std::int32_t kMenuTag = ConfigTag("BMNU");
inline constexpr std::int32_t kClearTag = ConfigTag("BCLR");
inline constexpr std::int32_t kSalvoTag = ConfigTag("BSVO");
inline constexpr std::int32_t kClearPresetTag = ConfigTag("BCPS");
inline constexpr std::int32_t kPageUpTag = ConfigTag("BPUP");
inline constexpr std::int32_t kPageDownTag = ConfigTag("BPDN");
inline constexpr std::int32_t kPanelLockTag = ConfigTag("BPLK");

// Brightness in the high nibble, colour in the low one.
inline constexpr std::int32_t kDim = 0x10;
inline constexpr std::int32_t kBright = 0x20;
inline constexpr std::int32_t kGreen = 2;
inline constexpr std::int32_t kLit = kDim | kGreen;
inline constexpr std::int32_t kSelected = kBright | kGreen;
inline constexpr std::int32_t kLockLamp = 0x11;  // the lock key of a locked panel

}  // namespace lx::panel::lx4708
