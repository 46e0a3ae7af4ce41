// CPanelDisplay: the screen of the panels with 8 lines of 42 characters beside a column of eight
// selection buttons (one per line, label place in column 41). It holds the characters and two
// attribute bits per character, draws every page of such a panel from the panel's route builder
// (X-Y and multi-destination routes, salvos, information pages, set-up pages) and decides when
// the screen must go to the panel again. It sends nothing: a page answers true when its screen
// is due (it changed, or 5 s passed), and the model then sends ScreenPayload() as message 289.
//
// Each line has four cells of 8 characters at columns 0, 11, 22 and 33; the three columns in
// front of cells 1 to 3 carry the breakaway star, the lock letter and the "+" of a lock/protect
// owner text. Not locked: the owning model calls it under its own lock.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "Interfaces/LxTypes.h"
#include "PanelVersion.h"

namespace lx::panel {

class CLxLocalSalvoMgr;
class CMultiDstRouteEntry;
class CRouteBuilder;
class CSingleLevelRoute;

class CPanelDisplay {
 public:
  static constexpr int kLines = 8;
  static constexpr int kColumns = 42;
  static constexpr int kScreenSize = kLines * kColumns;
  static constexpr int kAttributeSize = kScreenSize / 4;
  static constexpr int kCellWidth = 8;
  static constexpr std::uint32_t kResendMs = 5000;
  static constexpr char kLineMark = static_cast<char>(0x86);
  static constexpr std::size_t kScreenPayloadSize = 5 + kAttributeSize + kScreenSize;

  explicit CPanelDisplay(CRouteBuilder* routeBuilder);
  virtual ~CPanelDisplay() = default;

  // Null keeps the manager already attached.
  void SetLocalSalvoManager(CLxLocalSalvoMgr* manager);
  // The first multi-destination entry, level slot or text line that the next page shows.
  void SetFirstEntry(std::int32_t first) { m_firstEntry = first; }
  std::int32_t FirstEntry() const { return m_firstEntry; }
  // How many text lines the last information page composed.
  std::int32_t LineCount() const { return m_lineCount; }
  // The message text (line 4 of the route pages) replaces the prompt text.
  void SetMessageText(std::string_view text);
  void ClearMessageText();
  void SetPromptText(std::string_view text) { m_promptText = text; }
  void ClearPromptText() { m_promptText.clear(); }
  const std::string& MessageText() const { return m_messageText; }
  const std::string& PromptText() const { return m_promptText; }
  // A keypad entry right-aligned in a field of 16 underscores, as the prompt text.
  void MakeLabelField(std::string_view value);
  static std::string FormatServerVersion(const PanelVersion& version) { return FormatPanelVersion(version); }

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
  // The lock letter of a lock/protect state in front of the cell.
  void SetCellAttribute(int line, int cell, LxLockProtRel state);
  void MarkLine(int line);
  void ShowPromptLines();
  void ShowSelectPrompt(std::string_view text);
  void ShowShortError();
  void ShowSalvoRecordMark();
  // The offset of a cell (0 to 3) of a line, -1 for another cell number.
  static int CellOffset(int line, int cell);
  bool IsEntryBreakaway(const CMultiDstRouteEntry& entry) const;

  // True when the screen changed since it was last due, or more than 5 s passed; it then counts
  // as sent. Attributes take no part.
  bool NeedsSend();
  // Message 289's payload: 1, 1, the display number, 336 (big-endian), attributes (the screen's
  // or zeros), characters.
  std::vector<std::uint8_t> ScreenPayload(std::uint8_t displayNumber, bool withAttributes) const;
  const std::array<char, kScreenSize>& Screen() const { return m_screen; }
  const std::array<std::uint8_t, kAttributeSize>& Attributes() const { return m_attributes; }

  // Pages: each clears the screen, draws, and answers NeedsSend().
  void ShowDownloading();
  bool ShowMenuPage();
  bool ShowPINPage(std::uint32_t pinDigits);
  // The three texts may be null ("Unknown").
  bool ShowPanelIDPage(std::uint32_t panelId, std::uint32_t newId, bool pinRequired, bool badPin,
                       std::string_view panelName, const char* configFile, const char* hostName,
                       const char* ipAddress);
  bool ShowIlluminationPage(std::int32_t high, std::int32_t low, std::int32_t selectedLine);
  bool ShowForceReleasePage(bool enabled, bool badPin);
  bool ShowSoftwarePage(std::string_view server, std::string_view boot, std::string_view application);
  bool ShowUserPage(std::uint32_t userId, std::string_view userName);
  bool ShowSalvoRecordPage(bool showStart, bool showPause);
  bool ShowSaveSalvoPage(std::int32_t firstSalvo);
  bool ShowEraseSalvoPage(std::int32_t firstSalvo);
  bool ShowSalvoPage(std::int32_t firstSalvo);
  bool ShowMDPage();
  bool ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, std::uint8_t star);
  bool ShowMDMessagesPage(std::int32_t firstEntry);
  bool ShowXYMessagesPage(std::int32_t firstSlot);
  bool ShowUserMessagesPage();

 protected:
  void WriteAt(int line, int column, std::string_view text, int length = kColumns);
  void Label(int line, int number);
  // "Page" and the number of the page that starts at `firstIndex`, in cell 0 of `line`.
  void ShowPageNumber(std::int32_t firstIndex, std::int32_t linesPerPage, int line);
  // The multi-destination list: title, message and prompt, one entry per line (the preset
  // column only `withPreset`), the short error and the salvo-record mark.
  bool ShowMDList(std::int32_t linesPerPage, int pageLine, bool withPreset);
  void ShowMDEntry(int line, CMultiDstRouteEntry& entry, bool withPreset);
  // One XY level on a line: destination, status, and the preset column only `withPreset`.
  void ShowXYLevelLine(int line, CSingleLevelRoute* level, bool withPreset);
  void ShowNoXYDestPage();
  // The level-selection prompts, the short error and the salvo-record mark; whether it is due.
  bool FinishXYPage(bool selectingSourceLevel, bool selectingDestLevel);
  CRouteBuilder& Builder() const { return *m_routeBuilder; }
  struct Item {
    int line;
    int column;
    std::string_view text;
  };
  // Texts at their places.
  void WriteItems(std::initializer_list<Item> items);

 private:
  void Exit();
  void SetAttribute(int offset, std::uint8_t code);
  void ShowXYLevels();
  bool ShowLocalSalvoRows(std::int32_t firstSalvo, std::string_view verb, std::string_view instruction);
  // The salvo rows of a page, or false when the salvo list has no rows to show.
  template <class Row>
  void ForEachSalvoRow(std::int32_t firstSalvo, Row row);
  // The composed lines from line (first entry) on; `lines` are whole lines of 42.
  void ShowComposedLines(const std::vector<std::string>& lines);
  // The queued user messages, then the lock/protect texts the route gives (empty ones are skipped).
  using TextSink = std::function<void(const std::string&)>;
  bool ShowRouteMessages(bool hasSlots, const std::function<void(const TextSink&)>& gatherRouteTexts);


  CLxLocalSalvoMgr* m_localSalvos = nullptr;
  std::uint32_t m_lastSend;
  std::int32_t m_firstEntry = 0;
  CRouteBuilder* m_routeBuilder;
  std::array<char, kScreenSize> m_screen{};
  std::array<std::uint8_t, kAttributeSize> m_attributes{};
  std::array<char, kScreenSize> m_shadow{};
  std::int32_t m_lineCount = 0;
  std::string m_promptText;
  std::string m_messageText;
};

}  // namespace lx::panel
