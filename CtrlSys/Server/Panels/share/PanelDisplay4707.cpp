/*
 * Draws the XY page with a title chosen by panel mode and lines from one of two sources:
 * consecutive slots from FirstEntry() in the level view, or the level IDs in `levels` in the user
 * view. The base class draws the lines and finishes the page.
 */
#include "PanelDisplay4707.h"

#include "ConfigAtom.h"
#include "RouteBuilder.h"

namespace lx::panel {

// A mode other than these three leaves the title cell blank.
void CPanelDisplay4707::ShowXYTitle(std::int32_t panelMode) {
  if (panelMode == ConfigTag("SDST")) {
    WriteCell(0, 0, std::string_view("SINGLE"));
  } else if (panelMode == ConfigTag("LMXY")) {
    WriteCell(0, 0, std::string_view("X - Y"));
  } else if (panelMode == ConfigTag("BKWY")) {
    WriteCell(0, 0, std::string_view("1Dst/wBr"));
    WriteAt(0, kCellWidth, "k");
  }
}

bool CPanelDisplay4707::ShowXY(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t panelMode,
                               std::uint32_t linesPerPage, const LevelMap& levels, bool levelView, bool withPreset) {
  ClearScreen();
  CSingleDstRoute& xy = Builder().XYRoute();
  if (xy.DestinationDevice() == 0) {
    ShowNoXYDestPage();
    return FinishXYPage(selectingSourceLevel, selectingDestLevel);
  }
  ShowXYTitle(panelMode);
  WriteCell(1, 0, std::string_view("Dest"));
  WriteCell(2, 0, xy.GetFirstDestName());
  ShowPromptLines();
  if (xy.GetSlotCount() > 0) {
    const int pageLine = PageLine(linesPerPage);
    // In the user view the padded USER text below covers this same cell completely.
    if (xy.GetSlotCount() > kLines) ShowPageNumber(FirstEntry(), PageLength(linesPerPage), pageLine);
    // The user view ignores the first entry, so it shows no page number.
    if (!levelView) WriteCell(pageLine, 0, std::string_view("USER    "));
    for (int line = 0; line < kLines; ++line) {
      // `levels` is indexed by screen line, so it needs an entry for all eight.
      CSingleLevelRoute* level = levelView ? xy.FindLevelAtSlot(FirstEntry() + line)
                                           : xy.FindLevelById(levels[static_cast<std::size_t>(line)]);
      ShowXYLevelLine(line, level, withPreset);
    }
  }
  return FinishXYPage(selectingSourceLevel, selectingDestLevel);
}

bool CPanelDisplay4707::ShowMainMenuPage() {
  ClearScreen();
  // The two-digit "24" starts at column 40 so that it ends in column 41, under the single digits.
  WriteItems({{0, 0, "Main Menu"}, {0, 27, "Software"}, {0, 41, "1"}, {1, 27, "User"}, {1, 41, "2"},
              {2, 27, "Panel"}, {2, 41, "3"}, {3, 27, "Exit"}, {3, 40, "24"}});
  return NeedsSend();
}

}  // namespace lx::panel
