/*
 * Draws the route pages of an eight-line screen from the route builder's state into the screen
 * model's characters and attributes. A route page clears the screen, writes its cells, and lets
 * the short error and the salvo-record mark go last, so that they win where they overlap cell 0.
 * Route lines start at FirstEntry(), and a line number on the screen is an offset from it. The
 * bool answer only says whether the screen is due; ScreenPayload packs the finished screen
 * separately.
 */
#include "PanelDisplay.h"

#include <algorithm>
#include <cstdio>

#include "LocalSalvoManager.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

constexpr int kLabelColumn = 41;
constexpr int kShortErrorFirstLine = 3;
constexpr int kRecordMarkOffset = 48;
constexpr std::uint8_t kErrorAttribute = 1;

// The short error texts by index: four 8-character pieces for cell 0 of lines 3 to 6.
constexpr std::string_view kShortErrors[] = {
    "                                ", "Some    levels  did not switch  ", "Some    Locks   did not complete",
    "Some    Protectsdid not complete", "Some    Releasesdid not complete", "The     switch  failed          ",
    "The     lock    failed          ", "The     protect failed          ", "The     release failed          ",
    "No Free Tie     Line            ", "Control In Use                  ", "Control In Use  OverrideTake=Yes",
    "The     salvo   failed          ",
};
// Must stay the index of the "OverrideTake=Yes" text, counting the blank text as 0; ShowShortError
// adds a character for that one.
constexpr std::int32_t kOverrideError = 11;

}  // namespace

// Cells are 8 wide but start 11 apart, which leaves three columns between them; the extra title
// letters and the asterisk go into the first of these.
CPanelDisplay::CPanelDisplay(CRouteBuilder* routeBuilder)
    : CScreenModel(routeBuilder, {kLines, kColumns, {0, 11, 22, 33}}) {}

void CPanelDisplay::SetLocalSalvoManager(CLxLocalSalvoMgr* manager) {
  if (manager) m_localSalvos = manager;
}

void CPanelDisplay::Label(int line, int number) {
  // Works for 0 to 9 only, since a single character is written.
  const char digit = static_cast<char>('0' + number);
  WriteText(line * kColumns + kLabelColumn, 1, std::string_view(&digit, 1));
}

void CPanelDisplay::Exit() {
  WriteAt(7, 36, "Exit");
  Label(7, 8);
}

void CPanelDisplay::ShowPageNumber(std::int32_t firstIndex, std::int32_t linesPerPage, int line) {
  char text[16];
  // Example: first index 16 with 8 lines per page gives 16 / 8 + 1 = 3, shown as "Page   3", which
  // fills the cell exactly. The lower bound of 1 prevents a division by zero.
  std::snprintf(text, sizeof text, "Page%4ld", static_cast<long>(firstIndex / std::max(linesPerPage, 1) + 1));
  WriteCell(line, 0, std::string_view(text));
}

void CPanelDisplay::ShowPromptLines() {
  WriteCell(5, 0, std::string_view(PromptText()).substr(0, kCellWidth));
  // The size check keeps the second substr within the text, which would otherwise throw for a
  // shorter prompt. Characters after the sixteenth are not shown.
  if (PromptText().size() > static_cast<std::size_t>(kCellWidth)) {
    WriteCell(6, 0, std::string_view(PromptText()).substr(kCellWidth, kCellWidth));
  }
}

void CPanelDisplay::ShowShortError() {
  const std::int32_t index = Builder().GetShortErrorType();
  // Index 0 and unknown indexes draw nothing, so the message and prompt already in these lines
  // stay visible.
  if (index <= 0 || index >= static_cast<std::int32_t>(std::size(kShortErrors))) return;
  const std::string_view text = kShortErrors[index];
  for (int piece = 0; piece < 4; ++piece) {
    const int line = kShortErrorFirstLine + piece;
    // The pieces are cut at 0, 8, 16 and 24, so a text must be padded to 32 characters to fall on
    // the right lines.
    WriteCell(line, 0, text.substr(static_cast<std::size_t>(piece * kCellWidth), kCellWidth));
    for (int column = 0; column < kCellWidth; ++column) SetAttribute(line * kColumns + column, kErrorAttribute);
  }
  if (index == kOverrideError) {
    WriteAt(5, kCellWidth, "?");
    SetAttribute(5 * kColumns + kCellWidth, kErrorAttribute);
  }
}

