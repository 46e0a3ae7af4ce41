#include "PanelDisplay.h"

#include <algorithm>
#include <cstdio>

#include "LocalSalvoManager.h"
#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

constexpr int kCellColumns[] = {0, 11, 22, 33};
constexpr int kLabelColumn = 41;
constexpr int kShortErrorFirstLine = 3;
constexpr int kRecordMarkOffset = 48;
constexpr std::size_t kComposedLines = 8192 / CPanelDisplay::kColumns;  // 195 whole lines
constexpr std::uint8_t kErrorAttribute = 1;
constexpr std::string_view kFieldUnderscores = "________________";

// The short error texts by index: four 8-character pieces for cell 0 of lines 3 to 6.
constexpr std::string_view kShortErrors[] = {
    "                                ", "Some    levels  did not switch  ", "Some    Locks   did not complete",
    "Some    Protectsdid not complete", "Some    Releasesdid not complete", "The     switch  failed          ",
    "The     lock    failed          ", "The     protect failed          ", "The     release failed          ",
    "No Free Tie     Line            ", "Control In Use                  ", "Control In Use  OverrideTake=Yes",
    "The     salvo   failed          ",
};
constexpr std::int32_t kOverrideError = 11;

char LockLetter(LxLockProtRel state) {
  switch (state) {
    case lprLxLock: return 'L';
    case lprLxProtect: return 'P';
    case lprLxRelease: return ' ';
    case lprLxPathProtect:
    case lprLxPathLock: return 'I';
    default: return 0;  // no change
  }
}

// Lines of at most 42: the first break is the last blank at or before position 42 of the text,
// each further one the last blank at or before 42 positions after the previous break; the break
// blank is dropped. A word longer than a line is cut.
void WrapFromBreaks(const std::string& text, std::vector<std::string>* lines) {
  std::size_t start = 0;
  std::size_t limit = CPanelDisplay::kColumns;
  while (limit < text.size()) {
    const std::size_t blank = text.find_last_of(' ', limit);
    if (blank == std::string::npos || blank < start) {
      lines->push_back(text.substr(start, CPanelDisplay::kColumns));
      start += CPanelDisplay::kColumns;
      limit = start + CPanelDisplay::kColumns - 1;
      continue;
    }
    lines->push_back(text.substr(start, blank - start));
    start = blank + 1;
    limit = blank + CPanelDisplay::kColumns;
  }
  lines->push_back(text.substr(start));
}

// Lines cut from the start: a rest shorter than 42 is the last line, else the line ends at the
// last blank at or before 42 characters from its start (dropped). A word longer than a line is cut.
void WrapFromLineStarts(const std::string& text, std::vector<std::string>* lines) {
  std::size_t start = 0;
  while (text.size() - start >= static_cast<std::size_t>(CPanelDisplay::kColumns)) {
    const std::size_t limit = std::min(start + CPanelDisplay::kColumns, text.size() - 1);
    const std::size_t blank = text.find_last_of(' ', limit);
    if (blank == std::string::npos || blank < start) {
      lines->push_back(text.substr(start, CPanelDisplay::kColumns));
      start += CPanelDisplay::kColumns;
      continue;
    }
    lines->push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  lines->push_back(text.substr(start));
}

void AddComposed(const std::string& text, std::vector<std::string>* lines, bool fromBreaks) {
  if (fromBreaks) {
    WrapFromBreaks(text, lines);
  } else {
    WrapFromLineStarts(text, lines);
  }
}

void PadLines(std::vector<std::string>* lines) {
  if (lines->size() > kComposedLines) lines->resize(kComposedLines);
  for (std::string& line : *lines) line.resize(CPanelDisplay::kColumns, ' ');
}

std::vector<std::string> QueuedUserMessages(const CRouteBuilder& builder) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; const std::string* text = builder.GetUserMsgByIndex(i); ++i) texts.push_back(*text);
  return texts;
}

}  // namespace

CPanelDisplay::CPanelDisplay(CRouteBuilder* routeBuilder) : m_lastSend(GetTickCount()), m_routeBuilder(routeBuilder) {
  m_screen.fill(' ');
}

