// The 4746's screen on its buttons. The 4746 has no display of its own: it renders the XY, MD
// and information pages on an 8x42 screen model and, in its display-and-buttons mode, shows that
// screen on the labels of two rows of five buttons, 0 to 4 and 23 to 27. Screen lines 0 and 1 go
// to lines 1 and 2 of the top row (whose line 0 carries the column headings), lines 2 to 4 to the
// three lines of the bottom row; the fifth button of each row carries the status marks of its
// screen lines.
#include <string>
#include <string_view>
#include <utility>

#include "LabelGraphicModel.h"

namespace lx::panel {

namespace {

constexpr int kScreenColumns = CPanelDisplay::kColumns;
constexpr int kShownLines = 5;
constexpr int kTopRowLines = 2;
constexpr int kCellStride = 11;  // the screen's cells start at columns 0, 11, 22 and 33
constexpr int kShownCells = 4;
constexpr std::int32_t kMarkButton = 4;  // in each row, after the four cells
constexpr const char* kHeadings[kShownCells] = {" PRESET ", " STATUS ", "LVL/DST ", "_S_I_L_B"};
// The mark columns of a screen line under the heading's S, I, L and B: its line mark, the owner
// text's "+" in front of cell 2, the lock letter in front of cell 3, and the breakaway star in
// front of cell 3 (in MD); in XY the destination's breakaway star behind its name on line 2.
constexpr int kLineMarkColumn = 41;
constexpr int kOwnerMarkColumn = 21;
constexpr int kLockLetterColumn = 31;
constexpr int kMDBreakawayColumn = 30;
constexpr int kXYBreakawayLine = 2;
constexpr int kXYBreakawayColumn = 8;

char ScreenAt(const std::string& screen, int line, int column) {
  return screen[static_cast<std::size_t>(line * kScreenColumns + column)];
}

// The row's first button and the label line that show screen line `line`.
std::pair<std::int32_t, int> PlaceOfLine(int line) {
  if (line < kTopRowLines) return {CLabelGraphicModel::kScreenTopRow, line + 1};
  return {CLabelGraphicModel::kScreenBottomRow, line - kTopRowLines};
}

bool IsListState(std::int32_t state) {
  using G = CGraphicXYMDPanel;
  return state == G::kXYSourceList || state == G::kXYDestList || state == G::kMDSourceList ||
         state == G::kMDDestList;
}

bool IsSuffixState(std::int32_t state) {
  using G = CGraphicXYMDPanel;
  return state == G::kXYSourceSuffix || state == G::kXYDestSuffix || state == G::kMDSourceSuffix ||
         state == G::kMDDestSuffix;
}

}  // namespace

bool CLabelGraphicModel::IsScreenButton(std::int32_t button) {
  const auto inRow = [button](std::int32_t first) { return button >= first && button < first + kScreenRowButtons; };
  return inRow(kScreenTopRow) || inRow(kScreenBottomRow);
}

bool CLabelGraphicModel::KeepsThreeLineLayout(std::int32_t button) const {
  return m_screenOnButtons && IsScreenButton(button);
}

void CLabelGraphicModel::DrawScreen() {
  m_screenOnButtons = false;
  m_textDisplayDue = false;
  if (IsClient()) return;
  if (m_buttonScreen) ShowScreenOnButtons();
  DrawTextDisplay();
}

void CLabelGraphicModel::ShowScreenOnButtons() {
  bool mirror = false;
  bool infoPage = false;
  const bool rendered = RenderButtonScreen(&mirror, &infoPage);
  if (rendered && mirror) {
    infoPage ? MirrorInfoPage() : MirrorScreen();
    m_screenOnButtons = true;
  }
  ShowScreenAreaLamps(rendered && ScreenAreaShown(State()));
  if (State() == kInfo) ShowInfoPagingLamps(rendered && infoPage ? m_buttonScreen->LineCount() : 0);
}

// The information page's page keys (the keys its state binds to the page's scrolling: the 4746's
// page keys, the 4747's display page keys): down while lines follow the page shown, up from its
// second page on, low; a key dark here moves nothing.
void CLabelGraphicModel::ShowInfoPagingLamps(std::int32_t lines) {
  const std::int32_t step = Shape().infoScrollStep;
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const std::string_view handler = HandlerName(kInfo, button->function);
    const bool down = handler == "OnInfoScrollDown";
    if (!down && handler != "OnInfoScrollUp") continue;
    const bool more = down ? InfoScroll() + step < lines : InfoScroll() >= step;
    button->lamp = more ? ButtonLamp(*button, false) : kLampDark;
  }
}

// Lamp 0x23 on the two rows while they show the screen; else a row's button of no configured
// function goes dark again (the page's lamps rule only the configured ones).
void CLabelGraphicModel::ShowScreenAreaLamps(bool shown) {
  for (std::int32_t row : {kScreenTopRow, kScreenBottomRow}) {
    for (std::int32_t index = row; index < row + kScreenRowButtons; ++index) {
      LxPanelButton* button = Buttons().GetButton(index);
      if (!button) continue;
      if (shown) button->lamp = kScreenAreaLamp;
      if (!shown && button->index < 0) button->lamp = kLampDark;
    }
  }
}

