// The 4754's display window: a screen of 8 lines of 42 characters drawn from the route (the XY
// page, the multi-destination page or the information page) and shown, in the display-and-
// buttons mode, on the labels of the first five buttons of each row. The route pages go by
// field under column headers, the information page line by line; on the home page the window's
// lamps are 0x23. The information page's page keys light only while there are lines to page to.
#include <algorithm>
#include <cstring>

#include "Lx4754.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kColourThree = 3;
constexpr std::uint8_t kWindowLamp = kBrightnessActive | kColourThree;
constexpr int kWindowColumns = 5;
constexpr int kWindowRows = 3;
constexpr int kRowButtons = 18;
constexpr int kWidth = LabelCell::kLineWidth;
// The screen columns each window column shows in the field layout (the fifth is the flag line).
constexpr int kFieldColumns[] = {0, 11, 22, 33};
constexpr const char* kHeaders[] = {nullptr, " PRESET ", " STATUS ", "LVL/DST ", "_S_I_L_B"};

bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

bool IsXYState(std::int32_t state) {
  return (state >= CGraphicXYMDPanel::kXY && state <= CGraphicXYMDPanel::kXYDestSuffix) ||
         state == CGraphicXYMDPanel::kLevelAssignSource || state == CGraphicXYMDPanel::kLevelAssignDest;
}

bool IsMDState(std::int32_t state) {
  return state >= CGraphicXYMDPanel::kMDPageNumber && state <= CGraphicXYMDPanel::kMDDestSuffix;
}

// The states whose window lights on the home page: the route pages, their suffix and level pages.
bool LightsWindow(std::int32_t state) {
  using S = CGraphicXYMDPanel;
  static constexpr std::int32_t kStates[] = {S::kXY, S::kXYSourceSuffix, S::kXYDestSuffix, S::kMD, S::kMDSourceSuffix,
                                             S::kMDDestSuffix, S::kLevelAssignSource, S::kLevelAssignDest, S::kInfo};
  return std::find(std::begin(kStates), std::end(kStates), state) != std::end(kStates);
}

// Screen line l shows on window row (l + 1) / 3 at label line (l + 1) % 3: row 0's top line
// stays free for the column headers.
int WindowRow(int screenLine) { return (screenLine + 1) / LabelCell::kLines; }
int WindowLine(int screenLine) { return (screenLine + 1) % LabelCell::kLines; }

}  // namespace

std::int32_t CLx4754::WindowButton(int row, int column) { return row * kRowButtons + column; }

bool CLx4754::InWindow(std::int32_t button) {
  return button >= 0 && button % kRowButtons < kWindowColumns && button / kRowButtons < kWindowRows;
}

void CLx4754::CreateDisplay() {
  CGraphicXYMDPanel::CreateDisplay();
  if (RouteBuilder()) m_screen = std::make_unique<CPanelDisplay>(RouteBuilder());
}

// Colour 3 exists only on the 4754: a button whose colour parameter is 15 or 16 lights in it
// wherever its lamp is its colour's (which the shared rules leave as colour 0).
void CLx4754::LightColourThree() {
  for (std::int32_t index = 0; index < Buttons().Count(); ++index) {
    LxPanelButton* button = Buttons().GetButton(index);
    const std::int32_t code = button ? button->params[3] : 0;
    if ((code == 15 || code == 16) && button->lamp > 0 && (button->lamp & 0x0F) == 0) button->lamp |= kColourThree;
  }
}

void CLx4754::DrawScreen() {
  LightColourThree();
  m_windowShowsScreen = false;
  if (!m_screen || !Params().session) return;
  const std::int32_t state = State();
  if (state == kInfo) {
    ShowInfoScreen();
    return;
  }
  const std::int32_t route = ShownState();
  if (state == kPanelLocked && route != kXY && route != kMD) return;
  if (IsXYState(route)) {
    m_screen->SetFirstEntry(m_pagingDivider ? VfdFirstLevel() : LevelListStart());
    m_screen->ShowXYPage(route == kLevelAssignSource, route == kLevelAssignDest, HasMixedSources());
  } else if (IsMDState(route)) {
    m_screen->SetFirstEntry(m_pagingDivider ? VfdFirstEntry() : MDListStart());
    m_screen->ShowMDPage();
  } else {
    return;
  }
  const bool xy = IsXYState(route);
  const bool list = route == (xy ? kXYSourceList : kMDSourceList) || route == (xy ? kXYDestList : kMDDestList);
  const bool suffix = route == (xy ? kXYSourceSuffix : kMDSourceSuffix) || route == (xy ? kXYDestSuffix : kMDDestSuffix);
  if (m_displayMode && ((Page() == 1 && !list) || suffix)) CopyScreenColumns(state);
  if (LightsWindow(state)) SetWindowLamps();
}

// The information page line by line, its page keys lit while there is a page before or after.
void CLx4754::ShowInfoScreen() {
  m_screen->SetFirstEntry(InfoScroll());
  const std::int32_t saved = SavedState();
  if (saved == kXY) {
    m_screen->ShowXYMessagesPage(m_pagingDivider ? VfdFirstLevel() : LevelListStart());
  } else if (saved == kMD) {
    m_screen->ShowMDMessagesPage(m_pagingDivider ? VfdFirstEntry() : MDListStart());
  } else if (saved == kSalvoArmed) {
    m_screen->ShowUserMessagesPage();
  }
  const std::int32_t window = Shape().displayWindow;
  for (std::int32_t index = 0; index < Buttons().Count(); ++index) {
    LxPanelButton* button = Buttons().GetButton(index);
    if (!button || button->index < 0) continue;
    if (Is(*button, "BPDN")) {
      button->lamp = InfoScroll() + window < m_screen->LineCount() ? ButtonLamp(*button, false) : kLampDark;
    } else if (Is(*button, "BPUP")) {
      button->lamp = InfoScroll() >= window ? ButtonLamp(*button, false) : kLampDark;
    }
  }
  if (m_displayMode && VfdFirstLevel() == 0) CopyScreenLines();
  SetWindowLamps();
}

