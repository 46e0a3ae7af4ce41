// CLabelPanelMenu: the set-up menu of a label panel on its buttons, laid out per model: the
// panel's and server's versions, the user, the panel's identity, the panel-ID change on a keypad
// (offered with USER_PROGRAM, then confirmed with the system PIN: a wrong PIN or 0 changes
// nothing) and the LCD colour levels (BRIGHTER and DARKER, sent at once with message 290, kept
// in the local file by SAVE). It draws the labels and lamps of its page; a model with a display
// draws its texts beside them. Used under the panel lock by its model only.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "LabelPanelModel.h"
#include "PinGate.h"

namespace lx::panel {

// A version record on the versions page: line 2 "SV", the first number in 4 digits and "-",
// line 3 the other three in 2 digits each and a blank (each number cut to its last digits, so
// that the lines keep their 8 characters).
std::array<std::string, 2> PanelVersionLines(const PanelVersion& version);
// The panel server's internal name, as its versions page shows it.
std::string PanelServerName();

// The buttons of a model's menu pages.
struct LabelMenuLayout {
  std::int32_t exitKey;      // EXIT on the main page and the pages under it
  std::int32_t panelNameKey;  // the identity keys of the panel pages; the IP address, server and
  std::int32_t panelIdKey;    // configuration file are on 2, 3 and 4
  std::int32_t firstDigitKey;  // digit 0; digits 1 to 9 follow
  std::int32_t idCancelKey;    // the panel-ID and PIN pages
  std::int32_t idSaveKey;
  std::int32_t lcdSaveKey;    // the LCD colour page with an item selected
  std::int32_t lcdCancelKey;
  std::int32_t brighterKey;
  std::int32_t darkerKey;
  std::array<std::int32_t, kLcdColourLevels> itemButtons;
  std::uint8_t LabelCell::*itemMarker;  // marks the selected item
  bool idKeyActiveOnPanelPage;  // the panel page's ID key is active while the change is offered
  bool cancelReloadsLevels;     // leaving without SAVE puts back the levels of the local file
  bool keypadOverIdentity;      // the panel-ID page shows only the ID key beside the keypad
};

class CLabelPanelMenu {
 public:
  enum Page : std::int32_t { kMain = 0, kVersions, kUser, kPanel, kPanelId, kLcdColours, kPin };

  CLabelPanelMenu(CLxLabelPanelModel& model, const LabelMenuLayout& layout);

  // The menu opens on its main page; every button becomes a key, also where the page has none.
  void Enter();
  // A key of the current page; false when it leaves the menu.
  bool Press(std::int32_t key);
  // Blanks cells and lamps and draws the page's keys.
  void Draw();

  Page CurrentPage() const { return m_page; }
  std::int32_t KeypadNumber() const { return m_keypadNumber; }
  std::int32_t SelectedItem() const { return m_item; }
  bool IdChangeOffered() const { return m_userProgramCopy; }
  bool BadPin() const { return m_pin.Refused(); }

 private:
  void PressPanelIdKey(std::int32_t key);
  void PressPinKey(std::int32_t key);
  void PressLcdKey(std::int32_t key);
  std::int32_t Digit(std::int32_t key) const;
  std::int32_t ItemOfButton(std::int32_t index) const;
  void StepLevel(bool brighter);
  void ShowColourAdjustLamps();
  void Key(std::int32_t button, const std::string& line1, const std::string& line2, std::uint8_t lamp);
  void DrawIdentity(bool keypad);
  void DrawKeypad();
  void DrawLcdColours();

  CLxLabelPanelModel& m_model;
  const LabelMenuLayout& m_layout;
  Page m_page = kMain;
  std::int32_t m_item = 0;
  std::int32_t m_keypadNumber = 0;
  CPinGate m_pin;
  bool m_userProgramCopy = false;
};

// The keypad number as the ID line shows it: right-aligned in 8 characters after underscores.
std::string PanelIdText(std::int32_t number);

// Texts the label panels' menus draw alike: a number by a printf format; an LCD level 1 to 3 as
// "HIGH", "MEDIUM" or "LOW" (else ""); the colour name and lamp of colour item 0 to 13 (HI and
// LO of each colour in turn); a text of up to 16 characters over lines 2 and 3 of a button.
std::string MenuNumberText(const char* format, long value);
const char* LcdLevelText(std::int32_t level);
const char* LcdColourName(std::size_t item);
std::uint8_t LcdItemLamp(std::size_t item);
void ShowOverTwoLines(CLabelCells& cells, std::int32_t button, const std::string& text);

}  // namespace lx::panel
