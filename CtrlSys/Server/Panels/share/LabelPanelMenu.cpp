/*
 * Runs the set-up menu as a small state machine: Press changes the page, the selected colour item
 * or the typed number, and Draw rebuilds the labels and lamps from that state alone. The menu
 * holds no labels or levels itself; it writes into the model's cells, button records and LCD
 * levels. Enter has to come first, since it resets the state and turns every button into a key. A
 * panel-ID change passes from the panel page through the keypad page to the PIN page, and only an
 * accepted PIN reaches the model's request.
 */
#include "LabelPanelMenu.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "PanelMessage.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kMenuLamp = LitLamp(kGreen);
constexpr std::int32_t kKeypadModulo = 100000000;
constexpr const char* kColourNames[] = {"GREEN", "AMBER", "YELLOW", "RED", "BLUE", "PURPLE", "GREY"};
// Two lamps per colour, HI then LO, in the order of kColourNames: the high four bits are 2 for HI
// and 1 for LO, the low four the colour number. GREEN is 0x22 and 0x12. Both tables must keep the
// same colour order.
constexpr std::uint8_t kItemLamps[] = {0x22, 0x12, 0x21, 0x11, 0x26, 0x16, 0x25, 0x15,
                                       0x24, 0x14, 0x27, 0x17, 0x28, 0x18};

}  // namespace

// Each number is reduced by a remainder before formatting: 10012, 1, 2, 103 gives "SV0012-" and
// "010203 ".
std::array<std::string, 2> PanelVersionLines(const PanelVersion& version) {
  char first[16];
  char second[16];
  std::snprintf(first, sizeof first, "SV%04d-", static_cast<int>(version[0] % 10000));
  std::snprintf(second, sizeof second, "%02d%02d%02d ", static_cast<int>(version[1] % 100),
                static_cast<int>(version[2] % 100), static_cast<int>(version[3] % 100));
  return {first, second};
}

std::string PanelServerName() {
  std::string server;
  CModuleVersionInfo().GetInternalName(server);
  return server;
}

