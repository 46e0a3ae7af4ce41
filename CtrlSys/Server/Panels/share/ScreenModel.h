// CScreenModel: what the character screens of the panels share, whatever their size: the
// characters with two attribute bits each (byte k covers characters 4k to 4k+3, the first in
// the two highest bits), cells of 8 characters at fixed columns with three mark columns in
// front of each (breakaway star, lock letter, "+" for a lock/protect owner text), the line-mark
// column at the end of each line, the resend rule (the screen changed, or 5 s since it was last
// due), and the information pages, whose texts are wrapped into whole lines of the screen's
// width and shown from line (first entry) on. Not locked: the owning model calls it under its
// own lock.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxTypes.h"

namespace lx::panel {

class CMultiDstRouteEntry;
class CRouteBuilder;

struct ScreenGeometry {
  int lines;
  int columns;
  std::vector<int> cellColumns;  // where cells 0, 1, ... start
};

class CScreenModel {
 public:
  static constexpr int kCellWidth = 8;
  static constexpr std::uint32_t kResendMs = 5000;
  static constexpr char kLineMark = static_cast<char>(0x86);
  static constexpr std::size_t kComposedCharacters = 8192;

  CScreenModel(CRouteBuilder* routeBuilder, ScreenGeometry geometry);
  virtual ~CScreenModel() = default;

  // The first multi-destination entry, level slot or text line that the next page shows.
  void SetFirstEntry(std::int32_t first) { m_firstEntry = first; }
  std::int32_t FirstEntry() const { return m_firstEntry; }
  // How many text lines the last information page composed.
  std::int32_t LineCount() const { return m_lineCount; }
  // The message text replaces the prompt text.
  void SetMessageText(std::string_view text);
  void ClearMessageText();
  void SetPromptText(std::string_view text) { m_promptText = text; }
  void ClearPromptText() { m_promptText.clear(); }
  const std::string& MessageText() const { return m_messageText; }
  const std::string& PromptText() const { return m_promptText; }
  // A keypad entry right-aligned in a field of 16 underscores, as the prompt text.
  void MakeLabelField(std::string_view value);

  // Drawing primitives; positions outside the screen are cut off.
  void ClearScreen();
  void WriteText(int offset, int length, std::string_view text);
  void WriteCell(int line, int cell, const std::string* text);
  void WriteCell(int line, int cell, std::string_view text);
  void ClearCell(int line, int cell);
  void DashCell(int line, int cell);
  // "+" in front of the cell; the cell's offset.
  int MarkCellPlus(int line, int cell);
  void MarkCellStar(int line, int cell, bool star);
  // The lock letter of a lock/protect state in front of the cell: L, P, blank, I (3 leaves it).
  void SetCellAttribute(int line, int cell, LxLockProtRel state);
  // The line mark (0x86) in the line's last column; a negative line does nothing.
  void MarkLine(int line);
  // The offset of a cell of a line, -1 for a cell the screen has not.
  int CellOffset(int line, int cell) const;
  // Whether levels of the entry's second view carry other sources than its current level.
  bool IsEntryBreakaway(const CMultiDstRouteEntry& entry) const;

  // True when the screen changed since it was last due, or more than 5 s passed; it then counts
  // as sent. Attributes take no part.
  bool NeedsSend();
  const std::string& Screen() const { return m_screen; }
  const std::vector<std::uint8_t>& Attributes() const { return m_attributes; }

 protected:
  using TextSink = std::function<void(const std::string&)>;

  const ScreenGeometry& Geometry() const { return m_geometry; }
  CRouteBuilder& Builder() const { return *m_routeBuilder; }
  void WriteAt(int line, int column, std::string_view text, int length = -1);
  struct Item {
    int line;
    int column;
    std::string_view text;
  };
  // Texts at their places.
  void WriteItems(std::initializer_list<Item> items);
  void SetAttribute(int offset, std::uint8_t code);
  // The text in 8-character pieces into cell 0 of the lines from `firstLine` on (up to four).
  void ShowSelectPrompt(std::string_view text, int firstLine);
  // The queued user messages, then the lock/protect texts the route gives (empty ones skipped),
  // wrapped at blanks; nothing without slots.
  bool ShowRouteMessages(bool hasSlots, const std::function<void(const TextSink&)>& gatherRouteTexts);
  // The lock/protect texts of `count` multi-destination entries (selected ones) or level slots.
  bool ShowMDMessages(std::int32_t firstEntry, int count);
  bool ShowXYMessages(std::int32_t firstSlot, int count);
  // The user messages and the selected salvo's lines, cut into lines from their starts.
  bool ShowUserMessages();

 private:
  void ShowComposedLines(std::vector<std::string> lines);
  void AddWrappedFromBreaks(const std::string& text, std::vector<std::string>* lines) const;
  void AddWrappedFromLineStarts(const std::string& text, std::vector<std::string>* lines) const;

  ScreenGeometry m_geometry;
  CRouteBuilder* m_routeBuilder;
  std::uint32_t m_lastSend;
  std::int32_t m_firstEntry = 0;
  std::string m_screen;
  std::vector<std::uint8_t> m_attributes;
  std::string m_shadow;
  std::int32_t m_lineCount = 0;
  std::string m_promptText;
  std::string m_messageText;
};

}  // namespace lx::panel
