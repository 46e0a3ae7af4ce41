// The set-up menu on the buttons' labels: versions, user, panel facts with the panel-ID change
// (only with USER_PROGRAM), and the LCD colour levels, changed on the panel at once but kept in
// local.742 only by SAVE.
#include <algorithm>
#include <filesystem>
#include <functional>

#include "LabelPanelMenu.h"
#include "Lx4742.h"
#include "PanelMessage.h"
#include "Platform/Sys/ComputerName.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kMenuLamp = 0x12;
constexpr std::uint8_t kEditLamp = 0x22;
constexpr std::uint8_t kBrighterLamp = 0x21;
constexpr std::uint8_t kDarkerLamp = 0x11;
// Button numbers are shared between pages: 16 is EXIT on several of them and BRIGHTER on the
// colour page, where 15 is used to leave instead. m_menuPage decides which meaning applies.
constexpr std::int32_t kExitButton = 16;
constexpr std::int32_t kCancelButton = 14;
constexpr std::int32_t kSaveButton = 15;
constexpr std::int32_t kBrighterButton = 16;
constexpr std::int32_t kDarkerButton = 33;
// Typed numbers are kept modulo this, which holds them to eight digits.
constexpr std::int32_t kTypedLimit = 100000000;
constexpr std::size_t kWidth = LabelCell::kLineWidth;
constexpr std::int32_t kHighLevel = 1;
constexpr std::int32_t kMediumLevel = 2;
constexpr std::int32_t kLowLevel = 3;

constexpr const char* kColourNames[] = {"GREEN", "AMBER", "YELLOW", "RED", "BLUE", "PURPLE", "GREY"};
// Each colour's lamp number, for the colour page's buttons (bright for high, dim for low).
constexpr std::uint8_t kColourLamps[] = {2, 1, 6, 5, 4, 7, 8};

}  // namespace

// An ID as the menu shows it: right-aligned in 8 with "_" before it, "ID ERROR" past 8 digits,
// and underscores only for a text that starts with 0.
std::string FitIdText(const std::string& text) {
  // Tested before the length, so a long text starting with 0 also gives underscores and not the
  // error. An empty text falls through to the last line and gives underscores too; 42 becomes
  // ______42.
  if (!text.empty() && text[0] == '0') return std::string(kWidth, '_');
  if (text.size() > kWidth) return "ID ERROR";
  return std::string(kWidth - text.size(), '_') + text;
}

// A text over two lines of 8: up to 8 on the first, the next 8 on the second.
std::array<std::string, 2> SplitName(const std::string& text) {
  // Anything past 16 characters is dropped. PRODUCTION1 becomes PRODUCTI and ON1.
  return {text.substr(0, kWidth), text.size() > kWidth ? text.substr(kWidth, kWidth) : std::string()};
}

const char* LevelWordText(std::int32_t level) {
  switch (level) {
    case kHighLevel: return "HIGH";
    case kMediumLevel: return "MEDIUM";
    case kLowLevel: return "LOW";
    default: return "";
  }
}