void CPanelDisplay::SetLocalSalvoManager(CLxLocalSalvoMgr* manager) {
  if (manager) m_localSalvos = manager;
}

void CPanelDisplay::SetMessageText(std::string_view text) {
  m_messageText = text;
  m_promptText.clear();
}

void CPanelDisplay::ClearMessageText() {
  m_messageText.clear();
  m_promptText.clear();
}

void CPanelDisplay::MakeLabelField(std::string_view value) {
  const std::string field = std::string(kFieldUnderscores) + std::string(value);
  m_promptText = field.substr(field.size() - kFieldUnderscores.size());
}

int CPanelDisplay::CellOffset(int line, int cell) {
  if (cell < 0 || cell > 3) return -1;
  return line * kColumns + kCellColumns[cell];
}

void CPanelDisplay::ClearScreen() {
  m_screen.fill(' ');
  m_attributes.fill(0);
}

void CPanelDisplay::WriteText(int offset, int length, std::string_view text) {
  for (int i = 0; i < length && static_cast<std::size_t>(i) < text.size(); ++i) {
    const int at = offset + i;
    if (text[static_cast<std::size_t>(i)] == '\0') return;
    if (at >= 0 && at < kScreenSize) m_screen[static_cast<std::size_t>(at)] = text[static_cast<std::size_t>(i)];
  }
}

void CPanelDisplay::WriteAt(int line, int column, std::string_view text, int length) {
  WriteText(line * kColumns + column, std::min(length, kColumns - column), text);
}

void CPanelDisplay::WriteCell(int line, int cell, const std::string* text) {
  if (text) WriteCell(line, cell, std::string_view(*text));
}

void CPanelDisplay::WriteCell(int line, int cell, std::string_view text) {
  const int offset = CellOffset(line, cell);
  if (offset >= 0) WriteText(offset, kCellWidth, text);
}

void CPanelDisplay::ClearCell(int line, int cell) { WriteCell(line, cell, std::string_view("        ")); }
void CPanelDisplay::DashCell(int line, int cell) { WriteCell(line, cell, std::string_view("--------")); }

int CPanelDisplay::MarkCellPlus(int line, int cell) {
  const int offset = CellOffset(line, cell);
  if (offset >= 1) WriteText(offset - 1, 1, "+");
  return offset;
}

void CPanelDisplay::MarkCellStar(int line, int cell, bool star) {
  const int offset = CellOffset(line, cell);
  if (offset >= 3) WriteText(offset - 3, 1, star ? "*" : " ");
}

void CPanelDisplay::SetCellAttribute(int line, int cell, LxLockProtRel state) {
  const int offset = CellOffset(line, cell);
  const char letter = LockLetter(state);
  if (offset >= 2 && letter != 0) WriteText(offset - 2, 1, std::string_view(&letter, 1));
}

void CPanelDisplay::MarkLine(int line) {
  if (line >= 0) WriteText(line * kColumns + kLabelColumn, 1, std::string_view(&kLineMark, 1));
}

void CPanelDisplay::Label(int line, int number) {
  const char digit = static_cast<char>('0' + number);
  WriteText(line * kColumns + kLabelColumn, 1, std::string_view(&digit, 1));
}

void CPanelDisplay::Exit() {
  WriteAt(7, 36, "Exit");
  Label(7, 8);
}

void CPanelDisplay::ShowPageNumber(std::int32_t firstIndex, std::int32_t linesPerPage, int line) {
  char text[16];
  std::snprintf(text, sizeof text, "Page%4ld", static_cast<long>(firstIndex / std::max(linesPerPage, 1) + 1));
  WriteCell(line, 0, std::string_view(text));
}

void CPanelDisplay::SetAttribute(int offset, std::uint8_t code) {
  if (offset < 0 || offset >= kScreenSize) return;
  const int shift = 6 - 2 * (offset % 4);
  std::uint8_t& byte = m_attributes[static_cast<std::size_t>(offset / 4)];
  byte = static_cast<std::uint8_t>((byte & ~(0x3 << shift)) | ((code & 0x3) << shift));
}

