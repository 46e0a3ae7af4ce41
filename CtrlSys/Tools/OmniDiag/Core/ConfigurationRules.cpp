/*
 * Turns protocol and router type numbers into what the operator may see and choose. Each function
 * works from its arguments and the router tables alone and keeps no state.
 */
#include "OmniDiag/Core/ConfigurationRules.h"

#include <algorithm>

#include "OmniDiag/Core/RouterTables.h"

namespace lx::omnidiag {

ProtocolCapabilities CapabilitiesFor(int protocol) {
  // Starts from the defaults in the struct, so a case lists just its differences. Protocol 4 or an
  // unknown number keeps them all: four level rows, baud shown, no reply mode.
  ProtocolCapabilities row;
  switch (protocol) {
    case 9: row.replyModeShown = row.port1Shown = row.port2Shown = true; break;
    case 10:
      row.startupEditable = row.baudShown = row.scrambleEditable = false;
      row.levelRows = 1;
      row.levelValuesEditable = false;
      break;
    case 1:
    case 6:
      row.baudShown = false;
      row.replyModeShown = true;
      break;
    case 5:
      row.baudShown = row.scrambleEditable = false;
      row.replyModeShown = true;
      break;
    case 3: row.baudShown = false; break;
    case 2:
    case 7:
    case 8: row.replyModeShown = true; break;
    default: break;
  }
  return row;
}

std::vector<int> SignalTypesFor(int routerType, bool ethernetCapableCard) {
  std::vector<int> allowed;
  if (RouterSizeOf(routerType).monitorOutputs > 0) allowed.push_back(4);
  if (IsSmallMatrix(routerType)) {
    allowed.insert(allowed.end(), {3, 5});
    if (ethernetCapableCard) allowed.push_back(8);
  }
  switch (routerType) {
    case 8:
    case 12:
    case 64: allowed.insert(allowed.end(), {1, 2}); break;
    case 63:
    case 69:
    case 96:
    case 97:
    case 98: allowed.insert(allowed.end(), {6, 127}); break;
    case 99: allowed.insert(allowed.end(), {1, 2, 7}); break;
    default: break;
  }
  // In the order of the signal-type table.
  constexpr int kOrder[] = {1, 2, 3, 4, 5, 6, 127, 7, 8};
  // The codes were gathered rule by rule, so they are sorted here: type 8 with monitor outputs
  // gathers 4, 1, 2 and returns 1, 2, 4. A code missing from kOrder would be dropped, so a new
  // signal type must be added there too.
  std::vector<int> ordered;
  for (const int code : kOrder) {
    if (std::find(allowed.begin(), allowed.end(), code) != allowed.end()) ordered.push_back(code);
  }
  return ordered;
}

std::string SignalTypeLabel(int code, bool ethernetCapableCard) {
  if (code == 3 && ethernetCapableCard) return "Data Reverse";
  return SignalTypeName(code);
}

bool HasFixedRearMode(int routerType) {
  return routerType == 28 || routerType == 56 || routerType == 64;
}

}  // namespace lx::omnidiag
