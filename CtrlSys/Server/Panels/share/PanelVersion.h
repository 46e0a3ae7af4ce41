// A software version a panel reports: the software number (four BCD digits), then three
// two-digit parts.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

namespace lx::panel {

using PanelVersion = std::array<std::int32_t, 4>;

// "SV" and the software number in 4 digits, "-", and the three parts in 2 digits each (numbers
// wider than their field are written whole).
inline std::string FormatPanelVersion(const PanelVersion& version) {
  char text[64];
  std::snprintf(text, sizeof text, "SV%04ld-%02ld%02ld%02ld", static_cast<long>(version[0]),
                static_cast<long>(version[1]), static_cast<long>(version[2]), static_cast<long>(version[3]));
  return text;
}

}  // namespace lx::panel
