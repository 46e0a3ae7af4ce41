// What the router settings view checks before it writes: the expansion typed (mode, index,
// local ranges) against the router model, and the card's new address; and the cards whose
// router this tool does not configure.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "OmniConfig/Core/RouterConfigDoc.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

// Frames of the model can be expanded: its own sizes differ from the expanded system's.
bool ExpansionPossible(const RouterModel& model);

// The fields as typed: index, local input start and end, local output start and end (empty
// when not given).
struct ExpansionEntry {
  std::uint32_t mode = kMainStandalone;
  std::array<std::string, 5> fields;
  bool preSwitch = false;
};

// The expansion to write, or the fault: a model that cannot expand writes a standalone frame
// with its full ranges and the index read from the card; a standalone frame fills what was
// not given; an index of 0 or 255, a missing field, or a local range outside the expanded
// system's inputs or outputs (or reversed) is refused.
std::string BuildExpansion(const ExpansionEntry& entry, const RouterModel& model,
                           std::uint32_t readIndex, ExpansionSettings& settings);

// The card's new address: 192.168.101.x is kept for the system's own use and 255.255.255.255
// is no address; 0.0.0.0 may be written.
std::string CheckCardAddress(const std::array<std::uint8_t, 4>& address);

// Why this tool does not configure the router of the card read, in the operator's words (the
// model's name and the tool to use instead); empty when it does. Control cards of other types
// than 263, 353, 374, 529, 666 and 833, the routers 64 and 12, the hybrid routers of card type
// 833, and the routers 98 and 69 when Control 1 speaks the Utah protocol (2) are refused.
std::string UnsupportedRouterText(const CardIdentity& card, std::uint32_t control1Protocol);

}  // namespace lx::omniconfig
