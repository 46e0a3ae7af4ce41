#include "PanelDisplay4742.h"

#include "RouteBuilder.h"

namespace lx::panel {

CPanelDisplay4742::CPanelDisplay4742(CRouteBuilder* routeBuilder)
    : CScreenModel(routeBuilder, {kLines, kColumns, {0, 11}}) {}

void CPanelDisplay4742::MarkLineStar(int line) {
  if (line >= 0) WriteAt(line, kColumns - 1, "*");
}

std::vector<std::uint8_t> CPanelDisplay4742::ScreenPayload() const {
  std::vector<std::uint8_t> payload{0x01, 0x01, kDisplayNumber, 0x00, static_cast<std::uint8_t>(kLines * kColumns)};
  payload.insert(payload.end(), Attributes().size(), 0);
  payload.insert(payload.end(), Screen().begin(), Screen().end());
  payload.insert(payload.end(), {0, 0});
  return payload;
}

bool CPanelDisplay4742::ShowMDStatus(std::int32_t) {
  ClearScreen();
  CMultiDstRoute& md = Builder().MDRoute();
  if (md.MultiDestLimit() > 0) {
    for (int line = 0; line < kLines; ++line) {
      CMultiDstRouteEntry* entry = md.FindEntryAtSlot(FirstEntry() + line);
      if (!entry) continue;
      if (entry->IsSelected()) MarkLine(line);
      if (entry->DestinationDevice() == 0) {
        ClearCell(line, 0);
        ClearCell(line, 1);
        continue;
      }
      entry->UpdateStatusMessages();
      const std::int32_t slot = entry->FirstAvailableSlot();
      const CSingleLevelRoute* level = entry->FindLevelAtSlot(slot);
      if (entry->HasDestMessage() || (level && level->HasSourceMessage())) MarkCellPlus(line, 1);
      WriteCell(line, 1, entry->GetDestDeviceNameText());
      SetCellAttribute(line, 1, entry->GetDestLprStateAtSlot(slot));
      WriteCell(line, 0, entry->GetStatusText());
      MarkCellStar(line, 1, IsEntryBreakaway(*entry));
    }
  }
  return NeedsSend();
}

bool CPanelDisplay4742::ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, std::int32_t, std::int32_t,
                                   const LevelIds& levels, bool useFirstEntry, std::uint8_t star) {
  ClearScreen();
  CSingleDstRoute& xy = Builder().XYRoute();
  if (xy.DestinationDevice() != 0) {
    WriteCell(0, 0, std::string_view("X-Y Dest"));
    WriteCell(0, 1, xy.GetFirstDestName());
    if (star == 1) MarkLineStar(0);
    if (xy.GetSlotCount() > 0) {
      for (int line = 1; line < kLines; ++line) {
        ShowXYLevelLine(line, useFirstEntry ? xy.FindLevelAtSlot(FirstEntry() + line - 1)
                                            : xy.FindLevelById(levels[static_cast<std::size_t>(line - 1)]));
      }
    }
  }
  if (selectingSourceLevel) {
    ShowSelectPrompt("Select  Source  Level.");
  } else if (selectingDestLevel) {
    ShowSelectPrompt("Select  Dest    Level.");
  }
  return NeedsSend();
}

void CPanelDisplay4742::ShowXYLevelLine(int line, CSingleLevelRoute* level) {
  if (!level) {
    ClearCell(line, 0);
    ClearCell(line, 1);
    return;
  }
  const std::string& destName = level->GetDestDeviceNameText();
  if (destName.empty()) return;
  WriteCell(line, 1, std::string_view(destName));
  if (level->Destination().lVLID < 1) {
    DashCell(line, 0);
  } else {
    SetCellAttribute(line, 1, level->DestLprState());
    if (level->HasDestMessage() || level->HasSourceMessage()) MarkCellPlus(line, 1);
    WriteCell(line, 0, std::string_view(level->GetStatusText()));
  }
  if (level->IsSelected()) MarkLine(line);
}

}  // namespace lx::panel