void CPanelDisplay::ShowSalvoRecordMark() {
  if (!m_localSalvos) return;
  static constexpr char kMarks[] = {' ', static_cast<char>(0xEC), static_cast<char>(0xED), static_cast<char>(0xCF)};
  const auto state = static_cast<std::size_t>(m_localSalvos->GetState());
  // A state past the table, or a negative one turned into a huge unsigned value, fails this check
  // and leaves the screen alone.
  if (state < std::size(kMarks)) WriteText(kRecordMarkOffset, 1, std::string_view(&kMarks[state], 1));
}

std::vector<std::uint8_t> CPanelDisplay::ScreenPayload(std::uint8_t displayNumber, bool withAttributes) const {
  // 336 is 0x0150, so the size bytes are 0x01 and 0x50. The whole payload is 5 + 84 + 336 = 425
  // bytes.
  std::vector<std::uint8_t> payload{0x01, 0x01, displayNumber, static_cast<std::uint8_t>(kScreenSize >> 8),
                                    static_cast<std::uint8_t>(kScreenSize & 0xFF)};
  payload.reserve(kScreenPayloadSize);
  if (withAttributes) {
    payload.insert(payload.end(), Attributes().begin(), Attributes().end());
  } else {
    // Zeros take the place of the attributes so that the characters start at the same offset
    // either way.
    payload.insert(payload.end(), kAttributeSize, 0);
  }
  payload.insert(payload.end(), Screen().begin(), Screen().end());
  return payload;
}

void CPanelDisplay::ShowDownloading() {
  ClearScreen();
  WriteAt(0, 0, "Downloading...");
}

bool CPanelDisplay::ShowMDPage() { return ShowMDList(kLines, kLines - 1, true); }

bool CPanelDisplay::ShowMDList(std::int32_t linesPerPage, int pageLine, bool withPreset) {
  ClearScreen();
  WriteCell(0, 0, std::string_view("MultiDes"));
  // "MultiDes" fills the cell, so the last letter goes into the gap after it.
  WriteAt(0, kCellWidth, "t");
  WriteCell(4, 0, std::string_view(MessageText()));
  ShowPromptLines();
  CMultiDstRoute& md = Builder().MDRoute();
  const std::int32_t slots = md.MultiDestLimit();
  if (slots > 0) {
    if (slots >= kLines) ShowPageNumber(FirstEntry(), linesPerPage, pageLine);
    for (int line = 0; line < kLines; ++line) {
      CMultiDstRouteEntry* entry = md.FindEntryAtSlot(FirstEntry() + line);
      if (entry) ShowMDEntry(line, *entry, withPreset);
    }
  }
  ShowShortError();
  ShowSalvoRecordMark();
  return NeedsSend();
}

void CPanelDisplay::ShowMDEntry(int line, CMultiDstRouteEntry& entry, bool withPreset) {
  // An empty slot can still be selected, so its line keeps the selection mark though its cells are
  // blank.
  if (entry.DestinationDevice() == 0) {
    for (int cell = 1; cell <= 3; ++cell) ClearCell(line, cell);
    if (entry.IsSelected()) MarkLine(line);
    return;
  }
  if (entry.IsSelected()) MarkLine(line);
  // Must run before the message flags and texts below are read.
  entry.UpdateStatusMessages();
  const std::int32_t slot = entry.FirstAvailableSlot();
  // One level stands for the whole entry. It may be null, in which case the source and preset
  // cells are shown as released.
  const CSingleLevelRoute* level = entry.FindLevelAtSlot(slot);
  if (entry.HasDestMessage()) MarkCellPlus(line, 3);
  if (level && level->HasSourceMessage()) MarkCellPlus(line, 2);
  if (withPreset && level && level->HasPresetMessage()) MarkCellPlus(line, 1);
  WriteCell(line, 3, entry.GetDestDeviceNameText());
  SetCellAttribute(line, 3, entry.GetDestLprStateAtSlot(slot));
  MarkCellStar(line, 3, IsEntryBreakaway(entry));
  WriteCell(line, 2, entry.GetStatusText());
  SetCellAttribute(line, 2, level ? level->SourceLprState() : lprLxRelease);
  if (!withPreset) return;
  WriteCell(line, 1, entry.GetPresetNameText());
  SetCellAttribute(line, 1, level ? level->PresetLprState() : lprLxRelease);
}

