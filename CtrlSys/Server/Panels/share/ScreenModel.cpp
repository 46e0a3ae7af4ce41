/*
 * Composes a panel's display in one flat character buffer, row after row, with two attribute bits
 * per character beside it. Cell writers turn a line and cell into a buffer position with
 * CellOffset and pass it to WriteText, which does the bounds check. The message views clear the
 * screen, gather texts, wrap them, show the window that starts at m_firstEntry and end with
 * NeedsSend, which compares the result with the screen last reported for sending.
 */
#include "ScreenModel.h"

#include <algorithm>

#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

constexpr std::string_view kFieldUnderscores = "________________";

// Release gives a blank, which erases an earlier letter, while 0 makes SetCellAttribute leave the
// character as it is.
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

std::vector<std::string> QueuedUserMessages(const CRouteBuilder& builder) {
  std::vector<std::string> texts;
  for (std::size_t i = 0; const std::string* text = builder.GetUserMsgByIndex(i); ++i) texts.push_back(*text);
  return texts;
}

}  // namespace

// One attribute byte covers four characters, so 2 lines of 40 columns need 80 characters and 20
// bytes. The shadow starts as NULs, which differ from the blank screen, so the first NeedsSend
// returns true without waiting for the resend time.
CScreenModel::CScreenModel(CRouteBuilder* routeBuilder, ScreenGeometry geometry)
    : m_geometry(std::move(geometry)),
      m_routeBuilder(routeBuilder),
      m_lastSend(GetTickCount()),
      m_screen(static_cast<std::size_t>(m_geometry.lines * m_geometry.columns), ' '),
      m_attributes(m_screen.size() / 4, 0),
      m_shadow(m_screen.size(), '\0') {}

void CScreenModel::SetMessageText(std::string_view text) {
  m_messageText = text;
  m_promptText.clear();
}

void CScreenModel::ClearMessageText() {
  m_messageText.clear();
  m_promptText.clear();
}

// Right-aligns the value in a field as wide as kFieldUnderscores: "AB" becomes underscores ending
// in AB, and a value longer than the field keeps only its last characters.
void CScreenModel::MakeLabelField(std::string_view value) {
  const std::string field = std::string(kFieldUnderscores) + std::string(value);
  m_promptText = field.substr(field.size() - kFieldUnderscores.size());
}

int CScreenModel::CellOffset(int line, int cell) const {
  if (cell < 0 || cell >= static_cast<int>(m_geometry.cellColumns.size())) return -1;
  return line * m_geometry.columns + m_geometry.cellColumns[static_cast<std::size_t>(cell)];
}

void CScreenModel::ClearScreen() {
  std::fill(m_screen.begin(), m_screen.end(), ' ');
  std::fill(m_attributes.begin(), m_attributes.end(), 0);
}

// Text shorter than `length` is not padded, so old characters stay behind it. Positions outside
// the buffer are skipped one by one, but nothing here stops at the end of a row; WriteAt clips to
// the row before calling.
void CScreenModel::WriteText(int offset, int length, std::string_view text) {
  for (int i = 0; i < length && static_cast<std::size_t>(i) < text.size(); ++i) {
    const char c = text[static_cast<std::size_t>(i)];
    if (c == '\0') return;
    const int at = offset + i;
    if (at >= 0 && at < static_cast<int>(m_screen.size())) m_screen[static_cast<std::size_t>(at)] = c;
  }
}

// A negative length means up to the end of the row. At column 30 of 40 there is room for 10, so a
// length of 20 is cut to 10.
void CScreenModel::WriteAt(int line, int column, std::string_view text, int length) {
  const int room = m_geometry.columns - column;
  WriteText(line * m_geometry.columns + column, length < 0 ? room : std::min(length, room), text);
}

void CScreenModel::WriteItems(std::initializer_list<Item> items) {
  for (const Item& item : items) WriteAt(item.line, item.column, item.text);
}

void CScreenModel::WriteCell(int line, int cell, const std::string* text) {
  if (text) WriteCell(line, cell, std::string_view(*text));
}

void CScreenModel::WriteCell(int line, int cell, std::string_view text) {
  const int offset = CellOffset(line, cell);
  if (offset >= 0) WriteText(offset, kCellWidth, text);
}

