// What the switch point setup view shows and changes of an output's switch-point entry, by
// router model: the columns of its list, the choices it offers and how a choice changes an
// entry (a change flips the entry's raw bit and sets its flag; the raw bits no choice names
// stay as read).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OmniConfig/Core/BulkReads.h"

namespace lx::omniconfig {

enum class SwitchChoice { kReclock, kFieldFrame, kLine, kCrossfade, kReference };

// Routers with switch points: 63, 65, 67, 69, 71 to 79, 96 to 100 and 102.
bool HasSwitchPointSetup(std::uint32_t productId);
// Whether the model has the dual video reference option.
bool HasDualReferenceOption(std::uint32_t productId);
// The list's columns after "Output"; the reference column only with dual reference on.
std::vector<SwitchChoice> SwitchPointColumns(std::uint32_t productId, bool dual);
std::string SwitchPointColumnTitle(SwitchChoice column);
std::string SwitchPointCell(SwitchChoice column, const SwitchPointEntry& entry);
// The choices the view offers for the model (the reference with dual reference on).
std::vector<SwitchChoice> SwitchPointChoices(std::uint32_t productId, bool dual);

// The choices made: each either left as it is or set (true: bypass, frame, SD line,
// crossfade on, reference 2).
struct SwitchPointEdit {
  std::optional<bool> bypass, frame, sdLine, crossfade, reference2;
};
// Applies the choices the model takes to `entry`; true when it changed.
bool ApplySwitchPointEdit(std::uint32_t productId, const SwitchPointEdit& edit,
                          SwitchPointEntry& entry);

// The HD formats of the NTSC/PAL reference options, as the switch point codes of references 1
// and 2 carry them.
inline constexpr std::uint32_t kFormat1080i = 0, kFormat1080p = 1, kFormat720p = 2;

}  // namespace lx::omniconfig