void CPanelDisplay::ShowPromptLines() {
  WriteCell(5, 0, std::string_view(m_promptText).substr(0, kCellWidth));
  if (m_promptText.size() > static_cast<std::size_t>(kCellWidth)) {
    WriteCell(6, 0, std::string_view(m_promptText).substr(kCellWidth, kCellWidth));
  }
}

void CPanelDisplay::ShowSelectPrompt(std::string_view text) {
  text = text.substr(0, 4 * kCellWidth);
  for (int piece = 0; piece * kCellWidth < static_cast<int>(text.size()); ++piece) {
    WriteCell(3 + piece, 0, text.substr(static_cast<std::size_t>(piece * kCellWidth), kCellWidth));
  }
}

void CPanelDisplay::ShowShortError() {
  const std::int32_t index = m_routeBuilder ? m_routeBuilder->GetShortErrorType() : 0;
  if (index <= 0 || index >= static_cast<std::int32_t>(std::size(kShortErrors))) return;
  const std::string_view text = kShortErrors[index];
  for (int piece = 0; piece < 4; ++piece) {
    const int line = kShortErrorFirstLine + piece;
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
  if (state < std::size(kMarks)) WriteText(kRecordMarkOffset, 1, std::string_view(&kMarks[state], 1));
}

bool CPanelDisplay::IsEntryBreakaway(const CMultiDstRouteEntry& entry) const {
  const CSingleLevelRoute* current = entry.FindLevelAtSecondSlot(entry.FirstAvailableSlot());
  if (!current) return false;
  const std::int32_t currentSource = current->Source().lDevID;
  for (const auto& [id, level] : entry.SecondaryLevels()) {
    const std::int32_t source = level->Source().lDevID;
    if (source != 0 && source != currentSource) return true;
  }
  return false;
}

bool CPanelDisplay::NeedsSend() {
  const std::uint32_t now = GetTickCount();
  if (now - m_lastSend <= kResendMs && m_screen == m_shadow) return false;
  m_shadow = m_screen;
  m_lastSend = now;
  return true;
}

std::vector<std::uint8_t> CPanelDisplay::ScreenPayload(std::uint8_t displayNumber, bool withAttributes) const {
  std::vector<std::uint8_t> payload{0x01, 0x01, displayNumber, static_cast<std::uint8_t>(kScreenSize >> 8),
                                    static_cast<std::uint8_t>(kScreenSize & 0xFF)};
  payload.reserve(kScreenPayloadSize);
  if (withAttributes) {
    payload.insert(payload.end(), m_attributes.begin(), m_attributes.end());
  } else {
    payload.insert(payload.end(), kAttributeSize, 0);
  }
  payload.insert(payload.end(), m_screen.begin(), m_screen.end());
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
  WriteAt(0, kCellWidth, "t");
  WriteCell(4, 0, std::string_view(m_messageText));
  ShowPromptLines();
  CMultiDstRoute& md = m_routeBuilder->MDRoute();
  const std::int32_t slots = md.MultiDestLimit();
  if (slots > 0) {
    if (slots >= kLines) ShowPageNumber(m_firstEntry, linesPerPage, pageLine);
    for (int line = 0; line < kLines; ++line) {
      CMultiDstRouteEntry* entry = md.FindEntryAtSlot(m_firstEntry + line);
      if (entry) ShowMDEntry(line, *entry, withPreset);
    }
  }
  ShowShortError();
  ShowSalvoRecordMark();
  return NeedsSend();
}

void CPanelDisplay::ShowMDEntry(int line, CMultiDstRouteEntry& entry, bool withPreset) {
  if (entry.DestinationDevice() == 0) {
    for (int cell = 1; cell <= 3; ++cell) ClearCell(line, cell);
    if (entry.IsSelected()) MarkLine(line);
    return;
  }
  if (entry.IsSelected()) MarkLine(line);
  entry.UpdateStatusMessages();
  const std::int32_t slot = entry.FirstAvailableSlot();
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

bool CPanelDisplay::ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, std::uint8_t star) {
  ClearScreen();
  if (m_routeBuilder->XYRoute().DestinationDevice() != 0) {
    WriteCell(0, 0, std::string_view("X - Y"));
    WriteCell(1, 0, std::string_view("Dest"));
    WriteCell(2, 0, m_routeBuilder->XYRoute().GetFirstDestName());
    if (star == 1) WriteAt(2, kCellWidth, "*");
    WriteCell(4, 0, std::string_view(m_messageText));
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
  CSingleDstRoute& xy = m_routeBuilder->XYRoute();
  const std::int32_t slots = xy.GetSlotCount();
  if (slots <= 0) return;
  if (slots > kLines) ShowPageNumber(m_firstEntry, kLines, kLines - 1);
  for (int line = 0; line < kLines; ++line) ShowXYLevelLine(line, xy.FindLevelAtSlot(m_firstEntry + line), true);
}

void CPanelDisplay::ShowXYLevelLine(int line, CSingleLevelRoute* level, bool withPreset) {
  if (!level) {
    for (int cell = 1; cell <= 3; ++cell) ClearCell(line, cell);
    return;
  }
  const std::string& destName = level->GetDestDeviceNameText();
  if (destName.empty()) return;
  WriteCell(line, 3, std::string_view(destName));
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
  if (m_messageText.empty()) return;
  for (int line = 4; line <= 6; ++line) ClearCell(line, 0);
  WriteCell(4, 0, std::string_view(m_messageText));
  ShowPromptLines();
}

void CPanelDisplay::ShowComposedLines(const std::vector<std::string>& lines) {
  m_lineCount = static_cast<std::int32_t>(lines.size());
  for (int line = 0; line < kLines; ++line) {
    const std::int64_t index = static_cast<std::int64_t>(m_firstEntry) + line;
    if (index < 0 || index >= m_lineCount) continue;
    WriteAt(line, 0, lines[static_cast<std::size_t>(index)]);
  }
}

bool CPanelDisplay::ShowRouteMessages(bool hasSlots, const std::function<void(const TextSink&)>& gatherRouteTexts) {
  ClearScreen();
  std::vector<std::string> lines;
  if (hasSlots) {
    const TextSink add = [&lines](const std::string& text) {
      if (!text.empty()) AddComposed(text, &lines, true);
    };
    for (const std::string& text : QueuedUserMessages(*m_routeBuilder)) AddComposed(text, &lines, true);
    gatherRouteTexts(add);
  }
  PadLines(&lines);
  ShowComposedLines(lines);
  return NeedsSend();
}

bool CPanelDisplay::ShowMDMessagesPage(std::int32_t firstEntry) {
  CMultiDstRoute& md = m_routeBuilder->MDRoute();
  return ShowRouteMessages(md.MultiDestLimit() >= 1, [&](const TextSink& add) {
    for (int i = 0; i < kLines; ++i) {
      CMultiDstRouteEntry* entry = md.FindEntryAtSlot(firstEntry + i);
      if (!entry || !entry->IsSelected()) continue;
      entry->UpdateStatusMessages();
      for (std::int32_t slot = 0; slot < entry->GetSlotCount(); ++slot) {
        add(entry->GetDestMessageAtSlot(slot));
        add(entry->GetSourceMessageAtSlot(slot));
        add(entry->GetPresetMessageAtSlot(slot));
      }
    }
  });
}

bool CPanelDisplay::ShowXYMessagesPage(std::int32_t firstSlot) {
  CSingleDstRoute& xy = m_routeBuilder->XYRoute();
  return ShowRouteMessages(xy.GetSlotCount() >= 1, [&](const TextSink& add) {
    for (int i = 0; i < kLines; ++i) {
      const CSingleLevelRoute* level = xy.FindLevelAtSlot(firstSlot + i);
      if (!level) continue;
      add(level->DestMessage());
      add(level->SourceMessage());
      add(level->PresetMessage());
    }
  });
}

bool CPanelDisplay::ShowUserMessagesPage() {
  ClearScreen();
  std::vector<std::string> texts;
  if (m_routeBuilder->GetSalvoRowCount() >= 0) texts = QueuedUserMessages(*m_routeBuilder);
  m_routeBuilder->GetSalvoInfo(&texts);
  std::vector<std::string> lines;
  for (const std::string& text : texts) AddComposed(text, &lines, false);
  PadLines(&lines);
  ShowComposedLines(lines);
  return NeedsSend();
}

}  // namespace lx::panel
