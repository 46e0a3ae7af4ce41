// The status client's window rectangle, kept per user in the registry (HKEY_CURRENT_USER,
// SOFTWARE\Quorvex\<subkey>, REG_DWORD WindowPos_L, WindowPos_R, WindowPos_T, WindowPos_B; right
// and bottom exclusive, in screen pixels).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx::statusdeck {

inline constexpr const char* kWindowPositionSubkey = "KC5390";

struct WindowRect {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Nothing unless WindowPos_L is there as a REG_DWORD; each other value missing reads as 0.
std::optional<WindowRect> ReadWindowPosition(const std::string& subkey);
// Creates the keys when missing.
void WriteWindowPosition(const std::string& subkey, const WindowRect& rect);

}  // namespace lx::statusdeck
