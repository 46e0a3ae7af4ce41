#include "LabelPanel.h"

#include <algorithm>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "PanelCodes.h"
#include "PanelSession.h"

namespace lx::panel {
namespace {

constexpr std::array<std::uint8_t, 8> kColourOfPair{kGreen, kAmber, kYellow, kRed, kBlue, kPurple, kGrey, kUnnamedColour};

std::uint8_t ColourOfCode(std::int32_t code, std::int32_t pairs) {
  if (code < 1 || code > pairs * 2) return 0;
  return kColourOfPair[static_cast<std::size_t>((code - 1) / 2)];
}

void AppendBigEndian16(std::vector<std::uint8_t>& bytes, std::size_t value) {
  bytes.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
  bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
}

void AppendLines(std::vector<std::uint8_t>& bytes, const LabelCell& cell) {
  bytes.insert(bytes.end(), cell.text.begin(), cell.text.end());
}

}  // namespace

std::uint8_t ButtonColour(std::int32_t code) { return ColourOfCode(code, 7); }
std::uint8_t ListColour(std::int32_t code) { return ColourOfCode(code, 8); }

std::uint8_t LampByte(const LxPanelButton& button) {
  return button.lamp < 0 ? kLampDark : static_cast<std::uint8_t>(button.lamp & 0xFF);
}

std::vector<std::uint8_t> LampBytes(const CButtonArray& buttons, std::int32_t count) {
  std::vector<std::uint8_t> lamps(static_cast<std::size_t>(std::max(count, 0)), kLampDark);
  for (std::int32_t i = 0; i < count; ++i) {
    if (const LxPanelButton* button = buttons.GetButton(i)) lamps[static_cast<std::size_t>(i)] = LampByte(*button);
  }
  return lamps;
}

void LabelCell::Clear() {
  text.fill(' ');
  marker1 = 0;
  marker2 = 0;
}

void LabelCell::SetLine(int line, std::string_view lineText) {
  if (line < 0 || line >= kLines) return;
  char* start = text.data() + line * kLineWidth;
  std::fill(start, start + kLineWidth, ' ');
  const std::string_view shown = lineText.substr(0, kLineWidth);
  std::copy(shown.begin(), shown.end(), start + (kLineWidth - static_cast<int>(shown.size())) / 2);
}

std::string_view LabelCell::Line(int line) const {
  if (line < 0 || line >= kLines) return {};
  return std::string_view(text.data() + line * kLineWidth, kLineWidth);
}

LabelCell* CLabelCells::Cell(std::int32_t button) {
  return button < 0 || button >= Count() ? nullptr : &m_cells[static_cast<std::size_t>(button)];
}

const LabelCell* CLabelCells::Cell(std::int32_t button) const {
  return button < 0 || button >= Count() ? nullptr : &m_cells[static_cast<std::size_t>(button)];
}

std::span<const LabelCell> CLabelCells::Cells(std::int32_t first, std::int32_t count) const {
  const std::int32_t begin = std::clamp(first, 0, Count());
  const std::int32_t end = std::clamp(first + count, begin, Count());
  return std::span<const LabelCell>(m_cells).subspan(static_cast<std::size_t>(begin),
                                                     static_cast<std::size_t>(end - begin));
}

void CLabelCells::SetCellLine(std::int32_t button, int line, std::string_view text) {
  if (LabelCell* cell = Cell(button)) cell->SetLine(line, text);
}

void CLabelCells::ClearCells() {
  for (LabelCell& cell : m_cells) cell.Clear();
}

void CLabelCells::ShowConfiguredLabels(const CButtonArray& buttons) {
  ClearCells();
  for (std::int32_t i = 0; i < Count(); ++i) {
    const LxPanelButton* button = buttons.GetButton(i);
    if (!button) continue;
    for (int line = 0; line < LabelCell::kLines; ++line) {
      const std::string& label = button->labels[static_cast<std::size_t>(line)];
      if (label.size() <= static_cast<std::size_t>(LabelCell::kLineWidth)) SetCellLine(i, line, label);
    }
  }
}

std::uint8_t ButtonLamp(const LxPanelButton& button, bool active) {
  const std::uint8_t colour = ButtonColour(button.params[3]);
  return active ? ActiveLamp(colour) : LitLamp(colour);
}

bool KeepsLabels(const LxPanelButton& button) {
  return std::any_of(button.labels.begin(), button.labels.end(), [](const std::string& label) { return !label.empty(); });
}

void ShowDeviceNameOnButton(CLabelCells& cells, const LxPanelButton& button, const DeviceNameOf& nameOf) {
  static constexpr std::int32_t kSource = ConfigTag("BSRC");
  static constexpr std::int32_t kQuickSource = ConfigTag("BQSR");
  static constexpr std::int32_t kDestination = ConfigTag("BDST");
  static constexpr std::int32_t kSourceDestination = ConfigTag("B_SD");
  LabelCell* cell = cells.Cell(button.index);
  if (!cell || KeepsLabels(button)) return;
  if (button.function == kSource || button.function == kQuickSource || button.function == kDestination) {
    for (int line = 0; line < LabelCell::kLines; ++line) cell->SetLine(line, {});
    cell->SetLine(1, nameOf(button.params[0]));
  } else if (button.function == kSourceDestination) {
    cell->SetLine(0, nameOf(button.params[0]));
    cell->SetLine(2, nameOf(button.params[1]));
  }
}

void ShowOwnerOnButton(CLabelCells& cells, std::int32_t button, std::string_view userName) {
  cells.SetCellLine(button, 1, "BY");
  cells.SetCellLine(button, 2, userName);
}

DeviceListPage LayOutDeviceList(std::span<const std::int32_t> devices, std::span<const std::int32_t> slots,
                                std::int32_t page, std::int32_t current) {
  DeviceListPage laid;
  if (slots.empty() || page < 0) return laid;
  const std::size_t first = static_cast<std::size_t>(page) * slots.size();
  const std::size_t end = std::min(devices.size(), first + slots.size());
  for (std::size_t i = first; i < end; ++i) laid.shown.emplace_back(slots[i - first], devices[i]);
  laid.hasMore = end < devices.size();
  const auto found = std::find(devices.begin(), devices.end(), current);
  if (found != devices.end()) {
    const auto at = static_cast<std::size_t>(found - devices.begin());
    laid.currentElsewhere = at < first ? -1 : (at >= first + slots.size() ? 1 : 0);
  }
  return laid;
}

HRESULT CLabelPanelPart::SendIfDue(ILxSession* session, std::uint32_t ipAddress, std::uint16_t port,
                                   std::span<const std::uint8_t> compared, const PayloadBuilder& payload) {
  if (!session || !m_shadow.Due(compared)) return S_FALSE;
  const HRESULT hr = SendToPanel(*session, kPanelOutput, ipAddress, port, payload());
  if (FAILED(hr)) m_shadow.Forget();
  return hr;
}

std::vector<std::uint8_t> LabelShadowBytes(std::span<const LabelCell> cells, bool markers) {
  std::vector<std::uint8_t> bytes;
  for (const LabelCell& cell : cells) {
    AppendLines(bytes, cell);
    if (!markers) continue;
    bytes.push_back(cell.marker1);
    bytes.push_back(cell.marker2);
  }
  return bytes;
}

std::vector<std::uint8_t> LampStatesPayload(std::span<const std::uint8_t> lamps) {
  std::vector<std::uint8_t> bytes(3 + lamps.size());
  bytes[0] = 0x01;
  bytes[1] = 0x00;
  bytes[2] = static_cast<std::uint8_t>(lamps.size());
  std::copy(lamps.begin(), lamps.end(), bytes.begin() + 3);
  return bytes;
}

std::vector<std::uint8_t> OneMarkerLabelPayload(std::uint8_t part, std::span<const LabelCell> cells) {
  std::vector<std::uint8_t> bytes{0x01, 0x01, part};
  AppendBigEndian16(bytes, cells.size() * LabelCell::kLines * LabelCell::kLineWidth + 1);
  for (const LabelCell& cell : cells) {
    bytes.push_back(cell.marker1);
    AppendLines(bytes, cell);
  }
  bytes.push_back(0);
  return bytes;
}

std::vector<std::uint8_t> TwoMarkerLabelPayload(std::span<const LabelCell> cells) {
  constexpr std::size_t kCellBytes = 2 + LabelCell::kLines * LabelCell::kLineWidth;
  std::vector<std::uint8_t> bytes{0x01, 0x01, 0x00};
  AppendBigEndian16(bytes, cells.size() * kCellBytes);
  for (const LabelCell& cell : cells) {
    bytes.push_back(cell.marker1);
    bytes.push_back(cell.marker2);
    AppendLines(bytes, cell);
  }
  return bytes;
}

std::uint8_t LabelLayoutCode(const LabelCell& cell, std::uint8_t previous) {
  const auto used = [&cell](int line) { return cell.Line(line).find_first_not_of(' ') != std::string_view::npos; };
  const bool top = used(0), middle = used(1), bottom = used(2);
  if (!top && middle && !bottom) return 1;
  if (top && !middle && bottom) return 2;
  if (top && middle && bottom) return 3;
  return previous;
}

std::vector<std::uint8_t> LabelGroupPayload(std::uint8_t group, std::span<const LabelCell> cells,
                                            std::span<const std::uint8_t> layoutCodes, std::size_t padding,
                                            std::optional<std::uint16_t> announcedLength) {
  constexpr std::size_t kCountedBytes = 2 + LabelCell::kLines * LabelCell::kLineWidth;
  std::vector<std::uint8_t> bytes{0x01, 0x01, group};
  AppendBigEndian16(bytes, announcedLength.value_or(cells.size() * kCountedBytes));
  for (std::size_t i = 0; i < cells.size(); ++i) {
    bytes.push_back(cells[i].marker1);
    bytes.push_back(cells[i].marker2);
    bytes.push_back(i < layoutCodes.size() ? layoutCodes[i] : 0);
    AppendLines(bytes, cells[i]);
  }
  bytes.insert(bytes.end(), padding, 0);
  return bytes;
}

std::vector<std::uint8_t> TextDisplayPayload(std::uint8_t part, std::string_view text) {
  std::vector<std::uint8_t> bytes{0x01, 0x01, part};
  AppendBigEndian16(bytes, text.size());
  bytes.insert(bytes.end(), text.size() / 4, 0);
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::vector<std::uint8_t> DisplayBlockPayload(std::uint8_t block, std::span<const std::uint8_t> attributes,
                                              std::string_view text) {
  std::vector<std::uint8_t> bytes{0x01, 0x01, block};
  AppendBigEndian16(bytes, text.size());
  bytes.insert(bytes.end(), attributes.begin(), attributes.end());
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

std::vector<std::uint8_t> LabelIlluminationPayload(const LabelIllumination& levels) {
  constexpr std::array<std::uint8_t, kLcdColourLevels> kLcdRegisters{0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0,
                                                                    0xC0, 0xD0, 0xE0, 0x30, 0x31, 0xF0, 0xF1};
  std::vector<std::uint8_t> bytes{16, 0x20, levels.buttonHigh, 0x10, levels.buttonLow};
  for (std::size_t i = 0; i < kLcdRegisters.size(); ++i) {
    bytes.push_back(kLcdRegisters[i]);
    bytes.push_back(levels.lcd[i]);
  }
  return bytes;
}

}  // namespace lx::panel
