// Where a client program's main window was, kept per user in the registry under
// HKEY_CURRENT_USER\SOFTWARE\Quorvex\<subkey> as the REG_DWORD values WindowPos_L, WindowPos_R,
// WindowPos_T and WindowPos_B, in screen pixels. The values are kept as each program wrote them:
// ArdoApp stores the right and bottom edges inclusive, StatusDeck exclusive, and each reads its
// own back. Failures are silent: the position is then not saved or not restored.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx::client {

struct WindowEdges {
  std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// Nothing unless WindowPos_L is there as a REG_DWORD; each other value missing reads as 0.
std::optional<WindowEdges> ReadWindowEdges(const std::string& subkey);
// Creates the keys when missing.
void WriteWindowEdges(const std::string& subkey, const WindowEdges& edges);

}  // namespace lx::client