bool CPanelDisplay::ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, bool breakaway) {
  ClearScreen();
  if (Builder().XYRoute().DestinationDevice() != 0) {
    WriteCell(0, 0, std::string_view("X - Y"));
    WriteCell(1, 0, std::string_view("Dest"));
    WriteCell(2, 0, Builder().XYRoute().GetFirstDestName());
    if (breakaway) WriteAt(2, kCellWidth, "*");
    WriteCell(4, 0, std::string_view(MessageText()));
    ShowPromptLines();
    ShowXYLevels();
  } else {
    ShowNoXYDestPage();
  }
  return FinishXYPage(selectingSourceLevel, selectingDestLevel);
}

bool CPanelDisplay::FinishXYPage(bool selectingSourceLevel, bool selectingDestLevel) {
  if (selectingSourceLevel) {
    ShowSelectPrompt("Select  Source  Level.");
  } else if (selectingDestLevel) {
    ShowSelectPrompt("Select  Dest    Level.");
  }
  ShowShortError();
  ShowSalvoRecordMark();
  return NeedsSend();
}

void CPanelDisplay::ShowXYLevels() {
  CSingleDstRoute& xy = Builder().XYRoute();
  const std::int32_t slots = xy.GetSlotCount();
  if (slots <= 0) return;
  if (slots > kLines) ShowPageNumber(FirstEntry(), kLines, kLines - 1);
  for (int line = 0; line < kLines; ++line) ShowXYLevelLine(line, xy.FindLevelAtSlot(FirstEntry() + line), true);
}

void CPanelDisplay::ShowXYLevelLine(int line, CSingleLevelRoute* level, bool withPreset) {
  if (!level) {
    for (int cell = 1; cell <= 3; ++cell) ClearCell(line, cell);
    return;
  }
  const std::string& destName = level->GetDestDeviceNameText();
  // A level without a destination name leaves its line untouched and gets no selection mark,
  // unlike a null level, whose cells are cleared.
  if (destName.empty()) return;
  WriteCell(line, 3, std::string_view(destName));
  // Without a valid level ID there is no status to show, so dashes stand in while the destination
  // name remains.
  if (level->Destination().lVLID < 1) {
    DashCell(line, 1);
    DashCell(line, 2);
  } else {
    SetCellAttribute(line, 3, level->DestLprState());
    if (level->HasDestMessage()) MarkCellPlus(line, 3);
    WriteCell(line, 2, std::string_view(level->GetStatusText()));
    SetCellAttribute(line, 2, level->SourceLprState());
    if (level->HasSourceMessage()) MarkCellPlus(line, 2);
    if (withPreset) {
      WriteCell(line, 1, std::string_view(level->GetPresetNameText()));
      SetCellAttribute(line, 1, level->PresetLprState());
      if (level->HasPresetMessage()) MarkCellPlus(line, 1);
    }
  }
  if (level->IsSelected()) MarkLine(line);
}

void CPanelDisplay::ShowNoXYDestPage() {
  for (int line = 0; line < kLines; ++line) DashCell(line, 3);
  static constexpr std::string_view kTexts[] = {"X - Y", "Dest", "NO DEST", "", "Select a", "Device", "To Begin", ""};
  for (int line = 0; line < kLines; ++line) WriteCell(line, 0, kTexts[line]);
  if (MessageText().empty()) return;
  for (int line = 4; line <= 6; ++line) ClearCell(line, 0);
  WriteCell(4, 0, std::string_view(MessageText()));
  ShowPromptLines();
}

}  // namespace lx::panel