// The page of the state (a locked panel's of the state it was locked in): false where the
// screen shows none. `mirror`: whether the buttons show it.
bool CLabelGraphicModel::RenderButtonScreen(bool* mirror, bool* infoPage) {
  CPanelDisplay& screen = *m_buttonScreen;
  const std::int32_t state = State();
  const std::int32_t shown = ShownState();
  const bool onButtons = m_displayMode && ((Page() == 1 && !IsListState(state)) || IsSuffixState(state));
  if (state == kInfo) {
    const std::int32_t from = SavedState();
    screen.SetFirstEntry(InfoScroll());
    if (IsXYScreenState(from)) {
      screen.ShowXYMessagesPage(m_pagingDivider ? VfdFirstLevel() : LevelListStart());
    } else if (IsMDScreenState(from)) {
      screen.ShowMDMessagesPage(m_pagingDivider ? VfdFirstEntry() : MDListStart());
    } else if (from == kSalvoArmed) {
      screen.ShowUserMessagesPage();
    } else {
      return false;
    }
    *infoPage = true;
    *mirror = m_displayMode && VfdFirstLevel() == 0;
    return true;
  }
  if (IsXYScreenState(shown)) {
    screen.SetFirstEntry(m_pagingDivider ? VfdFirstLevel() : LevelListStart());
    screen.ShowXYPage(state == kLevelAssignSource, state == kLevelAssignDest, HasMixedSources());
  } else if (IsMDScreenState(shown)) {
    screen.SetFirstEntry(m_pagingDivider ? VfdFirstEntry() : MDListStart());
    screen.ShowMDPage();
  } else {
    return false;
  }
  *mirror = onButtons;
  return true;
}

// The two rows light 0x23 on page 1 of the XY, MD, suffix and information pages.
bool CLabelGraphicModel::ScreenAreaShown(std::int32_t state) const {
  return m_displayMode && Page() == 1 && (state == kXY || state == kMD || state == kInfo || IsSuffixState(state));
}

// Their texts blank; markers and layout codes stay.
void CLabelGraphicModel::ClearScreenButtons() {
  for (std::int32_t row : {kScreenTopRow, kScreenBottomRow}) {
    for (std::int32_t button = row; button < row + kScreenRowButtons; ++button) {
      for (int line = 0; line < LabelCell::kLines; ++line) SetLabelLine(button, line, "");
    }
  }
}

void CLabelGraphicModel::MirrorScreen() {
  const std::string& screen = m_buttonScreen->Screen();
  CLabelCells& labels = LabelCells();
  ClearScreenButtons();
  for (int cell = 0; cell < kShownCells; ++cell) {
    SetLabelLine(kScreenTopRow + cell + 1, 0, kHeadings[cell]);
    labels.Cell(kScreenTopRow + cell + 1)->marker1 = 1;
  }
  for (int line = 0; line < kShownLines; ++line) {
    const auto [row, labelLine] = PlaceOfLine(line);
    for (int cell = 0; cell < kShownCells; ++cell) {
      const auto start = static_cast<std::size_t>(line * kScreenColumns + cell * kCellStride);
      SetLabelLine(row + cell, labelLine, std::string_view(screen).substr(start, LabelCell::kLineWidth));
    }
  }
  MirrorScreenIndicators();
}

// Under the heading's S, I, L and B: '*' where the screen line carries its line mark, the owner
// mark, the lock letter, and the breakaway mark (in MD each entry's; in XY the destination's,
// beside the top row's first line).
void CLabelGraphicModel::MirrorScreenIndicators() {
  const std::string& screen = m_buttonScreen->Screen();
  CLabelCells& labels = LabelCells();
  const auto put = [&labels](std::int32_t button, int labelLine, int column, char c) {
    labels.Cell(button)->text[static_cast<std::size_t>(labelLine * LabelCell::kLineWidth + column)] = c;
  };
  for (int line = 0; line < kShownLines; ++line) {
    const auto [row, labelLine] = PlaceOfLine(line);
    const std::int32_t button = row + kMarkButton;
    put(button, labelLine, 1, ScreenAt(screen, line, kLineMarkColumn) != ' ' ? '*' : ' ');
    put(button, labelLine, 3, ScreenAt(screen, line, kOwnerMarkColumn));
    put(button, labelLine, 5, ScreenAt(screen, line, kLockLetterColumn));
    if (State() == kMD) put(button, labelLine, 7, ScreenAt(screen, line, kMDBreakawayColumn));
  }
  if (State() == kXY) put(kScreenTopRow + kMarkButton, 1, 7, ScreenAt(screen, kXYBreakawayLine, kXYBreakawayColumn));
}

// The information page's text in five columns of eight, without headings or marks.
void CLabelGraphicModel::MirrorInfoPage() {
  const std::string& screen = m_buttonScreen->Screen();
  ClearScreenButtons();
  for (int line = 0; line < kShownLines; ++line) {
    const auto [row, labelLine] = PlaceOfLine(line);
    for (std::int32_t column = 0; column < kScreenRowButtons; ++column) {
      const auto start = static_cast<std::size_t>(line * kScreenColumns + column * LabelCell::kLineWidth);
      SetLabelLine(row + column, labelLine, std::string_view(screen).substr(start, LabelCell::kLineWidth));
    }
  }
}

}  // namespace lx::panel
