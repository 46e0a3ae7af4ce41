#include "ExpansionPanels.h"

#include <sstream>

#include "ConfigAtom.h"
#include "PanelFields.h"

namespace lx::panel {

namespace {

void PutWord(std::vector<std::uint8_t>* payload, std::uint16_t value) {
  payload->push_back(static_cast<std::uint8_t>(value >> 8));
  payload->push_back(static_cast<std::uint8_t>(value & 0xFF));
}

}  // namespace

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
  std::vector<std::uint8_t> payload{0x02, 0x01, 0x01};
  PutWord(&payload, textLength);
  payload.insert(payload.end(), attributeLength, 0);
  payload.insert(payload.end(), textLength, ' ');
  const auto count = static_cast<std::uint16_t>(std::max(record.endButton - record.firstButton, 0));
  PutWord(&payload, count);
  for (std::int32_t index = record.firstButton; index < record.endButton; ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    payload.push_back(button ? static_cast<std::uint8_t>(button->lamp) : 0);
  }
  return payload;
}

}  // namespace lx::panel
