// The 4740's set-up menu on its buttons: versions, user, panel identity with the panel-ID change
// (when USER_PROGRAM allows it), and the LCD colour levels.
#include <cstdio>
#include <filesystem>

#include "Lx4740.h"
#include "PanelMessage.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kMenuLamp = LitLamp(kGreen);
constexpr std::int32_t kKeypadModulo = 100000000;
constexpr std::int32_t kFirstDigitKey = 20;
constexpr std::int32_t kBrighterKey = 19;
constexpr std::int32_t kDarkerKey = 29;
constexpr const char* kColourNames[] = {"GREEN", "AMBER", "YELLOW", "RED", "BLUE", "PURPLE", "GREY"};
// The buttons of LCD colour items 1 to 14, and their lamps.
constexpr std::int32_t kItemButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13, 14, 15};
constexpr std::uint8_t kItemLamps[] = {0x22, 0x12, 0x21, 0x11, 0x26, 0x16, 0x25, 0x15,
                                       0x24, 0x14, 0x27, 0x17, 0x28, 0x18};

std::string Format(const char* format, long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

const char* LevelText(std::int32_t level) {
  switch (level) {
    case 1: return "HIGH";
    case 2: return "MEDIUM";
    case 3: return "LOW";
    default: return "";
  }
}

// The item (1 to 14) of a button of the LCD colour page, 0 for another button.
std::int32_t ItemOfButton(std::int32_t index) {
  for (std::size_t i = 0; i < std::size(kItemButtons); ++i) {
    if (kItemButtons[i] == index) return static_cast<std::int32_t>(i) + 1;
  }
  return 0;
}

}  // namespace

// The keypad number as the ID line shows it: right-aligned in 8 characters after underscores.
std::string PanelIdText(std::int32_t number) {
  if (number == 0) return "________";
  std::string digits = std::to_string(number);
  return std::string(8 - std::min<std::size_t>(digits.size(), 8), '_') + digits;
}

// Up to 8 characters on line 2, the next 8 on line 3.
static void SplitTwoLines(CLabelCells& cells, std::int32_t button, const std::string& text) {
  cells.SetCellLine(button, 1, text.substr(0, 8));
  cells.SetCellLine(button, 2, text.size() > 8 ? text.substr(8, 8) : std::string());
}

void CLx4740::OnMenu(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
  m_previousState = State();
  SetState(kMenu);
  m_menuPage = kMainMenu;
  SaveLocalConfig();
  m_keypadNumber = 0;
  // Every button is a menu key, also where the page has none: those positions get a record of
  // their own until the menu is left.
  for (std::int32_t index = 0; index < kButtons; ++index) {
    if (Buttons().GetButton(index)->index >= 0) continue;
    LxPanelButton key;
    key.index = index;
    key.function = ConfigTag("BUDF");
    Buttons().AddButton(key);
  }
}

void CLx4740::ExitMenu() {
  SetState(m_previousState);
  m_previousState = kMenu;
  m_menuItem = 0;
  Cells().ClearCells();
  GoToPage(CurrentPage());
}

void CLx4740::OnMenuButton(LxPanelButton& button) {
  const std::int32_t key = button.index;
  switch (m_menuPage) {
    case kMainMenu:
      if (key == 0) m_menuPage = kVersions;
      if (key == 1) m_menuPage = kUser;
      if (key == 2) {
        m_menuPage = kPanel;
        m_userProgramCopy = Settings().userProgram;
        m_keypadNumber = 0;
      }
      if (key == 3) m_menuPage = kLcdColours;
      if (key == 9) ExitMenu();
      break;
    case kVersions:
    case kUser:
      if (key == 9) m_menuPage = kMainMenu;
      break;
    case kPanel:
      if (key == 1 && m_userProgramCopy) m_menuPage = kPanelIdChange;
      if (key == 9) m_menuPage = kMainMenu;
      break;
    case kPanelIdChange:
      if (key >= kFirstDigitKey) OnKeypadButton(key);
      if (key == 8) {
        m_keypadNumber = 0;
        m_menuPage = kPanel;
      }
      if (key == 9) {
        m_menuPage = m_keypadNumber != 0 ? kPinEntry : kPanel;
        m_typedPin = 0;
        m_badPin = false;
      }
      break;
    case kPinEntry:
      OnPinKey(key);
      break;
    case kLcdColours:
      if (const std::int32_t item = ItemOfButton(key)) m_menuItem = item;
      if (key == 8 || key == 9) {
        m_menuItem = 0;
        m_menuPage = kMainMenu;
        if (key == 8) SaveLocalConfig();
      }
      if (key == kBrighterKey || key == kDarkerKey) StepLcdLevel(key == kBrighterKey);
      break;
  }
}