// Blanks have to be written explicitly, because an empty text would leave the cell unchanged.
void CScreenModel::ClearCell(int line, int cell) { WriteCell(line, cell, std::string_view("        ")); }
void CScreenModel::DashCell(int line, int cell) { WriteCell(line, cell, std::string_view("--------")); }

// The characters just before a cell hold its marks: the plus one place before, the lock letter
// two, the star three. The cell's offset is returned even when there was no room for the plus.
int CScreenModel::MarkCellPlus(int line, int cell) {
  const int offset = CellOffset(line, cell);
  if (offset >= 1) WriteText(offset - 1, 1, "+");
  return offset;
}

void CScreenModel::MarkCellStar(int line, int cell, bool star) {
  const int offset = CellOffset(line, cell);
  if (offset >= 3) WriteText(offset - 3, 1, star ? "*" : " ");
}

void CScreenModel::SetCellAttribute(int line, int cell, LxLockProtRel state) {
  const int offset = CellOffset(line, cell);
  const char letter = LockLetter(state);
  if (offset >= 2 && letter != 0) WriteText(offset - 2, 1, std::string_view(&letter, 1));
}

void CScreenModel::MarkLine(int line) {
  if (line >= 0) WriteAt(line, m_geometry.columns - 1, std::string_view(&kLineMark, 1));
}

// The first character of each four uses the highest two bits. Offset 5 lies in byte 1 with shift
// 4, so code 2 clears mask 0x30 and sets 0x20, leaving the three neighbours alone.
void CScreenModel::SetAttribute(int offset, std::uint8_t code) {
  if (offset < 0 || offset >= static_cast<int>(m_screen.size())) return;
  const int shift = 6 - 2 * (offset % 4);
  std::uint8_t& byte = m_attributes[static_cast<std::size_t>(offset / 4)];
  byte = static_cast<std::uint8_t>((byte & ~(0x3 << shift)) | ((code & 0x3) << shift));
}

// Text beyond four cell widths is dropped; the pieces go into cell 0 of consecutive lines.
void CScreenModel::ShowSelectPrompt(std::string_view text, int firstLine) {
  text = text.substr(0, 4 * kCellWidth);
  for (int piece = 0; piece * kCellWidth < static_cast<int>(text.size()); ++piece) {
    WriteCell(firstLine + piece, 0, text.substr(static_cast<std::size_t>(piece * kCellWidth), kCellWidth));
  }
}

bool CScreenModel::IsEntryBreakaway(const CMultiDstRouteEntry& entry) const { return entry.HasMixedSources(); }

// A true result also records the screen as sent and restarts the resend time, so the caller must
// send it then: an unchanged screen gives false until more than kResendMs has passed.
bool CScreenModel::NeedsSend() {
  const std::uint32_t now = GetTickCount();
  if (now - m_lastSend <= kResendMs && m_screen == m_shadow) return false;
  m_shadow = m_screen;
  m_lastSend = now;
  return true;
}

// Lines of at most the screen's width: the first break is the last blank at or before position
// `width` of the text, each further one the last blank at or before `width` positions after the
// previous break; the break blank is dropped. A word longer than a line is cut.
void CScreenModel::AddWrappedFromBreaks(const std::string& text, std::vector<std::string>* lines) const {
  const auto width = static_cast<std::size_t>(m_geometry.columns);
  std::size_t start = 0;
  std::size_t limit = width;
  while (limit < text.size()) {
    const std::size_t blank = text.find_last_of(' ', limit);
    // A blank before `start` belongs to a line already stored; breaking there would make `blank -
    // start` wrap and move `start` backwards.
    if (blank == std::string::npos || blank < start) {
      lines->push_back(text.substr(start, width));
      start += width;
      limit = start + width - 1;
      continue;
    }
    lines->push_back(text.substr(start, blank - start));
    start = blank + 1;
    // Counted from the dropped blank, so a later line broken at a blank holds at most width - 1
    // characters, while the first may hold the full width.
    limit = blank + width;
  }
  lines->push_back(text.substr(start));
}

