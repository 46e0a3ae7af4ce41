#include "ExpansionPanels.h"

#include <sstream>

#include "ConfigAtom.h"
#include "MultiLineDisplay.h"
#include "PanelFields.h"

namespace lx::panel {


void AddExpansionButtons(const std::vector<std::string>& lines, const ExpansionPanelRecord& record,
                         std::int32_t sourceDestination, CButtonArray* buttons) {
  for (const std::string& line : lines) {
    std::istringstream fields(line);
    std::string keyword;
    ReadTabField(fields, &keyword);
    if (keyword != "PANEL_BUTTON_FUNCTION") continue;
    std::string function;
    ReadTabField(fields, &function);
    LxPanelButton button;
    button.function = CConfigAtom::GetButtonFunction(function);
    fields >> button.index >> button.params[0] >> button.params[1] >> button.params[2] >> button.params[3];
    const std::int32_t count = record.endButton - record.firstButton;
    if (button.index < 0 || button.index >= count) continue;  // the expansion has no such button
    button.index += record.firstButton;
    if (button.function == ConfigTag("BSRC") && sourceDestination != 0) button.params[2] = sourceDestination;
    buttons->AddButton(button);
  }
}

std::vector<std::uint8_t> ExpansionLampPayload(const ExpansionPanelRecord& record, const CButtonArray& buttons,
                                               std::uint16_t textLength, std::uint16_t attributeLength) {
  return DisplayMessagePayload(std::string(textLength, ' '), std::vector<std::uint8_t>(attributeLength, 0), buttons,
                               record.firstButton, record.endButton);
}

}  // namespace lx::panel
