// The status client's window rectangle, kept per user in the registry (ClientShell's
// WindowEdges.h under the subkey below), right and bottom exclusive.
#pragma once

#include "WindowEdges.h"

namespace lx::statusdeck {

inline constexpr const char* kWindowPositionSubkey = "KC5390";

}  // namespace lx::statusdeck