// Lines cut from the start: a rest shorter than the width is the last line, else the line ends
// at the last blank at or before `width` characters from its start (dropped). A word longer
// than a line is cut.
void CScreenModel::AddWrappedFromLineStarts(const std::string& text, std::vector<std::string>* lines) const {
  const auto width = static_cast<std::size_t>(m_geometry.columns);
  std::size_t start = 0;
  // A rest of exactly the width is still split: at width 10, "ABCDE FGHI" gives "ABCDE" and
  // "FGHI", and ten letters without a blank give that line and an empty one. `start` never passes
  // the text's size, so the subtraction cannot wrap.
  while (text.size() - start >= width) {
    const std::size_t limit = std::min(start + width, text.size() - 1);
    const std::size_t blank = text.find_last_of(' ', limit);
    if (blank == std::string::npos || blank < start) {
      lines->push_back(text.substr(start, width));
      start += width;
      continue;
    }
    lines->push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  lines->push_back(text.substr(start));
}

// m_lineCount is the count after the cap. Rows with no line for them are not written, so callers
// clear the screen first: with 3 lines and m_firstEntry 2, row 0 shows the third line and the rest
// stay blank.
void CScreenModel::ShowComposedLines(std::vector<std::string> lines) {
  const std::size_t composedLines = kComposedCharacters / static_cast<std::size_t>(m_geometry.columns);
  if (lines.size() > composedLines) lines.resize(composedLines);
  m_lineCount = static_cast<std::int32_t>(lines.size());
  for (int line = 0; line < m_geometry.lines; ++line) {
    const std::int64_t index = static_cast<std::int64_t>(m_firstEntry) + line;
    if (index < 0 || index >= m_lineCount) continue;
    WriteAt(line, 0, lines[static_cast<std::size_t>(index)]);
  }
}

// Queued user messages come before the route texts. Without slots neither is shown, and the line
// count becomes 0. Empty route texts are skipped because wrapping one would add an empty line.
bool CScreenModel::ShowRouteMessages(bool hasSlots, const std::function<void(const TextSink&)>& gatherRouteTexts) {
  ClearScreen();
  std::vector<std::string> lines;
  if (hasSlots) {
    for (const std::string& text : QueuedUserMessages(*m_routeBuilder)) AddWrappedFromBreaks(text, &lines);
    gatherRouteTexts([&](const std::string& text) {
      if (!text.empty()) AddWrappedFromBreaks(text, &lines);
    });
  }
  ShowComposedLines(std::move(lines));
  return NeedsSend();
}

bool CScreenModel::ShowMDMessages(std::int32_t firstEntry, int count) {
  CMultiDstRoute& md = m_routeBuilder->MDRoute();
  return ShowRouteMessages(md.MultiDestLimit() >= 1, [&](const TextSink& add) {
    for (int i = 0; i < count; ++i) {
      CMultiDstRouteEntry* entry = md.FindEntryAtSlot(firstEntry + i);
      if (!entry || !entry->IsSelected()) continue;
      // Called before the entry's messages are read below; ShowXYMessages has no such step and
      // shows the level texts as they stand.
      entry->UpdateStatusMessages();
      for (std::int32_t slot = 0; slot < entry->GetSlotCount(); ++slot) {
        add(entry->GetDestMessageAtSlot(slot));
        add(entry->GetSourceMessageAtSlot(slot));
        add(entry->GetPresetMessageAtSlot(slot));
      }
    }
  });
}

bool CScreenModel::ShowXYMessages(std::int32_t firstSlot, int count) {
  CSingleDstRoute& xy = m_routeBuilder->XYRoute();
  return ShowRouteMessages(xy.GetSlotCount() >= 1, [&](const TextSink& add) {
    for (int i = 0; i < count; ++i) {
      const CSingleLevelRoute* level = xy.FindLevelAtSlot(firstSlot + i);
      if (!level) continue;
      add(level->DestMessage());
      add(level->SourceMessage());
      add(level->PresetMessage());
    }
  });
}

bool CScreenModel::ShowUserMessages() {
  ClearScreen();
  std::vector<std::string> texts;
  if (m_routeBuilder->GetSalvoRowCount() >= 0) texts = QueuedUserMessages(*m_routeBuilder);
  m_routeBuilder->GetSalvoInfo(&texts);
  std::vector<std::string> lines;
  for (const std::string& text : texts) AddWrappedFromLineStarts(text, &lines);
  // Wrapped lines are never longer than the width, so this only pads with blanks and cuts nothing.
  for (std::string& line : lines) line.resize(static_cast<std::size_t>(m_geometry.columns), ' ');
  ShowComposedLines(std::move(lines));
  return NeedsSend();
}

}  // namespace lx::panel
