// What the configuration view lets the operator see and change: by the router's serial
// protocol (which serial settings are shown, which combos editable, how many level rows) and
// by the router type and control card (which signal types a level may carry).
#pragma once

#include <string>
#include <vector>

namespace lx::omnidiag {

struct ProtocolCapabilities {
  bool startupEditable = true, baudShown = true;
  int defaultBaudIndex = 2;
  bool replyModeShown = false, port1Shown = false, port2Shown = false;
  bool scrambleEditable = true, rearEditable = true;
  int levelRows = 4;
  bool levelValuesEditable = true;  // off: only the signal type of a level row
};
// Protocols not in the table get the row of the unknown protocol (255).
ProtocolCapabilities CapabilitiesFor(int protocol);

// The signal types a level of this router may carry, in the signal-type table's order.
std::vector<int> SignalTypesFor(int routerType, bool ethernetCapableCard);
// Type 3 is "Data Reverse" on Ethernet-capable cards.
std::string SignalTypeLabel(int code, bool ethernetCapableCard);

// Types 28, 56 and 64 have a fixed rear diagnostic port mode.
bool HasFixedRearMode(int routerType);

}  // namespace lx::omnidiag
