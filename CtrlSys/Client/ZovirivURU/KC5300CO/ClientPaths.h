// The folders of the operator client and its per-workstation switches. On a workstation whose
// users log in with their own accounts (ZovirivURUUseLogin not 0) the user-local folder (kind 14)
// is the user's own (the shared one when the user's cannot be made); the panels and logs
// folders stay in the shared tree.
#pragma once

#include <cstdint>
#include <string>

namespace lx::kc5300 {

// The system path of `kind` (0 to 17; "" for others) as the client sees it, resolved once.
const std::string& GetClientSystemPath(int kind, bool noFallback);

// ZovirivURUUseLogin under the per-host configuration key, 0 when missing or not a REG_DWORD.
std::uint32_t ReadZovirivURUUseLogin();

}  // namespace lx::kc5300
