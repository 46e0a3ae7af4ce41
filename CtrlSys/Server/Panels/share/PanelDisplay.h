// CPanelDisplay: the screen of the panels with 8 lines of 42 characters beside a column of eight
// selection buttons (one per line, label place in column 41). It draws every page of such a
// panel from the panel's route builder (X-Y and multi-destination routes, salvos, information
// pages, set-up pages) on the shared screen model (ScreenModel.h): a page answers true when its
// screen is due, and the model then sends ScreenPayload() as message 289.
//
// Each line has four cells of 8 characters at columns 0, 11, 22 and 33. The short error of the
// route builder shows in cell 0 of lines 3 to 6 with attribute code 1; the salvo-record mark at
// line 1, column 6. Not locked: the owning model calls it under its own lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "PanelVersion.h"
#include "ScreenModel.h"

namespace lx::panel {

class CLxLocalSalvoMgr;
class CSingleLevelRoute;

class CPanelDisplay : public CScreenModel {
 public:
  static constexpr int kLines = 8;
  static constexpr int kColumns = 42;
  static constexpr int kScreenSize = kLines * kColumns;
  static constexpr int kAttributeSize = kScreenSize / 4;
  static constexpr std::size_t kScreenPayloadSize = 5 + kAttributeSize + kScreenSize;

  explicit CPanelDisplay(CRouteBuilder* routeBuilder);

  // Null keeps the manager already attached.
  void SetLocalSalvoManager(CLxLocalSalvoMgr* manager);
  static std::string FormatServerVersion(const PanelVersion& version) { return FormatPanelVersion(version); }

  // Cell 0 of line 5 gets the first 8 characters of the prompt text, line 6 the next 8.
  void ShowPromptLines();
  // The text in 8-character pieces into cell 0 of lines 3 to 6.
  void ShowSelectPrompt(std::string_view text) { CScreenModel::ShowSelectPrompt(text, 3); }
  void ShowShortError();
  void ShowSalvoRecordMark();

  // Message 289's payload: 1, 1, the display number, 336 (big-endian), attributes (the screen's
  // or zeros), characters.
  std::vector<std::uint8_t> ScreenPayload(std::uint8_t displayNumber, bool withAttributes) const;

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
  // `breakaway`: the levels do not all take one source, marked by an asterisk after the name.
  bool ShowXYPage(bool selectingSourceLevel, bool selectingDestLevel, bool breakaway);
  bool ShowMDMessagesPage(std::int32_t firstEntry) { return ShowMDMessages(firstEntry, kLines); }
  bool ShowXYMessagesPage(std::int32_t firstSlot) { return ShowXYMessages(firstSlot, kLines); }
  bool ShowUserMessagesPage() { return ShowUserMessages(); }

 protected:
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

 private:
  void Exit();
  void ShowXYLevels();
  bool ShowLocalSalvoRows(std::int32_t firstSalvo, std::string_view verb, std::string_view instruction);
  template <class Row>
  void ForEachSalvoRow(std::int32_t firstSalvo, Row row);

  CLxLocalSalvoMgr* m_localSalvos = nullptr;
};

}  // namespace lx::panel
