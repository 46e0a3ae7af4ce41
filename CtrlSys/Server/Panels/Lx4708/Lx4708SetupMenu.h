// The 4708's set-up menu: paged screens for the versions, the user, the panel's identity and its
// ID change (confirmed with the system PIN), lamp and LCD brightness, and the panel-local
// salvos (record, save under a typed name, erase). Brightness changes are sent at once; SAVE
// writes them to the local file and CANCEL (or leaving the menu) reads them back from it.
#pragma once

#include <cstdint>
#include <string>

#include "Lx4708Cells.h"
#include "Lx4708TextEntry.h"
#include "PinGate.h"

namespace lx::panel {

struct LxPanelButton;

class CLx4708SetupMenu {
 public:
  enum Page : std::int32_t {
    kMainPage = 0,
    kVersionsPage = 1,
    kUserPage = 2,
    kPanelPage = 3,
    kPanelIdPage = 4,
    kLedPage = 5,
    kLcdPage = 6,
    kSalvosIdlePage = 7,
    kSalvosRecordingPage = 8,
    kChooseSalvoPage = 9,
    kSalvoNamePage = 10,
    kEraseSalvoPage = 11,
    kPinPage = 12,
  };
  static constexpr std::int32_t kNoLedItem = -1;
  static constexpr std::int32_t kLedHigh = 0;
  static constexpr std::int32_t kLedLow = 1;
  static constexpr std::int64_t kIdEntryModulus = 100000000;
  static constexpr std::size_t kSalvoNameLimit = 8;

  CLx4708SetupMenu(ILx4708PanelView& view, CLx4708Cells& cells)
      : m_view(view), m_cells(cells), m_pin([&view](const std::string& line) { view.Log(llmLxWarnings, line); }) {}

  // The menu button outside the menu: page 0, the local file saved first.
  void Open();
  Page CurrentPage() const { return m_page; }
  std::int32_t LedItem() const { return m_ledItem; }
  std::int32_t LcdItem() const { return m_lcdItem; }
  std::int32_t SalvoPageOffset() const { return m_salvoOffset; }

  // Handlers of the set-up-menu state; each redraws what stays on screen.
  int OnMenuButton(const LxPanelButton* button);
  int OnSelect(const LxPanelButton* button);
  int OnKey(const LxPanelButton* button);
  int OnPageUp(const LxPanelButton* button);
  int OnPageDown(const LxPanelButton* button);
  int OnClear(const LxPanelButton* button);

  // Draws the current page and sends it.
  void Show();

 private:
  void Leave();
  void SelectOnMainPage(std::int32_t cell);
  void SelectOnPanelIdPage(std::int32_t cell);
  void SelectOnPinPage(std::int32_t cell);
  void SelectOnLedPage(std::int32_t cell);
  void SelectOnLcdPage(std::int32_t cell);
  void SelectOnIdleSalvoPage(std::int32_t cell);
  void SelectOnRecordingPage(std::int32_t cell);
  void ChooseSalvoRow(std::int32_t cell);
  void SelectOnSalvoNamePage(std::int32_t cell);
  void EraseLocalSalvo(std::int32_t row);
  void SaveBrightness();
  void RestoreBrightness();
  void Step(bool up);
  void StepLed(bool up);
  void StepLcd(bool up);

  void ShowMainPage();
  void ShowVersionsPage();
  void ShowUserPage();
  void ShowPanelPage(bool changingId);
  void ShowPinPage();
  void ShowLedPage();
  void ShowLcdPage();
  void ShowSalvosPage(bool recording);
  void ShowSalvoRowsPage();
  void LightMenuStepButtons();
  void Lines(int cell, const std::string& line0, const std::string& line1, const std::string& line2 = {});
  void LightCells(std::initializer_list<int> cells);
  void ShowExitOrSaveCancel(bool itemSelected);

  ILx4708PanelView& m_view;
  CLx4708Cells& m_cells;
  Page m_page = kMainPage;
  std::int32_t m_ledItem = kNoLedItem;
  std::int32_t m_lcdPair = 0;
  std::int32_t m_lcdItem = 0;
  bool m_idChangeOption = false;
  std::int64_t m_idEntry = 0;
  CPinGate m_pin;
  std::int32_t m_salvoOffset = 0;
  std::int32_t m_chosenSalvoCell = 0;
  CLx4708Keypad m_keypad;
};

}  // namespace lx::panel
