// The expansion panels of a master panel: sub-panels (TB16, TB32, 4704, 4706) whose buttons are
// appended to the master's button array, whose presses the master handles as presses of those
// buttons, and whose lamps and illumination the master sends. One record per registered panel,
// kept in ascending panel-ID order; a panel stays registered as long as the master lives.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "ButtonArray.h"
#include "ResendShadow.h"

namespace lx::panel {

struct ExpansionPanelRecord {
  std::int32_t panelId = 0;
  std::uint32_t ipAddress = 0;  // network order
  std::int32_t firstButton = 0;  // the master's index of the expansion's button 0
  std::int32_t endButton = 0;    // first button + the expansion's button count
  // What a label master keeps of the expansion: its pages by number (the expansion's own button
  // indexes) and what it last sent the expansion. The text masters leave them empty.
  std::map<std::int32_t, std::string> pageNames;
  std::map<std::int32_t, CButtonArray> pages;
  CResendShadow sent;
};

using ExpansionRegistry = std::map<std::int32_t, ExpansionPanelRecord>;

// The lamp message of a remote panel without a display (TB16, TB32): a blank text of 16
// characters behind four zero attribute bytes, then its lamps.
inline constexpr std::uint16_t kRemotePanelTextLength = 16;
inline constexpr std::uint16_t kRemotePanelAttributeLength = 4;

// The lines of an expansion's files that its master reads when it registers: its configuration
// file and, for a master that keeps them, its Set-Up file.
struct ExpansionFiles {
  std::vector<std::string> config;
  std::vector<std::string> setUp;
};

// The expansion's configuration lines into the master's buttons: each PANEL_BUTTON_FUNCTION
// line's index moved by the record's first button; a source button's third ID becomes
// `sourceDestination` when that is not 0 (a single-destination master's XY destination).
// Other lines are skipped.
void AddExpansionButtons(const std::vector<std::string>& lines, const ExpansionPanelRecord& record,
                         std::int32_t sourceDestination, CButtonArray* buttons);

// Message 289 to an expansion: the master display's shape with a blank text (2, 1, 1, the text
// length, zero attributes, blanks), then the count and lamp bytes of the expansion's buttons.
std::vector<std::uint8_t> ExpansionLampPayload(const ExpansionPanelRecord& record, const CButtonArray& buttons,
                                               std::uint16_t textLength, std::uint16_t attributeLength);

}  // namespace lx::panel
