/*
 * Holds the text and attributes of the button cells and builds the byte messages that carry cells,
 * lamps and brightness to the panel. Screens write into m_cells by cell and line, and nothing goes
 * out until one of the send methods is called. SendCellDisplays compares m_cells with m_sent, the
 * copy of what was last passed on, while the change test for lamps belongs to the button array.
 * Each send method first checks for a session. The free functions at the end shape text for the
 * 8-character lines and leave placing it in a cell to the caller.
 */
#include "Lx4708Cells.h"

#include <algorithm>

#include "ButtonArray.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kLampsCommand = 0x3A;
// Two attribute bytes and 3 x 8 characters make 26 bytes a cell, so 16 cells give 416, sent in
// CellsPayload as 0x01 0xA0.
constexpr std::uint16_t kCellBytes = CLx4708Cells::kCells * (2 + CLx4708Cells::kLines * CLx4708Cells::kWidth);
// The brightness classes in the order the panel expects them: bright and dim lamps, then the
// LCD levels in the order of Lx4708Brightness::lcd.
constexpr std::array<std::uint8_t, 2 + Lx4708Brightness::kLcdLevels> kBrightnessClasses{
    0x20, 0x10, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};

std::string Blanks() { return std::string(CLx4708Cells::kWidth, ' '); }

bool ValidPlace(int cell, int line) {
  return cell >= 0 && cell < CLx4708Cells::kCells && line >= 0 && line < CLx4708Cells::kLines;
}

}  // namespace

CLx4708Cells::CLx4708Cells(ILx4708PanelView& view) : m_view(view) {
  Clear();
  // Both copies start equal, so the comparison alone would find nothing to send; m_everSent is
  // what lets the first send through.
  m_sent = m_cells;
}

void CLx4708Cells::Clear() {
  for (Cell& cell : m_cells) {
    cell.lines.fill(Blanks());
    cell.attributeA = 0;
    cell.attributeB = 0;
  }
}

// Does no range check; callers test the place with ValidPlace first.
std::string& CLx4708Cells::Line(int cell, int line) {
  return m_cells[static_cast<std::size_t>(cell)].lines[static_cast<std::size_t>(line)];
}

void CLx4708Cells::Write(int cell, int line, std::string_view text) {
  text = text.substr(0, std::min<std::size_t>(text.size(), kWidth));
  // An odd remainder leaves the extra blank on the right: "LOW" starts at column (8 - 3) / 2 = 2,
  // with three blanks behind it.
  const std::size_t column = (kWidth - text.size()) / 2;
  // Replaces as many characters as it writes, so the line stays exactly 8 long, which CellsPayload
  // relies on.
  Line(cell, line).replace(column, text.size(), text);
}

void CLx4708Cells::SetCellText(int cell, int line, std::string_view text) {
  if (!ValidPlace(cell, line)) return;
  Line(cell, line) = Blanks();
  Write(cell, line, text);
}

void CLx4708Cells::PutCentred(int cell, int line, std::string_view text) {
  // "XY" put over "ABCDEFGH" starts at column 3 and gives "ABCXYFGH".
  if (ValidPlace(cell, line)) Write(cell, line, text);
}

void CLx4708Cells::SetAttributeA(int cell, bool on) {
  if (ValidPlace(cell, 0)) m_cells[static_cast<std::size_t>(cell)].attributeA = on ? 1 : 0;
}

void CLx4708Cells::SetAttributeB(int cell, bool on) {
  if (ValidPlace(cell, 0)) m_cells[static_cast<std::size_t>(cell)].attributeB = on ? 1 : 0;
}

void CLx4708Cells::ShowLockedByUser(int cell, std::int32_t userId) {
  SetCellText(cell, 1, "BY");
  SetCellText(cell, 2, m_view.UserName(userId));
}

std::vector<std::uint8_t> CLx4708Cells::LampsPayload(const CButtonArray& buttons) {
  std::vector<std::uint8_t> payload{0x01, 0x00, kLampsCommand};
  for (std::int32_t index = 0; index < kButtons; ++index) {
    const LxPanelButton* button = buttons.GetButton(index);
    // A missing button or a lamp value of 0 or less still takes a byte, so that the position in
    // the message keeps matching the button index.
    payload.push_back(button && button->lamp > 0 ? static_cast<std::uint8_t>(button->lamp) : 0);
  }
  return payload;
}