std::string MenuNumberText(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const char* LcdLevelText(std::int32_t level) {
  switch (level) {
    case 1: return "HIGH";
    case 2: return "MEDIUM";
    case 3: return "LOW";
    default: return "";
  }
}

// Two items share one name, so items 4 and 5 are both YELLOW and 14 gives an empty text.
const char* LcdColourName(std::size_t item) { return item < 2 * std::size(kColourNames) ? kColourNames[item / 2] : ""; }

std::uint8_t LcdItemLamp(std::size_t item) { return item < std::size(kItemLamps) ? kItemLamps[item] : kLampDark; }

void ShowOverTwoLines(CLabelCells& cells, std::int32_t button, const std::string& text) {
  cells.SetCellLine(button, 1, text.substr(0, 8));
  cells.SetCellLine(button, 2, text.size() > 8 ? text.substr(8, 8) : std::string());
}

std::string PanelIdText(std::int32_t number) {
  if (number == 0) return "________";
  std::string digits = std::to_string(number);
  // 42 gives "______42". The min keeps the unsigned subtraction from wrapping when a number has
  // more than 8 digits.
  return std::string(8 - std::min<std::size_t>(digits.size(), 8), '_') + digits;
}

// The layout is held by reference and must outlive the menu.
CLabelPanelMenu::CLabelPanelMenu(CLxLabelPanelModel& model, const LabelMenuLayout& layout)
    : m_model(model), m_layout(layout), m_pin(model, CPinGate::Refusal::kShownUntilNextDigit) {}

void CLabelPanelMenu::Enter() {
  if (!m_model.VersionsReceived()) m_model.SendVersionRequest();
  m_page = kMain;
  m_item = 0;
  m_keypadNumber = 0;
  // Writes the levels in force now to the local file, so a later leave without SAVE can reload
  // exactly these.
  m_model.SaveLocalConfig();
  m_model.MakeEveryButtonAKey();
}

bool CLabelPanelMenu::Press(std::int32_t key) {
  switch (m_page) {
    case kMain:
      if (key == 0) m_page = kVersions;
      if (key == 1) m_page = kUser;
      if (key == 2) {
        m_page = kPanel;
        // Taken once when the page opens: the panel and keypad pages keep offering, or not
        // offering, the ID change by this copy until the page is opened again from the main page.
        m_userProgramCopy = m_model.Settings().userProgram;
        m_keypadNumber = 0;
      }
      if (key == 3) m_page = kLcdColours;
      if (key == m_layout.exitKey) {
        if (m_layout.cancelReloadsLevels) m_model.ReloadIllumination();
        m_item = 0;
        return false;
      }
      break;
    case kVersions:
    case kUser:
      if (key == m_layout.exitKey) m_page = kMain;
      break;
    case kPanel:
      if (key == m_layout.panelIdKey && m_userProgramCopy) m_page = kPanelId;
      if (key == m_layout.exitKey) m_page = kMain;
      break;
    case kPanelId:
      PressPanelIdKey(key);
      break;
    case kPin:
      PressPinKey(key);
      break;
    case kLcdColours:
      PressLcdKey(key);
      break;
  }
  return true;
}

std::int32_t CLabelPanelMenu::Digit(std::int32_t key) const {
  const std::int32_t digit = key - m_layout.firstDigitKey;
  return digit >= 0 && digit <= 9 ? digit : -1;
}

void CLabelPanelMenu::PressPanelIdKey(std::int32_t key) {
  if (const std::int32_t digit = Digit(key); digit >= 0 && m_userProgramCopy) {
    // Each digit is appended on the right and the remainder keeps the last 8 digits: 12 then 3
    // gives 123, and 12345678 then 9 gives 23456789.
    m_keypadNumber = static_cast<std::int32_t>((static_cast<std::int64_t>(m_keypadNumber) * 10 + digit) % kKeypadModulo);
  } else if (key == m_layout.idCancelKey) {
    m_keypadNumber = 0;
    m_page = kPanel;
  } else if (key == m_layout.idSaveKey) {
    // A number of 0 means nothing was typed, so SAVE then goes back to the panel page without
    // asking for the PIN.
    m_page = m_keypadNumber != 0 ? kPin : kPanel;
    m_pin.Open();
  }
}

// SAVE with the system PIN asks the server to renumber the panel (which then starts again); a
// wrong PIN is shown and cleared.
void CLabelPanelMenu::PressPinKey(std::int32_t key) {
  if (const std::int32_t digit = Digit(key); digit >= 0) {
    m_pin.Type(digit);
  } else if (key == m_layout.idCancelKey) {
    // The typed number is kept, so the keypad page shows it again; opening the panel page from the
    // main page clears it.
    m_page = kPanel;
  } else if (key == m_layout.idSaveKey) {
    if (m_pin.Check(m_model.Params().systemPin, "panel ID change")) {
      m_page = kPanel;
      m_model.RequestPanelIdChange(m_keypadNumber);
    }
  }
}

// The order of the tests lets buttons serve twice. SAVE counts only with an item selected and is
// tested before EXIT, so a layout may put both on one button: it saves while an item is selected
// and leaves the page otherwise. Item buttons win over everything else.
void CLabelPanelMenu::PressLcdKey(std::int32_t key) {
  if (const std::int32_t item = ItemOfButton(key)) {
    m_item = item;
  } else if (m_item != 0 && key == m_layout.lcdSaveKey) {
    m_item = 0;
    m_page = kMain;
    m_model.SaveLocalConfig();
  } else if (key == m_layout.lcdCancelKey || key == m_layout.exitKey) {
    if (m_layout.cancelReloadsLevels) m_model.ReloadIllumination();
    m_item = 0;
    m_page = kMain;
  } else if (key == m_layout.brighterKey || key == m_layout.darkerKey) {
    StepLevel(key == m_layout.brighterKey);
  }
}

// Items count from 1 so that 0 can mean that no item is selected; the button at position 0 of the
// layout is item 1.
std::int32_t CLabelPanelMenu::ItemOfButton(std::int32_t index) const {
  const auto found = std::find(m_layout.itemButtons.begin(), m_layout.itemButtons.end(), index);
  return found == m_layout.itemButtons.end() ? 0 : static_cast<std::int32_t>(found - m_layout.itemButtons.begin()) + 1;
}

// A high level moves between 1 and 2, a low one between 2 and 3; brighter is the smaller.
void CLabelPanelMenu::StepLevel(bool brighter) {
  if (m_item >= 1 && m_item <= kLcdColourLevels) {
    std::int32_t& level = m_model.MutableLcdLevels()[static_cast<std::size_t>(m_item - 1)];
    const bool high = m_item % 2 == 1;
    // Clamping sets the level without counting steps: a low level of 3 made brighter becomes 2,
    // and a second press leaves it at 2.
    level = brighter ? std::min(level, high ? 1 : 2) : std::max(level, high ? 2 : 3);
  }
  m_model.SendIllumination();
}

// Writes the first two lines and the lamp only. A caller that needs the third line sets it
// afterwards, and a button without a record still gets its text.
void CLabelPanelMenu::Key(std::int32_t button, const std::string& line1, const std::string& line2, std::uint8_t lamp) {
  m_model.Cells().SetCellLine(button, 0, line1);
  m_model.Cells().SetCellLine(button, 1, line2);
  if (LxPanelButton* record = m_model.Buttons().GetButton(button)) record->lamp = lamp;
}

void CLabelPanelMenu::Draw() {
  CLabelCells& cells = m_model.Cells();
  // Pages write only their own keys, so without blanking first the previous page would show
  // through.
  cells.ClearCells();
  m_model.Buttons().ClearAllLamps();
  const LxPanelStartParams& params = m_model.Params();
  switch (m_page) {
    case kMain:
      Key(0, "SOFTWARE", "VERSIONS", kMenuLamp);
      Key(1, "", "USER", kMenuLamp);
      Key(2, "", "PANEL", kMenuLamp);
      Key(3, "LCD", "CONTROL", kMenuLamp);
      Key(m_layout.exitKey, "", "EXIT", kMenuLamp);
      break;
    case kVersions: {
      const std::array<PanelVersion, 2> versions = m_model.PanelVersions();
      for (std::int32_t i = 0; i < 2; ++i) {
        const std::array<std::string, 2> lines = PanelVersionLines(versions[static_cast<std::size_t>(i)]);
        Key(i, i == 0 ? "BOOT" : "APP", lines[0], kMenuLamp);
        cells.SetCellLine(i, 2, lines[1]);
      }
      const std::string server = PanelServerName();
      Key(2, "SERVER", server.substr(0, 7), kMenuLamp);
      // The first 7 characters stand on the middle line and the rest below, where SetLine cuts
      // them to 8, so at most 15 are visible.
      cells.SetCellLine(2, 2, server.size() > 7 ? server.substr(7) : std::string());
      Key(m_layout.exitKey, "", "EXIT", kMenuLamp);
      break;
    }
    case kUser:
      Key(0, "USER", "", kMenuLamp);
      ShowOverTwoLines(cells, 0, params.userName);
      Key(1, "USER ID", MenuNumberText("%02ld", params.userId), kMenuLamp);
      Key(m_layout.exitKey, "", "EXIT", kMenuLamp);
      break;
    case kPanel:
      DrawIdentity(false);
      // DrawIdentity has just given the ID key the ordinary menu lamp, so the active lamp must be
      // set after it. The key needs a button record here; Enter makes every button a key
      // beforehand.
      if (m_layout.idKeyActiveOnPanelPage && m_userProgramCopy) {
        m_model.Buttons().GetButton(m_layout.panelIdKey)->lamp = ActiveLamp(kGreen);
      }
      Key(m_layout.exitKey, "", "EXIT", kMenuLamp);
      break;
    case kPanelId:
      if (m_layout.keypadOverIdentity) {
        Key(m_layout.panelIdKey, "Panel ID", MenuNumberText("%02ld", params.panelId), kMenuLamp);
        cells.SetCellLine(m_layout.panelIdKey, 2, PanelIdText(m_keypadNumber));
      } else {
        DrawIdentity(true);
      }
      if (m_userProgramCopy) {
        DrawKeypad();
        m_model.Buttons().GetButton(m_layout.panelIdKey)->lamp = ActiveLamp(kGreen);
      }
      Key(m_layout.idCancelKey, "", "CANCEL", kMenuLamp);
      Key(m_layout.idSaveKey, "", "SAVE", kMenuLamp);
      break;
    case kPin:
      // The new ID, and on line 3 what the PIN typed so far looks like.
      Key(m_layout.panelIdKey, "NEW ID", PanelIdText(m_keypadNumber), ActiveLamp(kGreen));
      // A refusal takes precedence over the other texts, and a fixed mask stands in for the typed
      // digits.
      cells.SetCellLine(m_layout.panelIdKey, 2, m_pin.Refused() ? "BAD PIN" : (m_pin.Typed() == 0 ? "PIN" : "PIN ****"));
      DrawKeypad();
      Key(m_layout.idCancelKey, "", "CANCEL", kMenuLamp);
      Key(m_layout.idSaveKey, "", "SAVE", kMenuLamp);
      break;
    case kLcdColours:
      DrawLcdColours();
      break;
  }
}

void CLabelPanelMenu::DrawIdentity(bool keypad) {
  CLabelCells& cells = m_model.Cells();
  const LxPanelStartParams& params = m_model.Params();
  Key(m_layout.panelNameKey, "PANEL", "NAME", kMenuLamp);
  cells.SetCellLine(m_layout.panelNameKey, 2, params.panelName.substr(0, 8));
  Key(m_layout.panelIdKey, "Panel ID", MenuNumberText("%02ld", params.panelId), kMenuLamp);
  if (keypad) cells.SetCellLine(m_layout.panelIdKey, 2, PanelIdText(m_keypadNumber));
  Key(2, "IP ADDR", "", kMenuLamp);
  ShowOverTwoLines(cells, 2, DottedAddress(params.ipAddress));
  Key(3, "SVR_NAME", "", kMenuLamp);
  ShowOverTwoLines(cells, 3, GetComputerName());
  Key(4, "CFG FILE", "", kMenuLamp);
  ShowOverTwoLines(cells, 4, std::filesystem::path(m_model.ConfigPath()).stem().string());
}

// Only the middle line and the lamp are written, so what the page drew earlier on the other lines
// of these buttons remains.
void CLabelPanelMenu::DrawKeypad() {
  for (std::int32_t digit = 0; digit < 10; ++digit) {
    const std::int32_t button = m_layout.firstDigitKey + digit;
    m_model.Cells().SetCellLine(button, 1, std::to_string(digit));
    if (LxPanelButton* record = m_model.Buttons().GetButton(button)) record->lamp = kMenuLamp;
  }
}

void CLabelPanelMenu::DrawLcdColours() {
  CLabelCells& cells = m_model.Cells();
  for (std::size_t i = 0; i < m_layout.itemButtons.size(); ++i) {
    const std::int32_t button = m_layout.itemButtons[i];
    Key(button, i % 2 == 0 ? "LCD HI" : "LCD LO", LcdColourName(i), LcdItemLamp(i));
    cells.SetCellLine(button, 2, LcdLevelText(m_model.LcdLevels()[i]));
    // The layout's member pointer picks which of the two marker bytes is used; it becomes 1 on the
    // selected item and 0 on the others.
    if (LabelCell* cell = cells.Cell(button)) cell->*m_layout.itemMarker = static_cast<std::int32_t>(i) + 1 == m_item;
  }
  if (m_item != 0) {
    Key(m_layout.lcdCancelKey, "", "CANCEL", kMenuLamp);
    Key(m_layout.lcdSaveKey, "", "SAVE", kMenuLamp);
  } else {
    Key(m_layout.exitKey, "", "EXIT", kMenuLamp);
  }
  for (std::int32_t adjust : {m_layout.brighterKey, m_layout.darkerKey}) {
    Key(adjust, "MAKE", "COLOR", kLampDark);
    cells.SetCellLine(adjust, 2, adjust == m_layout.brighterKey ? "BRIGHTER" : "DARKER");
  }
  // This must follow the loop above, which sets both adjusting keys dark.
  ShowColourAdjustLamps();
}

// BRIGHTER and DARKER light in the selected colour's high and low lamp when they can move its
// level; otherwise they stay dark and do nothing.
void CLabelPanelMenu::ShowColourAdjustLamps() {
  if (m_item < 1 || m_item > kLcdColourLevels) return;
  const std::size_t colour = static_cast<std::size_t>(m_item - 1) / 2;
  const std::int32_t high = m_model.LcdLevels()[colour * 2];
  const std::int32_t low = m_model.LcdLevels()[colour * 2 + 1];
  const bool highItem = m_item % 2 == 1;
  // The lamp tests look at both levels of the colour. With HI at 1 and LO at 3, the HI item lights
  // only DARKER, since 2 is still below 3, and the LO item lights only BRIGHTER, since 1 is below
  // 2.
  const bool darker = highItem ? high + 1 < low : low < 3;
  const bool brighter = highItem ? high >= 2 : high < low - 1;
  if (darker) m_model.Buttons().GetButton(m_layout.darkerKey)->lamp = kItemLamps[colour * 2 + 1];
  if (brighter) m_model.Buttons().GetButton(m_layout.brighterKey)->lamp = kItemLamps[colour * 2];
}

}  // namespace lx::panel
