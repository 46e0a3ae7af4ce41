// What the diagnostic tool knows of the router frames it serves: the names and sizes by the
// router-type byte the frame reports, the serial protocol and signal type names, and the names
// of the software components in version lists.
#pragma once

#include <cstdint>
#include <string>

namespace lx::omnidiag {

inline constexpr std::uint8_t kNoRouterType = 255;
inline constexpr std::uint16_t kTriStateSource = 0xF3F3;

struct RouterSize {
  int inputs = 0, outputs = 0, monitorOutputs = 0, powerSupplies = 0;
  bool operator==(const RouterSize&) const = default;
};

// "unknown" for a byte without a name.
std::string RouterTypeName(int routerType);
// All zero for a type without listed sizes.
RouterSize RouterSizeOf(int routerType);
// Types 28 and 56, which several views treat as small matrices.
bool IsSmallMatrix(int routerType);
// Types 8, 28 and 56 route a disconnected source: 0xF3F3, and 255 or 256 (8, 28) or 65535 (56).
bool IsTriStateSource(int routerType, int source);
// Protocol codes 0 to 10; "unknown" otherwise.
std::string ProtocolName(int code);
// "unknown" for a code without a name.
std::string SignalTypeName(int code);
// "Diag", "Mtrx", "Comm Boot" / "Comm Appl", "PLD0".."PLD2"; empty for other components.
std::string ComponentName(int component, int image);

}  // namespace lx::omnidiag