std::vector<std::uint8_t> CLx4708Cells::CellsPayload() const {
  std::vector<std::uint8_t> payload{0x01, 0x01, 0x01, static_cast<std::uint8_t>(kCellBytes >> 8),
                                    static_cast<std::uint8_t>(kCellBytes & 0xFF)};
  for (const Cell& cell : m_cells) {
    payload.push_back(cell.attributeA);
    payload.push_back(cell.attributeB);
    // Lines follow each other without length or separator; a line that was not 8 characters would
    // shift everything after it and break the size in the header.
    for (const std::string& line : cell.lines) payload.insert(payload.end(), line.begin(), line.end());
  }
  return payload;
}

std::vector<std::uint8_t> CLx4708Cells::BrightnessPayload(const Lx4708Brightness& brightness) {
  // levels[i] is paired with kBrightnessClasses[i], so this order and that table must change
  // together.
  std::vector<std::int32_t> levels{brightness.brightLamps, brightness.dimLamps};
  levels.insert(levels.end(), brightness.lcd.begin(), brightness.lcd.end());
  std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(kBrightnessClasses.size())};
  for (std::size_t i = 0; i < kBrightnessClasses.size(); ++i) {
    payload.push_back(kBrightnessClasses[i]);
    payload.push_back(static_cast<std::uint8_t>(levels[i]));
  }
  return payload;
}

bool CLx4708Cells::CellsNeedSending() {
  const std::uint32_t now = m_view.TickCount();
  // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 1000 it is
  // 1256 ms. Unchanged cells are held back up to and including 5000 ms.
  if (m_everSent && now - m_lastSend <= kResendMs && m_cells == m_sent) return false;
  // Asking already records the cells as sent, so a true result must be followed by the send.
  m_sent = m_cells;
  m_lastSend = now;
  m_everSent = true;
  return true;
}

void CLx4708Cells::SendButtonLamps() {
  if (!m_view.HasSession() || !m_view.Buttons().LampsNeedSending()) return;
  m_view.SendToPanel(kLx4708DisplayCode, LampsPayload(m_view.Buttons()));
}

void CLx4708Cells::SendCellDisplays() {
  // The session is tested first because CellsNeedSending marks the cells as sent; without a
  // session a change would otherwise count as delivered.
  if (!m_view.HasSession() || !CellsNeedSending()) return;
  m_view.SendToPanel(kLx4708DisplayCode, CellsPayload());
}

void CLx4708Cells::SendLampsAndDisplays() {
  SendButtonLamps();
  SendCellDisplays();
}

void CLx4708Cells::SendIlluminationLevels() {
  // There is no change test here: with a session, each call sends all levels.
  if (m_view.HasSession()) m_view.SendToPanel(kLx4708BrightnessCode, BrightnessPayload(m_view.Brightness()));
}

std::string BrightnessName(std::int32_t code) {
  switch (code) {
    case 1: return "HIGH";
    case 2: return "MEDIUM";
    case 3: return "LOW";
    default: return {};
  }
}

std::array<std::string, 2> SplitIntoTwoLines(std::string_view text) {
  const std::size_t width = CLx4708Cells::kWidth;
  // "STUDIO CAMERA 12" gives "STUDIO C" and "AMERA 12"; anything after 16 characters is dropped.
  // The size test keeps substr from starting past the end, which would throw.
  return {std::string(text.substr(0, width)), std::string(text.size() > width ? text.substr(width, width) : "")};
}

std::array<std::string, 2> SplitVersionText(std::string_view text) {
  const std::size_t first = 7;
  return {std::string(text.substr(0, first)), std::string(text.size() > first ? text.substr(first) : "")};
}

std::string FormatPanelIdEntry(std::int64_t entry) {
  if (entry <= 0) return UnderscoreField("", CLx4708Cells::kWidth);
  const std::string digits = std::to_string(entry);
  // Must come before the subtraction below, which is unsigned and would wrap for 9 or more digits.
  // 1234 gives "____1234", 123456789 gives "ID ERROR".
  if (digits.size() > static_cast<std::size_t>(CLx4708Cells::kWidth)) return "ID ERROR";
  return std::string(CLx4708Cells::kWidth - digits.size(), '_') + digits;
}

std::string ComposeNameField(std::string_view categoryName, std::string_view typed) {
  const std::size_t width = CLx4708Cells::kWidth;
  if (categoryName.size() >= width) return std::string(categoryName.substr(0, width));
  const std::size_t room = width - categoryName.size();
  // With "CAM" there is room for 5: typed "123456" shows as "CAM23456", so the latest characters
  // stay visible, and "12" shows as "CAM12___".
  if (typed.size() > room) typed = typed.substr(typed.size() - room);
  return UnderscoreField(std::string(categoryName) + std::string(typed), width);
}

std::string UnderscoreField(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, std::min(text.size(), width)));
  // The text was cut to the width above, so this only ever pads.
  field.resize(width, '_');
  return field;
}

}  // namespace lx::panel
