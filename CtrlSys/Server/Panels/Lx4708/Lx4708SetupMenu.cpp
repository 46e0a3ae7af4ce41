#include "Lx4708SetupMenu.h"

#include <cstdio>
#include <filesystem>

#include "ButtonArray.h"
#include "ConfigAtom.h"
#include "Lx4708Tags.h"
#include "LocalSalvoManager.h"
#include "PanelMessage.h"
#include "Lx4708SalvoList.h"
#include "PanelModelFrame.h"
#include "RouteBuilder.h"

namespace lx::panel {

namespace {

using namespace lx4708;

constexpr std::int32_t kLampStep = 10;
constexpr std::int32_t kLcdHigh = 1;
constexpr std::int32_t kLcdMedium = 2;
constexpr std::int32_t kLcdLow = 3;

std::string Number(const char* format, long value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string VersionLine1(const PanelVersion& version) { return Number("SV%04ld-", version[0]); }

std::string VersionLine2(const PanelVersion& version) {
  char text[64];
  std::snprintf(text, sizeof text, "%02ld%02ld%02ld ", static_cast<long>(version[1]), static_cast<long>(version[2]),
                static_cast<long>(version[3]));
  return text;
}

// The digit a category button keys: parameter 4 from 1 to 10, 10 meaning 0; -1 for others.
int KeyedDigit(const LxPanelButton& button) {
  const std::int32_t key = button.params[3];
  if (key < 1 || key > 10) return -1;
  return key == 10 ? 0 : key;
}

// Items 1 to 8 of the LCD page: odd ones are high levels, each followed by its low level.
bool IsHighLcdItem(std::int32_t item) { return item % 2 == 1; }

}  // namespace

void CLx4708SetupMenu::Open() {
  m_view.EnterState(kSetupMenu);
  m_page = kMainPage;
  m_lcdPair = 0;
  if (!m_view.Identity().versionsKnown) m_view.SendVersionRequest();
  m_view.SaveLocalConfig();
  m_idEntry = 0;
  Show();
}

void CLx4708SetupMenu::Leave() {
  RestoreBrightness();
  m_view.ReturnFromState(kSetupMenu);
}

void CLx4708SetupMenu::SaveBrightness() {
  m_view.SaveLocalConfig();
  m_ledItem = kNoLedItem;
  m_lcdItem = 0;
}

void CLx4708SetupMenu::RestoreBrightness() {
  m_view.LoadIllumination();
  m_ledItem = kNoLedItem;
  m_lcdItem = 0;
  m_cells.SendIlluminationLevels();
}

int CLx4708SetupMenu::OnMenuButton(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  Leave();
  return kHandled;
}

int CLx4708SetupMenu::OnSelect(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  const std::int32_t cell = CellOfButton(*button);
  if (cell < 0) return kHandled;
  switch (m_page) {
    case kMainPage: SelectOnMainPage(cell); break;
    case kVersionsPage:
    case kUserPage:
      if (cell == 7) m_page = kMainPage;
      break;
    case kPanelPage:
      if (cell == 1 && m_idChangeOption) m_page = kPanelIdPage;
      if (cell == 7) m_page = kMainPage;
      break;
    case kPanelIdPage: SelectOnPanelIdPage(cell); break;
    case kPinPage: SelectOnPinPage(cell); break;
    case kLedPage: SelectOnLedPage(cell); break;
    case kLcdPage: SelectOnLcdPage(cell); break;
    case kSalvosIdlePage: SelectOnIdleSalvoPage(cell); break;
    case kSalvosRecordingPage: SelectOnRecordingPage(cell); break;
    case kChooseSalvoPage: ChooseSalvoRow(cell); break;
    case kSalvoNamePage: SelectOnSalvoNamePage(cell); break;
    case kEraseSalvoPage: EraseLocalSalvo(m_salvoOffset + cell); break;
  }
  if (m_view.InputState() == kSetupMenu) Show();
  return kHandled;
}

void CLx4708SetupMenu::SelectOnMainPage(std::int32_t cell) {
  switch (cell) {
    case 0: m_page = kVersionsPage; break;
    case 1: m_page = kUserPage; break;
    case 2:
      m_idChangeOption = m_view.PanelIdChangeOption();
      m_idEntry = 0;
      m_page = kPanelPage;
      break;
    case 3: m_page = kLedPage; break;
    case 4: m_page = kLcdPage; break;
    case 5: {
      const CLxLocalSalvoMgr::State state = m_view.LocalSalvos().GetState();
      const bool recording = state == CLxLocalSalvoMgr::kRecording || state == CLxLocalSalvoMgr::kPaused;
      m_page = recording ? kSalvosRecordingPage : kSalvosIdlePage;
      break;
    }
    case 7: Leave(); break;
    default: break;
  }
}

// SAVE asks for the system PIN before the panel server is asked to renumber the panel: the
// option in the configuration alone would let anyone at the desk take another panel's ID.
void CLx4708SetupMenu::SelectOnPanelIdPage(std::int32_t cell) {
  if (cell == 6) {
    m_idEntry = 0;
    m_page = kPanelPage;
  } else if (cell == 7) {
    m_pin.Open();
    m_page = m_idEntry != 0 ? kPinPage : kPanelPage;
  }
}

// A keyed PIN of 0 is never accepted, also when the system PIN is 0.
void CLx4708SetupMenu::SelectOnPinPage(std::int32_t cell) {
  if (cell == 6) {
    m_pin.ClearTyped();
    m_page = kPanelIdPage;
  } else if (cell == 7) {
    if (!m_pin.Check(m_view.SystemPin(), "panel ID change")) return;
    m_view.Log(llmLxSystemEvents, "Panel ID change to " + std::to_string(m_idEntry) + " requested from the panel.");
    m_view.RequestPanelIdChange(static_cast<std::int32_t>(m_idEntry));
    m_page = kPanelPage;
  }
}

void CLx4708SetupMenu::SelectOnLedPage(std::int32_t cell) {
  switch (cell) {
    case 0: m_ledItem = kLedHigh; break;
    case 1: m_ledItem = kLedLow; break;
    case 6:
      SaveBrightness();
      m_page = kMainPage;
      break;
    case 7:
      RestoreBrightness();
      m_page = kMainPage;
      break;
    default: break;
  }
}

void CLx4708SetupMenu::SelectOnLcdPage(std::int32_t cell) {
  if (cell >= 0 && cell <= 3) {
    m_lcdItem = cell + 1 + 4 * m_lcdPair;
  } else if (cell == 5) {
    m_lcdPair = 1 - m_lcdPair;
  } else if (cell == 6) {
    SaveBrightness();
    m_page = kMainPage;
  } else if (cell == 7) {
    RestoreBrightness();
    m_page = kMainPage;
  }
}

void CLx4708SetupMenu::SelectOnIdleSalvoPage(std::int32_t cell) {
  if (cell == 0) {
    // The takes of the recording are made in the route states.
    m_view.LocalSalvos().StartRecording();
    m_page = kSalvosRecordingPage;
    Leave();
  } else if (cell == 4) {
    m_salvoOffset = 0;
    m_page = kEraseSalvoPage;
  } else if (cell == 7) {
    m_page = kMainPage;
  }
}

void CLx4708SetupMenu::SelectOnRecordingPage(std::int32_t cell) {
  CLxLocalSalvoMgr& salvos = m_view.LocalSalvos();
  const CLxLocalSalvoMgr::State state = salvos.GetState();
  switch (cell) {
    case 0:
      if (state == CLxLocalSalvoMgr::kIdle || state == CLxLocalSalvoMgr::kRecorded) {
        salvos.StartRecording();
      } else {
        salvos.StopRecording();
      }
      break;
    case 1:
      if (state == CLxLocalSalvoMgr::kPaused) salvos.ResumeRecording();
      if (state == CLxLocalSalvoMgr::kRecording) salvos.PauseRecording();
      break;
    case 2:
      if (state == CLxLocalSalvoMgr::kRecorded) m_page = kChooseSalvoPage;
      break;
    case 3:
      salvos.ClearSteps();
      m_page = kSalvosIdlePage;
      break;
    case 4:
      m_salvoOffset = 0;
      m_page = kEraseSalvoPage;
      break;
    case 7: m_page = kSalvosIdlePage; break;
    default: break;
  }
}

// A recorded salvo goes to a free row or over another local salvo; a system salvo's row keeps it,
// as the panel's list would otherwise lose the system salvo until it is read again.
void CLx4708SetupMenu::ChooseSalvoRow(std::int32_t cell) {
  const SalvoEntry* salvo = m_view.RouteBuilder().GetSalvoByIndex(m_salvoOffset + cell);
  if (salvo && salvo->salvoId >= 1) return;
  m_chosenSalvoCell = cell;
  m_keypad.Start(kSalvoNameLimit);
  m_page = kSalvoNamePage;
}

// A save that writes no file adds nothing and stays on the page, so that it can be tried again.
void CLx4708SetupMenu::SelectOnSalvoNamePage(std::int32_t cell) {
  switch (m_keypad.OnCell(cell)) {
    case CLx4708Keypad::Action::kFinished: {
      const std::int32_t number = m_salvoOffset + m_chosenSalvoCell;
      std::string path;
      if (!m_view.LocalSalvos().SaveSalvo(number, &path) || path.empty()) return;
      SalvoEntry salvo;
      salvo.index = number;
      salvo.name = m_keypad.Text();
      m_view.RouteBuilder().AddLocalSalvo(salvo);
      salvo.filePath = path;
      m_view.RouteBuilder().AddLocalSalvo(salvo);
      m_view.SaveLocalConfig();
      m_page = kSalvosRecordingPage;
      break;
    }
    case CLx4708Keypad::Action::kCancelled: m_page = kSalvosRecordingPage; break;
    case CLx4708Keypad::Action::kNone: break;
  }
}

void CLx4708SetupMenu::EraseLocalSalvo(std::int32_t row) {
  const SalvoEntry* found = m_view.RouteBuilder().GetSalvoByIndex(row);
  if (!found || found->salvoId >= 1 || found->filePath.empty()) return;
  SalvoEntry salvo = *found;
  if (m_view.LocalSalvos().HoldsSalvoFile(salvo.filePath)) {
    std::error_code ec;
    std::filesystem::remove(salvo.filePath, ec);
    if (ec) m_view.Log(llmLxErrors, "The local salvo file " + salvo.filePath + " could not be deleted: " + ec.message());
  } else {
    m_view.Log(llmLxErrors, "The local salvo file " + salvo.filePath + " is not in the panel's salvo folder; kept.");
  }
  salvo.name.clear();
  salvo.filePath.clear();
  salvo.selected = false;
  m_view.RouteBuilder().AddLocalSalvo(salvo);
  m_view.SaveLocalConfig();
  m_page = kSalvosIdlePage;
}

int CLx4708SetupMenu::OnKey(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (m_page == kSalvoNamePage) {
    m_keypad.OnKey(button->index);
  } else if ((m_page == kPanelIdPage && m_idChangeOption) || m_page == kPinPage) {
    const int digit = KeyedDigit(*button);
    if (digit < 0) return kHandled;
    if (m_page == kPinPage) {
      m_pin.Type(digit);
    } else {
      m_idEntry = (m_idEntry * 10 + digit) % kIdEntryModulus;
    }
  }
  Show();
  return kHandled;
}

int CLx4708SetupMenu::OnPageUp(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  Step(true);
  return kHandled;
}

int CLx4708SetupMenu::OnPageDown(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  Step(false);
  return kHandled;
}

// Every step is sent to the panel at once, so that the new brightness shows while it is chosen.
void CLx4708SetupMenu::Step(bool up) {
  if (m_page == kLedPage) StepLed(up);
  if (m_page == kLcdPage) StepLcd(up);
  if (m_page == kChooseSalvoPage) m_salvoOffset = StepSalvoPage(m_view, m_salvoOffset, !up);
  m_cells.SendIlluminationLevels();
  Show();
}

void CLx4708SetupMenu::StepLed(bool up) {
  Lx4708Brightness& levels = m_view.Brightness();
  if (m_ledItem == kLedHigh) {
    if (up && levels.brightLamps < 100) levels.brightLamps += kLampStep;
    if (!up && levels.dimLamps + kLampStep < levels.brightLamps) levels.brightLamps -= kLampStep;
  } else if (m_ledItem == kLedLow) {
    if (up && levels.dimLamps + kLampStep < levels.brightLamps) levels.dimLamps += kLampStep;
    if (!up && levels.dimLamps > 0) levels.dimLamps -= kLampStep;
  }
}

void CLx4708SetupMenu::StepLcd(bool up) {
  if (m_lcdItem < 1) return;
  std::int32_t& level = m_view.Brightness().lcd[static_cast<std::size_t>(m_lcdItem - 1)];
  if (IsHighLcdItem(m_lcdItem)) {
    level = up ? kLcdHigh : kLcdMedium;
  } else {
    level = up ? kLcdMedium : kLcdLow;
  }
}

int CLx4708SetupMenu::OnClear(const LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (m_page >= kChooseSalvoPage && m_page <= kEraseSalvoPage) m_page = kSalvosRecordingPage;
  Show();
  return kHandled;
}

void CLx4708SetupMenu::Lines(int cell, const std::string& line0, const std::string& line1, const std::string& line2) {
  m_cells.SetCellText(cell, 0, line0);
  m_cells.SetCellText(cell, 1, line1);
  m_cells.SetCellText(cell, 2, line2);
}

void CLx4708SetupMenu::LightCells(std::initializer_list<int> cells) {
  for (int cell : cells) LightCell(m_view.Buttons(), cell, kLit);
}

void CLx4708SetupMenu::Show() {
  if (m_page == kSalvoNamePage) {
    DrawTypingScreen(m_cells, m_view.Buttons(), m_keypad, true);
    m_cells.SendLampsAndDisplays();
    return;
  }
  const bool salvoRows = m_page == kChooseSalvoPage || m_page == kEraseSalvoPage;
  StartSetupScreen(m_cells, m_view.Buttons(), salvoRows ? kClearTag : kMenuTag);
  switch (m_page) {
    case kMainPage: ShowMainPage(); break;
    case kVersionsPage: ShowVersionsPage(); break;
    case kUserPage: ShowUserPage(); break;
    case kPanelPage: ShowPanelPage(false); break;
    case kPanelIdPage: ShowPanelPage(true); break;
    case kPinPage: ShowPinPage(); break;
    case kLedPage: ShowLedPage(); break;
    case kLcdPage: ShowLcdPage(); break;
    case kSalvosIdlePage: ShowSalvosPage(false); break;
    case kSalvosRecordingPage: ShowSalvosPage(true); break;
    case kChooseSalvoPage:
    case kEraseSalvoPage: ShowSalvoRowsPage(); break;
    case kSalvoNamePage: break;
  }
  m_cells.SendLampsAndDisplays();
}

void CLx4708SetupMenu::ShowMainPage() {
  Lines(0, "SOFTWARE", "VERSIONS");
  Lines(1, "", "USER");
  Lines(2, "", "PANEL");
  Lines(3, "LED", "CONTROL");
  Lines(4, "LCD", "CONTROL");
  Lines(5, "LOCAL", "SALVOS");
  Lines(7, "", "EXIT");
  LightCells({0, 1, 2, 3, 4, 5, 7});
}

void CLx4708SetupMenu::ShowVersionsPage() {
  const Lx4708PanelIdentity identity = m_view.Identity();
  if (identity.versionsKnown) {
    Lines(0, "BOOT", VersionLine1(identity.bootVersion), VersionLine2(identity.bootVersion));
    Lines(1, "APP", VersionLine1(identity.appVersion), VersionLine2(identity.appVersion));
  } else {
    Lines(0, "BOOT", "");
    Lines(1, "APP", "");
  }
  const auto server = SplitVersionText(identity.serverInternalName);
  Lines(2, "SERVER", server[0], server[1]);
  Lines(7, "", "EXIT");
  LightCells({0, 1, 2, 7});
}

void CLx4708SetupMenu::ShowUserPage() {
  const Lx4708PanelIdentity identity = m_view.Identity();
  const auto name = SplitIntoTwoLines(identity.userName);
  Lines(0, "USER", name[0], name[1]);
  Lines(1, "USER ID", Number("%02ld", identity.userId));
  Lines(7, "", "EXIT");
  LightCells({0, 1, 7});
}

void CLx4708SetupMenu::ShowPanelPage(bool changingId) {
  const Lx4708PanelIdentity identity = m_view.Identity();
  Lines(0, "PANEL", "NAME", identity.panelName.substr(0, CLx4708Cells::kWidth));
  if (changingId) {
    Lines(1, "Panel ID", "", FormatPanelIdEntry(m_idEntry));
  } else {
    Lines(1, "Panel ID", Number("%02ld", identity.panelId));
  }
  const auto address = SplitIntoTwoLines(DottedAddress(identity.ipAddress));
  Lines(2, "IP ADDR", address[0], address[1]);
  const auto server = SplitIntoTwoLines(identity.computerName);
  Lines(3, "SVR_NAME", server[0], server[1]);
  const auto file = SplitIntoTwoLines(identity.configFileBaseName);
  Lines(4, "CFG FILE", file[0], file[1]);
  if (!changingId) {
    Lines(7, "", "EXIT");
    LightCells({0, 1, 2, 3, 4, 7});
    return;
  }
  Lines(6, "", "CANCEL");
  Lines(7, "", "SAVE");
  LightCells({0, 1, 2, 3, 4, 6, 7});
  if (m_idChangeOption) {
    m_view.Buttons().SetCategoryLamps(kLit);
    LightCell(m_view.Buttons(), 1, kSelected);
  }
}

void CLx4708SetupMenu::ShowPinPage() {
  Lines(0, "ENTER", "SYSTEM", "PIN");
  const std::string digits(static_cast<std::size_t>(m_pin.NumberDigits()), '*');
  Lines(1, "PIN", "", std::string(CLx4708Cells::kWidth - digits.size(), '_') + digits);
  if (m_pin.Refused()) Lines(2, "BAD", "PIN");
  Lines(6, "", "CANCEL");
  Lines(7, "", "OK");
  LightCells({6, 7});
  m_view.Buttons().SetCategoryLamps(kLit);
  LightCell(m_view.Buttons(), 1, kSelected);
}

void CLx4708SetupMenu::ShowExitOrSaveCancel(bool itemSelected) {
  if (itemSelected) {
    Lines(6, "", "SAVE");
    Lines(7, "", "CANCEL");
    LightCell(m_view.Buttons(), 6, kLit);
  } else {
    Lines(7, "", "EXIT");
  }
}

void CLx4708SetupMenu::ShowLedPage() {
  const Lx4708Brightness& levels = m_view.Brightness();
  Lines(0, "LED", "HIGH", Number("%02ld%%", levels.brightLamps));
  Lines(1, "LED", "LOW", Number("%02ld%%", levels.dimLamps));
  LightCells({0, 1, 7});
  ShowExitOrSaveCancel(m_ledItem != kNoLedItem);
  CButtonArray& buttons = m_view.Buttons();
  if (m_ledItem == kLedHigh) {
    LightCell(buttons, 0, kSelected);
    buttons.SetLampRange(34, 45, 0x22);
    buttons.SetLampRange(46, 57, 0x21);
  } else if (m_ledItem == kLedLow) {
    LightCell(buttons, 1, kSelected);
    buttons.SetLampRange(34, 45, 0x12);
    buttons.SetLampRange(46, 57, 0x11);
  }
  LightMenuStepButtons();
}

void CLx4708SetupMenu::ShowLcdPage() {
  const Lx4708Brightness& levels = m_view.Brightness();
  const bool firstPair = m_lcdPair == 0;
  const std::string colourA = firstPair ? "GREEN" : "YELLOW";
  const std::string colourB = firstPair ? "AMBER" : "RED";
  const std::size_t base = firstPair ? 0 : 4;
  Lines(0, "LCD HI", colourA, BrightnessName(levels.lcd[base]));
  Lines(1, "LCD LO", colourA, BrightnessName(levels.lcd[base + 1]));
  Lines(2, "LCD HI", colourB, BrightnessName(levels.lcd[base + 2]));
  Lines(3, "LCD LO", colourB, BrightnessName(levels.lcd[base + 3]));
  Lines(5, "CHANGE", firstPair ? "YELLOW" : "GREEN", firstPair ? "RED" : "AMBER");
  ShowExitOrSaveCancel(m_lcdItem != 0);
  if (m_lcdItem != 0) m_cells.SetAttributeB((m_lcdItem - 1) % 4, true);
  // Each level cell in the colour and brightness it sets.
  static constexpr std::array<std::int32_t, 4> kFirstPairLamps{0x22, 0x12, 0x21, 0x11};
  static constexpr std::array<std::int32_t, 4> kSecondPairLamps{0x26, 0x16, 0x25, 0x15};
  for (int cell = 0; cell < 4; ++cell) {
    LightCell(m_view.Buttons(), cell, (firstPair ? kFirstPairLamps : kSecondPairLamps)[static_cast<std::size_t>(cell)]);
  }
  LightCells({5, 7});
  LightMenuStepButtons();
}

void CLx4708SetupMenu::LightMenuStepButtons() {
  const Lx4708Brightness& levels = m_view.Brightness();
  bool up = false;
  bool down = false;
  if (m_page == kLedPage && m_ledItem == kLedHigh) {
    down = levels.dimLamps < levels.brightLamps - kLampStep;
    up = levels.brightLamps <= 99;
  } else if (m_page == kLedPage && m_ledItem == kLedLow) {
    up = levels.dimLamps < levels.brightLamps - kLampStep;
    down = levels.dimLamps >= 1;
  } else if (m_page == kLcdPage && m_lcdItem >= 1) {
    const auto at = [&](std::int32_t item) { return levels.lcd[static_cast<std::size_t>(item - 1)]; };
    const std::int32_t value = at(m_lcdItem);
    if (IsHighLcdItem(m_lcdItem)) {
      down = value + 1 < at(m_lcdItem + 1);
      up = value >= 2;
    } else {
      down = value < kLcdLow;
      up = at(m_lcdItem - 1) < value - 1;
    }
  }
  if (up) m_view.Buttons().SetLampsByFunction(kPageUpTag, kLit);
  if (down) m_view.Buttons().SetLampsByFunction(kPageDownTag, kLit);
}

void CLx4708SetupMenu::ShowSalvosPage(bool recording) {
  const CLxLocalSalvoMgr::State state = m_view.LocalSalvos().GetState();
  if (!recording) {
    Lines(0, "START", "RECORD");
    Lines(4, "ERASE", "LOCAL", "SALVO");
    Lines(7, "", "EXIT");
    LightCells({0, 4, 7});
    return;
  }
  const bool running = state == CLxLocalSalvoMgr::kRecording || state == CLxLocalSalvoMgr::kPaused;
  Lines(0, running ? "STOP" : "START", "RECORD");
  Lines(1, state == CLxLocalSalvoMgr::kPaused ? "RESUME" : "PAUSE", "RECORD");
  Lines(2, "SAVE", "SALVO");
  Lines(3, "CANCEL", "SALVO");
  Lines(4, "ERASE", "LOCAL", "SALVO");
  Lines(7, "", "EXIT");
  LightCells({0, 1, 2, 3, 4, 7});
}

void CLx4708SetupMenu::ShowSalvoRowsPage() {
  for (std::int32_t cell = 0; cell < m_view.CellCount(); ++cell) {
    const SalvoEntry* salvo = m_view.RouteBuilder().GetSalvoByIndex(m_salvoOffset + cell);
    if (salvo) m_cells.SetCellText(cell, 1, salvo->name.substr(0, CLx4708Cells::kWidth));
    LightCell(m_view.Buttons(), cell, kLit);
  }
  if (m_page == kChooseSalvoPage) LightSalvoPageButtons(m_view, m_salvoOffset, kGreen);
  LightSalvoCellLamps(m_view, m_salvoOffset, kGreen);
}

}  // namespace lx::panel