// The PIN page: digits, CANCEL back to the panel page, SAVE with the system PIN asks the
// server to renumber the panel (which then starts again); a wrong PIN is shown and cleared.
void CLx4740::OnPinKey(std::int32_t key) {
  if (key >= kFirstDigitKey) {
    m_typedPin = (m_typedPin * 10 + (key - kFirstDigitKey)) % kKeypadModulo;
    m_badPin = false;
  } else if (key == 8) {
    m_menuPage = kPanel;
  } else if (key == 9) {
    if (IsSystemPin(Params().systemPin, m_typedPin)) {
      m_menuPage = kPanel;
      RequestPanelIdChange(m_keypadNumber);
    } else {
      Log(llmLxWarnings, "The panel ID change was refused: the PIN typed is not the system PIN.");
      m_badPin = true;
    }
    m_typedPin = 0;
  }
}

void CLx4740::OnKeypadButton(std::int32_t index) {
  const std::int32_t digit = index - kFirstDigitKey;
  m_keypadNumber = static_cast<std::int32_t>((static_cast<std::int64_t>(m_keypadNumber) * 10 + digit) % kKeypadModulo);
}

// A high level moves between 1 and 2, a low one between 2 and 3; brighter is the smaller.
void CLx4740::StepLcdLevel(bool brighter) {
  if (m_menuItem >= 1 && m_menuItem <= kLcdColourLevels) {
    std::int32_t& level = MutableLcdLevels()[static_cast<std::size_t>(m_menuItem - 1)];
    const bool high = m_menuItem % 2 == 1;
    if (brighter) {
      level = std::min(level, high ? 1 : 2);
    } else {
      level = std::max(level, high ? 2 : 3);
    }
  }
  SendIllumination();
}

void CLx4740::ShowMenuPage() {
  Cells().ClearCells();
  Buttons().ClearAllLamps();
  m_display->ClearScreen();
  DrawMenuPage();
  SendLampsAndLabels();
  SendDisplay(m_display->NeedsSend());
}