namespace {

// Pads a single character only: 7 becomes 07, while 12 stays as it is.
std::string AtLeastTwoDigits(std::int32_t value) {
  std::string text = std::to_string(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

void CLx4742::MenuLamp(std::int32_t button, std::uint8_t lamp) {
  if (LxPanelButton* record = Buttons().GetButton(button)) record->lamp = lamp;
}

void CLx4742::MenuText(std::int32_t button, const char* first, const std::string& second, const std::string& third) {
  SetLabel(button, 0, first);
  SetLabel(button, 1, second);
  SetLabel(button, 2, third);
}

void CLx4742::MenuTwoLines(std::int32_t button, const char* first, const std::string& text) {
  const std::array<std::string, 2> lines = SplitName(text);
  MenuText(button, first, lines[0], lines[1]);
}

// Blanks everything first because each page writes just its own buttons, and sends once at the
// end, when labels and lamps are both complete.
void CLx4742::ShowMenuPage() {
  BlankAllLabels();
  Buttons().ClearAllLamps();
  switch (m_menuPage) {
    case kMainPage: ShowMainPage(); break;
    case kVersionsPage: ShowVersionsPage(); break;
    case kUserPage: ShowUserPage(); break;
    case kPanelPage: ShowPanelPage(); break;
    case kPanelIdPage: ShowPanelIdPage(); break;
    case kColourPage: ShowColourPage(); break;
    case kPinPage: ShowPinPage(); break;
    default: break;
  }
  SendLampsAndLabels();
}

void CLx4742::ShowMainPage() {
  MenuText(0, "SOFTWARE", "", "VERSIONS");
  MenuText(1, "", "USER", "");
  MenuText(2, "", "PANEL", "");
  MenuText(3, "LCD", "", "CONTROL");
  MenuText(kExitButton, "", "EXIT", "");
  for (std::int32_t button : {0, 1, 2, 3, kExitButton}) MenuLamp(button, kMenuLamp);
}

void CLx4742::ShowVersionsPage() {
  const std::array<PanelVersion, 2> versions = PanelVersions();
  const std::array<std::string, 2> boot = PanelVersionLines(versions[0]);
  const std::array<std::string, 2> application = PanelVersionLines(versions[1]);
  const std::string program = PanelServerName();
  MenuText(0, "BOOT", boot[0], boot[1]);
  MenuText(1, "APP", application[0], application[1]);
  // Splits after 7 characters, not 8 as MenuTwoLines does; the rest goes whole to the third line.
  MenuText(2, "SERVER", program.substr(0, 7), program.size() > 7 ? program.substr(7) : std::string());
  MenuText(kExitButton, "", "EXIT", "");
  for (std::int32_t button : {0, 1, 2, kExitButton}) MenuLamp(button, kMenuLamp);
}

void CLx4742::ShowUserPage() {
  MenuTwoLines(0, "USER", Params().userName.substr(0, kWidth));
  MenuText(1, "USER ID", "", AtLeastTwoDigits(Params().userId));
  MenuText(kExitButton, "", "EXIT", "");
  for (std::int32_t button : {0, 1, kExitButton}) MenuLamp(button, kMenuLamp);
}

void CLx4742::ShowPanelPage() {
  MenuText(0, "Panel ID", "", AtLeastTwoDigits(Params().panelId));
  MenuText(1, "PANEL", "NAME", Params().panelName.substr(0, kWidth));
  MenuTwoLines(2, "IP ADDR", DottedAddress(Params().ipAddress));
  MenuTwoLines(3, "SVR_NAME", lx::GetComputerName());
  MenuTwoLines(4, "CFG FILE", std::filesystem::path(ConfigPath()).stem().string());
  MenuText(kExitButton, "", "EXIT", "");
  // The edit lamp on the ID button shows that it can be pressed to change the ID.
  MenuLamp(0, m_editingAllowed ? kEditLamp : kMenuLamp);
  for (std::int32_t button : {1, 2, 3, 4, kExitButton}) MenuLamp(button, kMenuLamp);
}

void CLx4742::ShowPanelIdPage() {
  // 0 stands for nothing typed yet, so it shows as an empty field rather than as a digit.
  MenuText(0, "Panel ID", "", FitIdText(m_typedNumber == 0 ? std::string() : std::to_string(m_typedNumber)));
  MenuLamp(0, m_editingAllowed ? kEditLamp : kMenuLamp);
  if (m_editingAllowed) {
    // Buttons 1 to 10 carry the digits 0 to 9, one less than the button number; the press handlers
    // turn them back the same way.
    for (std::int32_t button = 1; button <= 10; ++button) {
      MenuText(button, "", std::to_string(button - 1), "");
      MenuLamp(button, kMenuLamp);
    }
  }
  MenuText(kCancelButton, "", "CANCEL", "");
  MenuText(kSaveButton, "", "SAVE", "");
  MenuLamp(kCancelButton, kMenuLamp);
  MenuLamp(kSaveButton, kMenuLamp);
}

void CLx4742::ShowPinPage() {
  const auto digits = static_cast<std::size_t>(m_pin.NumberDigits());
  // Shows how many digits have been typed but not which, with at most one line's width of stars.
  MenuText(0, "PIN", m_pin.Refused() ? "REFUSED" : "", std::string(std::min(digits, kWidth), '*'));
  MenuLamp(0, kMenuLamp);
  for (std::int32_t button = 1; button <= 10; ++button) {
    MenuText(button, "", std::to_string(button - 1), "");
    MenuLamp(button, kMenuLamp);
  }
  MenuText(kCancelButton, "", "CANCEL", "");
  MenuText(kSaveButton, "", "SAVE", "");
  MenuLamp(kCancelButton, kMenuLamp);
  MenuLamp(kSaveButton, kMenuLamp);
}

// Works on the PIN for the ID already typed on the page before. CANCEL drops the PIN but keeps
// that ID; a refused PIN stays on this page, where ShowPinPage shows REFUSED.
void CLx4742::OnPinPageButton(std::int32_t index) {
  if (index >= 1 && index <= 10) {
    const std::int32_t digit = index >= 2 ? index - 1 : 0;
    m_pin.Type(digit);
  } else if (index == kCancelButton) {
    m_pin.ClearTyped();
    m_menuPage = kPanelIdPage;
  } else if (index == kSaveButton) {
    if (m_pin.Check(Params().systemPin, "panel ID change")) {
      m_menuPage = kPanelPage;
      RequestPanelIdChange(m_typedNumber);
    }
  }
}

void CLx4742::ShowColourPage() {
  for (std::int32_t item = 0; item < kLx4742LcdLevels; ++item) {
    const bool high = item % 2 == 0;
    // Levels lie in pairs for each colour, high then low: item 5 is the low level of colour 2,
    // YELLOW. The number of levels must therefore not exceed twice the number of colour names.
    const std::size_t colour = static_cast<std::size_t>(item / 2);
    MenuText(item, high ? "LCD HI" : "LCD LO", kColourNames[colour],
             LevelWordText(m_levels.lcd[static_cast<std::size_t>(item)]));
    MenuLamp(item, high ? ActiveLamp(kColourLamps[colour]) : LitLamp(kColourLamps[colour]));
  }
  // m_colourItem is the chosen level's index plus 1, and 0 means none chosen; only a choice brings
  // up CANCEL, SAVE and the two adjust buttons.
  if (m_colourItem == 0) {
    MenuText(kSaveButton, "", "EXIT", "");
    MenuLamp(kSaveButton, kMenuLamp);
    return;
  }
  m_cells.Cell(m_colourItem - 1)->marker2 = 1;
  MenuText(kCancelButton, "", "CANCEL", "");
  MenuText(kSaveButton, "", "SAVE", "");
  MenuText(kBrighterButton, "MAKE", "COLOR", "BRIGHTER");
  MenuText(kDarkerButton, "MAKE", "COLOR", "DARKER");
  MenuLamp(kCancelButton, kMenuLamp);
  MenuLamp(kSaveButton, kMenuLamp);
  ShowColourAdjustLamps();
}

void CLx4742::ShowColourAdjustLamps() {
  if (m_colourItem == 0) return;
  // Rounds down to the pair's high level: m_colourItem 6 is index 5, so pair is 4 and the two
  // levels are lcd[4] and lcd[5].
  const std::size_t pair = static_cast<std::size_t>((m_colourItem - 1) / 2) * 2;
  const std::int32_t high = m_levels.lcd[pair];
  const std::int32_t low = m_levels.lcd[pair + 1];
  // The high level stays brighter (a smaller number) than the low one.
  const bool highItem = (m_colourItem - 1) % 2 == 0;
  // A lamp is lit only if a step keeps that order. With high 1 and low 3, high may go darker (2 <
  // 3) and low may go brighter (1 < 2), but low is already at its darkest.
  const bool darker = highItem ? high + 1 < low : low < kLowLevel;
  const bool brighter = highItem ? high >= kMediumLevel : high < low - 1;
  if (darker) MenuLamp(kDarkerButton, kDarkerLamp);
  if (brighter) MenuLamp(kBrighterButton, kBrighterLamp);
}

// High levels move between 1 and 2, low levels between 2 and 3, by setting the target and not by
// counting, so repeated presses change nothing more. A high level loaded as 3 goes straight to 1
// when brightened.
void CLx4742::StepColourLevel(bool brighter) {
  if (m_colourItem != 0) {
    std::int32_t& level = m_levels.lcd[static_cast<std::size_t>(m_colourItem - 1)];
    const bool highItem = (m_colourItem - 1) % 2 == 0;
    if (brighter) {
      if (highItem && level > kHighLevel) level = kHighLevel;
      if (!highItem && level > kMediumLevel) level = kMediumLevel;
    } else {
      if (highItem && level < kMediumLevel) level = kMediumLevel;
      if (!highItem && level < kLowLevel) level = kLowLevel;
    }
  }
  SendIllumination();
}

void CLx4742::LeaveMenu() {
  // Puts the kept levels back first, so colours tried but not saved do not outlast the menu.
  ReloadIllumination();
  ReturnToPreviousState();
  m_colourItem = 0;
  // Set after ReturnToPreviousState, which needs the old value to find its way back.
  m_previousState = ForBehaviour(kMenu);
  m_cells.ClearCells();
}

void CLx4742::OnMenuButton(LxPanelButton& button) {
  const std::int32_t index = button.index;
  switch (m_menuPage) {
    case kMainPage:
      if (index == kExitButton) {
        LeaveMenu();
        return;
      }
      OnMainPageButton(index);
      break;
    case kVersionsPage:
    case kUserPage:
      if (index == kExitButton) m_menuPage = kMainPage;
      break;
    case kPanelPage:
      if (index == 0 && m_editingAllowed) m_menuPage = kPanelIdPage;
      if (index == kExitButton) m_menuPage = kMainPage;
      break;
    case kPanelIdPage:
      if (index >= 1 && index <= 10 && m_editingAllowed) {
        const std::int32_t digit = index >= 2 ? index - 1 : 0;
        // Once eight digits are in, the oldest falls off: 12345678 and then 9 gives 23456789.
        m_typedNumber = static_cast<std::int32_t>((static_cast<std::int64_t>(m_typedNumber) * 10 + digit) % kTypedLimit);
      } else if (index == kCancelButton) {
        m_typedNumber = 0;
        m_menuPage = kPanelPage;
      } else if (index == kSaveButton) {
        // A new ID goes only with the system PIN, typed on the next page.
        m_menuPage = m_typedNumber != 0 && m_editingAllowed ? kPinPage : kPanelPage;
        m_pin.Open();
      }
      break;
    case kPinPage: OnPinPageButton(index); break;
    case kColourPage: OnColourPageButton(index); break;
    default: break;
  }
  // The wrapper's redraw shows the page.
}

void CLx4742::OnMainPageButton(std::int32_t index) {
  switch (index) {
    case 0:
      m_menuPage = kVersionsPage;
      m_typedNumber = 0;
      break;
    case 1: m_menuPage = kUserPage; break;
    case 2:
      m_menuPage = kPanelPage;
      // Read afresh each time the panel page is opened from the main page; the ID page then relies
      // on this copy.
      m_editingAllowed = Settings().userProgram;
      m_typedNumber = 0;
      break;
    case 3: m_menuPage = kColourPage; break;
    default: break;
  }
}

void CLx4742::OnColourPageButton(std::int32_t index) {
  // Items take the lowest button numbers, so the number of levels must stay at 14 or less for
  // CANCEL on button 14 to be reached.
  if (index >= 0 && index < kLx4742LcdLevels) {
    m_colourItem = index + 1;
  } else if (index == kCancelButton) {
    ReloadIllumination();
    m_colourItem = 0;
    m_menuPage = kMainPage;
  } else if (index == kSaveButton) {
    // The same button is SAVE with a level chosen and EXIT without; only the first keeps the
    // changed levels.
    if (m_colourItem != 0) {
      m_colourItem = 0;
      SaveLocalConfig();
    } else {
      ReloadIllumination();
    }
    m_menuPage = kMainPage;
  } else if (index == kBrighterButton || index == kDarkerButton) {
    StepColourLevel(index == kBrighterButton);
  }
}

}  // namespace lx::panel