void CLx4754::ClearDisplayWindow() {
  for (int row = 0; row < kWindowRows; ++row) {
    for (int column = 0; column < kWindowColumns; ++column) {
      LabelCell* cell = LabelCells().Cell(WindowButton(row, column));
      if (cell) std::fill(cell->text.begin(), cell->text.end(), ' ');
    }
  }
  m_windowShowsScreen = true;
}

void CLx4754::WriteWindow(int row, int column, int line, std::string_view text) {
  LabelCell* cell = LabelCells().Cell(WindowButton(row, column));
  if (!cell) return;
  std::string piece(text.substr(0, kWidth));
  piece.resize(kWidth, ' ');
  std::memcpy(cell->text.data() + line * kWidth, piece.data(), kWidth);
}

std::string_view CLx4754::ScreenLine(int line) const {
  return std::string_view(m_screen->Screen()).substr(static_cast<std::size_t>(line * CPanelDisplay::kColumns),
                                                     CPanelDisplay::kColumns);
}

// Screen columns 0 to 39 in five pieces of 8 (columns 40 and 41 are not shown).
void CLx4754::CopyScreenLines() {
  ClearDisplayWindow();
  for (int line = 0; line < CPanelDisplay::kLines; ++line) {
    const std::string_view text = ScreenLine(line);
    for (int column = 0; column < kWindowColumns; ++column) {
      WriteWindow(WindowRow(line), column, WindowLine(line), text.substr(static_cast<std::size_t>(column * kWidth)));
    }
  }
}

// The screen's fields under the column headers, and a flag line: '*' for a line mark in column
// 41, the lock letters of the status and level cells, and the breakaway star, which only the
// route pages themselves show (not their suffix pages, nor a locked panel's screen).
void CLx4754::CopyScreenColumns(std::int32_t state) {
  ClearDisplayWindow();
  for (int column = 1; column < kWindowColumns; ++column) {
    WriteWindow(0, column, 0, kHeaders[column]);
    LabelCells().Cell(WindowButton(0, column))->marker1 = 1;
  }
  for (int line = 0; line < CPanelDisplay::kLines; ++line) {
    const std::string_view text = ScreenLine(line);
    for (int column = 0; column < 4; ++column) {
      WriteWindow(WindowRow(line), column, WindowLine(line), text.substr(static_cast<std::size_t>(kFieldColumns[column])));
    }
    std::string flags(kWidth, ' ');
    if (text[41] != ' ') flags[1] = '*';
    flags[3] = text[21];
    flags[5] = text[31];
    if (state == kMD) {
      flags[7] = text[30];
    } else if (state == kXY && line == 0) {
      flags[7] = ScreenLine(2)[8];
    }
    WriteWindow(WindowRow(line), 4, WindowLine(line), flags);
  }
}

// Over whatever the page gave them, also on a window button the page has none for.
void CLx4754::SetWindowLamps() {
  if (!m_displayMode || Page() != 1) return;
  for (int row = 0; row < kWindowRows; ++row) {
    for (int column = 0; column < kWindowColumns; ++column) {
      if (LxPanelButton* button = Buttons().GetButton(WindowButton(row, column))) button->lamp = kWindowLamp;
    }
  }
}

// The XY screen goes on the XY states, and on the locked panel whose lock came from XY operation.
bool CLx4754::PacesLabelGroups() const {
  if (State() == kPanelLocked) return ShownState() == kXY;
  return IsXYState(State());
}

// A newer send supersedes the groups still held back from the last one.
void CLx4754::SendLabelGroups(std::vector<std::vector<std::uint8_t>> groups) {
  m_pacedGroups.clear();
  const std::size_t atOnce = PacesLabelGroups() ? std::min(kGroupsBeforePause, groups.size()) : groups.size();
  for (std::size_t group = 0; group < atOnce; ++group) {
    if (!SendLabelGroup(group, groups[group])) return;
  }
  for (std::size_t group = atOnce; group < groups.size(); ++group) {
    m_pacedGroups.emplace_back(group, std::move(groups[group]));
  }
  if (!m_pacedGroups.empty()) m_groupPacer.Arm(kLabelGroupPause);
}

void CLx4754::SendNextPacedGroup() {
  if (m_pacedGroups.empty()) return;
  const auto [group, payload] = std::move(m_pacedGroups.front());
  m_pacedGroups.pop_front();
  if (!SendLabelGroup(group, payload)) {
    m_pacedGroups.clear();  // the next redraw sends every group again
    return;
  }
  if (!m_pacedGroups.empty()) m_groupPacer.Arm(kLabelGroupPause);
}

bool CLx4754::KeepsThreeLineLayout(std::int32_t button) const {
  if (!m_windowShowsScreen) return false;
  for (int row = 0; row < kWindowRows; ++row) {
    const std::int32_t first = WindowButton(row, 0);
    if (button >= first && button < first + kWindowColumns) return true;
  }
  return false;
}

}  // namespace lx::panel