void CLx4740::DrawMenuPage() {
  CLabelCells& cells = Cells();
  auto write = [this](int line, int column, const std::string& text) {
    m_display->WriteText(line * CPanelDisplay::kColumns + column, static_cast<int>(text.size()), text);
  };
  auto key = [&](std::int32_t button, const char* line1, const std::string& line2, std::uint8_t lamp = kMenuLamp) {
    cells.SetCellLine(button, 0, line1);
    cells.SetCellLine(button, 1, line2);
    if (LxPanelButton* record = Buttons().GetButton(button)) record->lamp = lamp;
  };
  auto exitKeys = [&] {
    write(7, 34, "Exit");
    write(7, 40, "10");
    key(9, "", "EXIT");
  };
  auto identity = [&](bool keypad) {
    key(0, "PANEL", "NAME");
    cells.SetCellLine(0, 2, Params().panelName.substr(0, 8));
    key(1, "Panel ID", Format("%02ld", Params().panelId));
    if (keypad) cells.SetCellLine(1, 2, PanelIdText(m_keypadNumber));
    key(2, "IP ADDR", "");
    SplitTwoLines(cells, 2, DottedAddress(Params().ipAddress));
    key(3, "SVR_NAME", "");
    SplitTwoLines(cells, 3, GetComputerName());
    key(4, "CFG FILE", "");
    SplitTwoLines(cells, 4, std::filesystem::path(ConfigPath()).stem().string());
  };
  switch (m_menuPage) {
    case kMainMenu:
      write(0, 0, "Main Menu");
      write(0, 27, "Software");
      write(0, 41, "1");
      write(1, 27, "User");
      write(1, 41, "2");
      write(2, 27, "Panel");
      write(2, 41, "3");
      write(3, 27, "LCD Control");
      write(3, 41, "4");
      key(0, "SOFTWARE", "VERSIONS");
      key(1, "", "USER");
      key(2, "", "PANEL");
      key(3, "LCD", "CONTROL");
      exitKeys();
      break;
    case kVersions: {
      write(0, 0, "Software Menu");
      const std::array<PanelVersion, 2> versions = PanelVersions();
      for (std::int32_t i = 0; i < 2; ++i) {
        const PanelVersion& version = versions[static_cast<std::size_t>(i)];
        key(i, i == 0 ? "BOOT" : "APP", Format("SV%04ld-", version[0]));
        char parts[16];
        std::snprintf(parts, sizeof parts, "%02ld%02ld%02ld ", static_cast<long>(version[1]),
                      static_cast<long>(version[2]), static_cast<long>(version[3]));
        cells.SetCellLine(i, 2, parts);
      }
      std::string server;
      CModuleVersionInfo().GetInternalName(server);
      key(2, "SERVER", server.substr(0, 7));
      cells.SetCellLine(2, 2, server.size() > 7 ? server.substr(7) : std::string());
      exitKeys();
      break;
    }
    case kUser:
      write(0, 0, "User Menu");
      key(0, "USER", "");
      SplitTwoLines(cells, 0, Params().userName);
      key(1, "USER ID", Format("%02ld", Params().userId));
      exitKeys();
      break;
    case kPanel:
      write(0, 0, "Main Panel Menu");
      if (m_userProgramCopy) {
        write(1, 24, "Change Panel ID");
        write(1, 41, "2");
      }
      identity(false);
      exitKeys();
      break;
    case kPanelIdChange:
      write(0, 0, "Panel ID Menu");
      write(6, 34, "Cancel");
      write(7, 34, "Save");
      identity(true);
      if (m_userProgramCopy) {
        DrawKeypad();
        if (LxPanelButton* id = Buttons().GetButton(1)) id->lamp = ActiveLamp(kGreen);
      }
      key(8, "", "CANCEL");
      key(9, "", "SAVE");
      break;
    case kPinEntry:
      write(0, 0, "Panel ID Menu");
      write(2, 0, m_badPin ? "Bad PIN" : "Enter the system PIN");
      write(6, 34, "Cancel");
      write(7, 34, "Save");
      key(0, "NEW ID", PanelIdText(m_keypadNumber));
      key(1, "PIN", std::string(static_cast<std::size_t>(std::min<std::int64_t>(std::to_string(m_typedPin).size(), 8)),
                                 m_typedPin == 0 ? '_' : '*'));
      DrawKeypad();
      key(8, "", "CANCEL");
      key(9, "", "SAVE");
      break;
    case kLcdColours: {
      write(0, 0, "LCD Colors Menu");
      if (m_menuItem != 0) {
        write(6, 33, "Save");
        write(6, 41, "9");
        write(7, 33, "Cancel");
      } else {
        write(7, 34, "Exit");
      }
      write(7, 40, "10");
      for (std::size_t i = 0; i < std::size(kItemButtons); ++i) {
        const std::int32_t button = kItemButtons[i];
        key(button, i % 2 == 0 ? "LCD HI" : "LCD LO", kColourNames[i / 2], kItemLamps[i]);
        cells.SetCellLine(button, 2, LevelText(LcdLevels()[i]));
        if (LabelCell* cell = cells.Cell(button)) cell->marker1 = static_cast<std::int32_t>(i) + 1 == m_menuItem;
      }
      key(9, "", m_menuItem != 0 ? "CANCEL" : "EXIT");
      if (m_menuItem != 0) key(8, "", "SAVE");
      for (std::int32_t adjust : {kBrighterKey, kDarkerKey}) {
        key(adjust, "MAKE", "COLOR", kLampDark);
        cells.SetCellLine(adjust, 2, adjust == kBrighterKey ? "BRIGHTER" : "DARKER");
      }
      ShowColourAdjustLamps();
      break;
    }
  }
}

void CLx4740::DrawKeypad() {
  for (std::int32_t digit = 0; digit < 10; ++digit) {
    const std::int32_t button = kFirstDigitKey + digit;
    Cells().SetCellLine(button, 1, std::to_string(digit));
    if (LxPanelButton* record = Buttons().GetButton(button)) record->lamp = kMenuLamp;
  }
}

// BRIGHTER and DARKER light in the selected colour's high and low lamp when they can move its
// level; otherwise they stay dark and do nothing.
void CLx4740::ShowColourAdjustLamps() {
  if (m_menuItem < 1 || m_menuItem > kLcdColourLevels) return;
  const std::size_t colour = static_cast<std::size_t>(m_menuItem - 1) / 2;
  const std::int32_t high = LcdLevels()[colour * 2];
  const std::int32_t low = LcdLevels()[colour * 2 + 1];
  const bool highItem = m_menuItem % 2 == 1;
  const bool darker = highItem ? high + 1 < low : low < 3;
  const bool brighter = highItem ? high >= 2 : high < low - 1;
  if (darker) Buttons().GetButton(kDarkerKey)->lamp = kItemLamps[colour * 2 + 1];
  if (brighter) Buttons().GetButton(kBrighterKey)->lamp = kItemLamps[colour * 2];
}

}  // namespace lx::panel
