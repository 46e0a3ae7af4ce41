// How a destination level's cell looks: the text its status shows and the colour its status and
// lock/protect state give it. Colours are 24-bit values with red in bits 0 to 7, green 8 to 15
// and blue 16 to 23.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "Interfaces/LxTypes.h"

namespace lx::statusdeck {

using Colour = std::uint32_t;

constexpr Colour Rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return Colour(red) | Colour(green) << 8 | Colour(blue) << 16;
}

inline constexpr Colour kWhite = Rgb(255, 255, 255);          // an ordinary routed level
inline constexpr Colour kLightBlue = Rgb(85, 85, 255);        // routed over a tieline
inline constexpr Colour kLightRed = Rgb(255, 85, 85);         // locked or path-locked
inline constexpr Colour kLightYellow = Rgb(255, 255, 85);     // protected or path-protected
inline constexpr Colour kFlashGreen = Rgb(85, 255, 85);       // where every change's fade starts
inline constexpr Colour kPaleGreen = Rgb(204, 255, 204);      // status columns, primary-level layout
inline constexpr Colour kGold = Rgb(220, 208, 0);             // destination columns, primary-level layout

inline constexpr const char* kUnknownSourceText = "********";
inline constexpr const char* kMissingLevelText = "--------";

// The statuses under which a cell shows the routed source's name.
bool ShowsSourceName(LxStatus status);

// The text of a status that does not show a source name (eight blanks for one not listed).
std::string StatusText(LxStatus status);

// The colour a change of the cell fades to; nothing when the status leaves the colour as it is.
std::optional<Colour> FadeTarget(LxStatus status, LxLockProtRel lockProtect);

// The colour a cell takes at once, without a flash.
Colour SteadyColour(LxStatus status, LxLockProtRel lockProtect);

// One step of a fade: each of red, green and blue moves 2 toward the target, or onto it.
Colour FadeStep(Colour current, Colour target);

}  // namespace lx::statusdeck
