/*
 * Builds the payloads that carry lamps and screens to the panel; it neither sends them nor keeps
 * state. AppendLampBlock writes the part that the lamp and download messages share, while the
 * screen bytes come from the display and get a new heading. Lamps and page must be final before a
 * call, since both are read as they stand.
 */
#include "Lx4707Messages.h"

namespace lx::panel::lx4707 {

namespace {

void AppendLampBlock(const CButtonArray& buttons, std::vector<std::uint8_t>* payload) {
  payload->push_back(static_cast<std::uint8_t>(kLampBytes >> 8));
  payload->push_back(static_cast<std::uint8_t>(kLampBytes & 0xFF));
  for (std::int32_t index = 0; index < kLampBytes; ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    // A missing button or a lamp of zero or less still adds a 0, so the block keeps its 116 bytes.
    payload->push_back(button && button->lamp > 0 ? static_cast<std::uint8_t>(button->lamp & 0xFF) : 0);
  }
}

}  // namespace

std::vector<std::uint8_t> LampPayload(const CButtonArray& buttons) {
  std::vector<std::uint8_t> payload{1};
  AppendLampBlock(buttons, &payload);
  return payload;
}

std::vector<std::uint8_t> ScreenPayload(const CPanelDisplay& display, bool eightLineForm) {
  // The shared form is 1, 1, display number, count, attributes, characters: the 4707 puts its
  // display number 2 and the form byte before the count.
  const std::vector<std::uint8_t> screen = display.ScreenPayload(2, false);
  std::vector<std::uint8_t> payload{1, 1, 2, static_cast<std::uint8_t>(eightLineForm ? 1 : 0)};
  payload.insert(payload.end(), screen.begin() + 3, screen.end());
  payload.push_back(0);
  return payload;
}

std::vector<std::uint8_t> DownloadingPayload(const CPanelDisplay& display, const CButtonArray& buttons) {
  std::vector<std::uint8_t> payload = display.ScreenPayload(1, false);
  payload[0] = 2;
  AppendLampBlock(buttons, &payload);
  payload.push_back(0);
  payload.push_back(0);
  return payload;
}

}  // namespace lx::panel::lx4707
