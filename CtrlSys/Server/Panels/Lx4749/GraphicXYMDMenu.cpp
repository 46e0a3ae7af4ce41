// The panel menu of the graphic panels and the label-button models: versions, user, panel
// identity (a new panel ID needs USER_PROGRAM and the system PIN), the fourteen LCD colour levels,
// and, where the model has it, the recorder of panel-local salvos, whose description is typed on
// the panel before the salvo is saved. One handler and one drawer for every model; what differs
// is in the model's shape (menuLocalSalvos, menuDarkerKey) and the main page's table below.
#include <array>
#include <cstdio>
#include <filesystem>

#include "GraphicXYMDPanel.h"
#include "LabelPanelMenu.h"
#include "PanelMessage.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

// The description keys 4 to 29 in the three text modes.
constexpr std::int32_t kFirstCharacterKey = 4;
constexpr std::int32_t kLastCharacterKey = 29;
constexpr const char* kCharacterSets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                          "0123456789 -_.:/+#&()!?*=<"};
constexpr std::uint8_t kChoiceLamp = 0x22;  // the key that shows the current choice
constexpr std::uint8_t kBrighterLamp = 0x21;
constexpr std::uint8_t kDarkerLamp = 0x11;
constexpr std::int32_t kExitKey = 16;
constexpr std::int32_t kCancelKey = 14;
constexpr std::int32_t kSaveKey = 15;
constexpr std::int32_t kBrighterKey = 16;

// The main page's keys, the models side by side: LOCAL SALVOS only on a model that records
// panel-local salvos (its shape's menuLocalSalvos; the label-button models do without).
struct MainMenuKey {
  std::int32_t key;
  const char* top;
  const char* middle;
  const char* bottom;
  bool localSalvosOnly;
};
constexpr MainMenuKey kMainMenuKeys[] = {
    {0, "SOFTWARE", "", "VERSIONS", false}, {1, "", "USER", "", false},       {2, "", "PANEL", "", false},
    {3, "LCD", "", "CONTROL", false},       {4, "LOCAL", "", "SALVOS", true}, {kExitKey, "", "EXIT", "", false},
};

std::string VersionNumbers(const PanelVersion& version) {
  char text[40];
  std::snprintf(text, sizeof text, "%02ld%02ld%02ld ", static_cast<long>(version[1]), static_cast<long>(version[2]),
                static_cast<long>(version[3]));
  return text;
}


}  // namespace


void CGraphicXYMDPanel::OnMenu(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
  MakeEveryButtonAKey();
  m_menuPage = kMainMenu;
  m_savedState = State();
  SetState(kMenu);
  SaveLocalConfig();
  m_typedPanelId = 0;
  Redraw();
}

std::int32_t CGraphicXYMDPanel::KeypadDigit(std::int32_t key) { return key >= 2 && key <= 10 ? key - 1 : 0; }

void CGraphicXYMDPanel::OnMenuButton(LxPanelButton& button) {
  const std::int32_t key = button.index;
  switch (m_menuPage) {
    case kMainMenu:
      if (key == 16) {
        ExitMenu();
        return;
      }
      MenuOnMainPage(key);
      break;
    case kVersionsPage:
    case kUserPage:
      if (key == 16) m_menuPage = kMainMenu;
      break;
    case kPanelPage:
      if (key == 0 && m_mayEditPanelId) m_menuPage = kPanelIdPage;
      if (key == 16) m_menuPage = kMainMenu;
      break;
    case kPanelIdPage: MenuOnPanelIdPage(key); break;
    case kPinPage: MenuOnPinPage(key); break;
    case kColoursPage: MenuOnColoursPage(key); break;
    case kLocalSalvosPage:
      if (key == 0) {
        m_localSalvos.StartRecording();
        m_menuPage = kRecordingPage;
        ExitMenu();  // the recording runs while the panel routes
        return;
      }
      if (key == 4) {
        m_menuListStart = 0;
        m_menuPage = kEraseSalvoPage;
      }
      if (key == 9) m_menuPage = kMainMenu;
      break;
    case kRecordingPage: MenuOnRecordingPage(key); break;
    case kSalvoPlacePage:
      m_salvoSlot = key;
      m_textMode = 0;
      m_salvoDescription.clear();
      m_menuPage = kSalvoDescriptionPage;
      break;
    case kSalvoDescriptionPage: MenuOnDescriptionPage(key); break;
    case kEraseSalvoPage: MenuOnErasePage(key); break;
    default: m_menuPage = kMainMenu; break;
  }
  Redraw();
}

void CGraphicXYMDPanel::MenuOnMainPage(std::int32_t key) {
  const CLxLocalSalvoMgr::State recording = m_localSalvos.GetState();
  switch (key) {
    case 0:
      m_menuPage = kVersionsPage;
      m_typedPanelId = 0;
      break;
    case 1: m_menuPage = kUserPage; break;
    case 2:
      m_menuPage = kPanelPage;
      m_mayEditPanelId = Settings().userProgram;
      m_typedPanelId = 0;
      break;
    case 3: m_menuPage = kColoursPage; break;
    case 4:
      if (!m_shape.menuLocalSalvos) break;
      m_menuPage = recording == CLxLocalSalvoMgr::kIdle || recording == CLxLocalSalvoMgr::kRecorded
                       ? kLocalSalvosPage
                       : kRecordingPage;
      break;
    default: break;
  }
}

void CGraphicXYMDPanel::MenuOnPanelIdPage(std::int32_t key) {
  if (key >= 1 && key <= 10) {
    m_typedPanelId = (m_typedPanelId % (kTypedDigits / 10)) * 10 + KeypadDigit(key);
  } else if (key == 14) {
    m_typedPanelId = 0;
    m_menuPage = kPanelPage;
  } else if (key == 15) {
    // A new panel ID is asked for only once the system PIN confirms it.
    m_pin.Open();
    m_menuPage = m_typedPanelId != 0 && m_mayEditPanelId ? kPinPage : kPanelPage;
  }
}

void CGraphicXYMDPanel::MenuOnPinPage(std::int32_t key) {
  if (key >= 1 && key <= 10) {
    m_pin.Type(KeypadDigit(key));
    return;
  }
  if (key != 14 && key != 15) return;
  if (key == 15 && m_pin.Check(Params().systemPin, "panel ID change")) RequestPanelIdChange(m_typedPanelId);
  m_pin.Open();
  m_typedPanelId = 0;
  m_menuPage = kPanelPage;
}

void CGraphicXYMDPanel::MenuOnColoursPage(std::int32_t key) {
  if (key >= 0 && key <= 13) {
    m_colourRow = key + 1;
  } else if (key == 14 || (key == 15 && m_colourRow == 0)) {
    LoadIllumination();  // what was stored, sent again
    m_colourRow = 0;
    m_menuPage = kMainMenu;
  } else if (key == 15) {
    m_colourRow = 0;
    m_menuPage = kMainMenu;
    SaveLocalConfig();
  } else if (key == 16) {
    ChangeColour(true);
  } else if (key == m_shape.menuDarkerKey) {
    ChangeColour(false);
  }
}

void CGraphicXYMDPanel::ChangeColour(bool brighter) {
  if (m_colourRow >= 1 && m_colourRow <= kLcdColourRows) {
    std::int32_t& level = m_colours[static_cast<std::size_t>(m_colourRow - 1)];
    if (brighter && level > BrightestColourLevel(m_colourRow)) level = BrightestColourLevel(m_colourRow);
    if (!brighter && level < DarkestColourLevel(m_colourRow)) level = DarkestColourLevel(m_colourRow);
  }
  SendIllumination();
}

void CGraphicXYMDPanel::MenuOnRecordingPage(std::int32_t key) {
  const CLxLocalSalvoMgr::State state = m_localSalvos.GetState();
  switch (key) {
    case 0:
      if (state == CLxLocalSalvoMgr::kIdle || state == CLxLocalSalvoMgr::kRecorded) m_localSalvos.StartRecording();
      if (state == CLxLocalSalvoMgr::kRecording || state == CLxLocalSalvoMgr::kPaused) m_localSalvos.StopRecording();
      break;
    case 1:
      if (state == CLxLocalSalvoMgr::kPaused) m_localSalvos.ResumeRecording();
      if (state == CLxLocalSalvoMgr::kRecording) m_localSalvos.PauseRecording();
      break;
    case 2:
      if (state == CLxLocalSalvoMgr::kRecorded) m_menuPage = kSalvoPlacePage;
      break;
    case 3:
      m_localSalvos.ClearSteps();
      m_menuPage = kLocalSalvosPage;
      break;
    case 4:
      m_menuListStart = 0;
      m_menuPage = kEraseSalvoPage;
      break;
    case 9: m_menuPage = kLocalSalvosPage; break;
    default: break;
  }
}

// A button of the erase page erases the panel-local salvo of its place (from the list's first
// entry shown) and goes back to the local salvo page; EXIT (29) goes back without erasing.
void CGraphicXYMDPanel::MenuOnErasePage(std::int32_t key) {
  if (key != 29) {
    const std::int32_t index = m_menuListStart + key;
    if (!RouteBuilder()->EraseLocalSalvo(index)) return;
    Log(llmLxTransactions, "The local salvo at " + std::to_string(index) + " is erased.");
    SaveLocalConfig();
  }
  m_menuPage = kLocalSalvosPage;
}

void CGraphicXYMDPanel::MenuOnDescriptionPage(std::int32_t key) {
  if (key == 0) {
    if (m_salvoDescription.empty()) {
      m_menuPage = kRecordingPage;
    } else {
      SaveRecordedSalvo();
    }
  } else if (key == 1) {
    if (m_salvoDescription.empty()) {
      m_menuPage = kRecordingPage;
    } else {
      m_salvoDescription.pop_back();
    }
  } else if (key == 2) {
    m_textMode = 2;
  } else if (key == 3) {
    m_textMode = m_textMode == 0 ? 1 : 0;
  } else if (key >= kFirstCharacterKey && key <= kLastCharacterKey &&
             m_salvoDescription.size() < kSalvoDescriptionLength) {
    m_salvoDescription += kCharacterSets[m_textMode][key - kFirstCharacterKey];
  }
}

// The recorded steps become the salvo of the button chosen for it: its file in the panel's salvo
// folder, its entry in the salvo list under the typed description, and its line in the local file.
void CGraphicXYMDPanel::SaveRecordedSalvo() {
  std::string path;
  if (m_salvoSlot < 0 || !m_localSalvos.SaveSalvo(m_salvoSlot + 1, &path) || path.empty()) {
    Log(llmLxErrors, "The recorded salvo could not be saved at button " + std::to_string(m_salvoSlot) + ".");
    m_menuPage = kRecordingPage;
    return;
  }
  AddLocalSalvo({m_salvoSlot, m_salvoDescription, std::filesystem::path(path).filename().string()});
  SaveLocalConfig();
  m_salvoDescription.clear();
  m_menuPage = kLocalSalvosPage;
}

void CGraphicXYMDPanel::ExitMenu() {
  LoadIllumination();  // unsaved colour changes are dropped, and the stored ones sent again
  m_colourRow = 0;
  SetState(m_savedState);
  m_savedState = kMenu;
  m_labels.ClearCells();
  Redraw();
}

// Drawing ---------------------------------------------------------------------------------------

void CGraphicXYMDPanel::ShowMenuKey(std::int32_t button, std::string_view top, std::string_view middle,
                                    std::string_view bottom, std::uint8_t lamp) {
  m_labels.SetCellLine(button, 0, top);
  m_labels.SetCellLine(button, 1, middle);
  m_labels.SetCellLine(button, 2, bottom);
  Buttons().SetLampRange(button, button, lamp);
}

// Every page starts blank and lights only its keys: a key the page does not draw does nothing.
void CGraphicXYMDPanel::ClearLabelsAndLamps() {
  m_labels.ClearCells();
  Buttons().ClearAllLamps();
}

void CGraphicXYMDPanel::ShowMenuPage() {
  DrawMenuPage();
  SendLamps();
  SendLabels();
}

void CGraphicXYMDPanel::DrawMenuPage() {
  ClearLabelsAndLamps();
  const LxPanelStartParams& params = Params();
  switch (m_menuPage) {
    case kMainMenu:
      for (const MainMenuKey& face : kMainMenuKeys) {
        if (!face.localSalvosOnly || m_shape.menuLocalSalvos) ShowMenuKey(face.key, face.top, face.middle, face.bottom);
      }
      return;
    case kVersionsPage: ShowMenuVersions(); break;
    case kUserPage:
      ShowMenuKey(0, "USER", params.userName, "");
      ShowMenuKey(1, "USER ID", "", MenuNumberText("%02ld", params.userId));
      break;
    case kPanelPage: ShowMenuIdentity(); break;
    case kPanelIdPage:
    case kPinPage: ShowMenuPanelIdEntry(); return;
    case kColoursPage: ShowMenuColours(); return;
    default: ShowMenuSalvoPage(); return;
  }
  ShowMenuKey(kExitKey, "", "EXIT", "");
}

void CGraphicXYMDPanel::ShowMenuVersions() {
  const std::array<PanelVersion, 2> versions = PanelVersions();
  for (std::int32_t i = 0; i < 2; ++i) {
    const PanelVersion& version = versions[static_cast<std::size_t>(i)];
    ShowMenuKey(i, i == 0 ? "BOOT" : "APP", MenuNumberText("SV%04ld-", version[0]), VersionNumbers(version));
  }
  std::string server;
  CModuleVersionInfo().GetInternalName(server);
  ShowMenuKey(2, "SERVER", server.substr(0, 7), server.size() > 7 ? server.substr(7) : std::string());
}

void CGraphicXYMDPanel::ShowMenuIdentity() {
  const LxPanelStartParams& params = Params();
  ShowMenuKey(0, "Panel ID", "", MenuNumberText("%02ld", params.panelId), m_mayEditPanelId ? kChoiceLamp : kMenuKeyLamp);
  ShowMenuKey(1, "PANEL", "NAME", params.panelName);
  ShowMenuKey(2, "IP ADDR", "", "");
  ShowOverTwoLines(m_labels, 2, DottedAddress(params.ipAddress));
  ShowMenuKey(3, "SVR_NAME", "", "");
  ShowOverTwoLines(m_labels, 3, GetComputerName());
  ShowMenuKey(4, "CFG FILE", "", "");
  ShowOverTwoLines(m_labels, 4, std::filesystem::path(ConfigPath()).stem().string());
}

// The typed panel ID on key 0 (then the PIN that confirms it) with CANCEL and SAVE; the keypad
// and the ID's choice lamp only while the panel may take a new ID.
void CGraphicXYMDPanel::ShowMenuPanelIdEntry() {
  if (m_menuPage == kPinPage) {
    ShowMenuKey(0, "NEW ID", PanelIdText(m_typedPanelId), m_pin.Typed() == 0 ? "PIN" : "PIN ****", kChoiceLamp);
  } else {
    ShowMenuKey(0, "Panel ID", "", PanelIdText(m_typedPanelId), m_mayEditPanelId ? kChoiceLamp : kMenuKeyLamp);
  }
  if (m_mayEditPanelId || m_menuPage == kPinPage) ShowMenuKeypad();
  ShowMenuKey(kCancelKey, "", "CANCEL", "");
  ShowMenuKey(kSaveKey, "", "SAVE", "");
}

// Digits 0 to 9 on keys 1 to 10, as the keypad reads them.
void CGraphicXYMDPanel::ShowMenuKeypad() {
  for (std::int32_t digit = 0; digit <= 9; ++digit) ShowMenuKey(digit + 1, "", std::to_string(digit), "");
}

// The fourteen colour levels in pairs, each on a key lit as it governs; while one is edited,
// BRIGHTER and the model's DARKER key light only when the level can move without the HI form
// getting as dark as its LO partner.
void CGraphicXYMDPanel::ShowMenuColours() {
  for (std::int32_t row = 1; row <= kLcdColourRows; ++row) {
    const auto item = static_cast<std::size_t>(row - 1);
    ShowMenuKey(row - 1, row % 2 == 1 ? "LCD HI" : "LCD LO", LcdColourName(item), LcdLevelText(m_colours[item]),
                LcdItemLamp(item));
    m_labels.Cell(row - 1)->marker2 = row == m_colourRow ? 1 : 0;
  }
  if (m_colourRow < 1 || m_colourRow > kLcdColourRows) {
    ShowMenuKey(kSaveKey, "", "EXIT", "");
    return;
  }
  ShowMenuKey(kCancelKey, "", "CANCEL", "");
  ShowMenuKey(kSaveKey, "", "SAVE", "");
  const bool high = m_colourRow % 2 == 1;
  const auto pair = static_cast<std::size_t>((m_colourRow - 1) / 2) * 2;
  const std::int32_t highLevel = m_colours[pair];
  const std::int32_t lowLevel = m_colours[pair + 1];
  const bool darker = high ? highLevel + 1 < lowLevel : lowLevel < DarkestColourLevel(m_colourRow);
  const bool brighter = high ? highLevel > BrightestColourLevel(m_colourRow) : highLevel < lowLevel - 1;
  ShowMenuKey(kBrighterKey, "MAKE", "COLOR", "BRIGHTER", brighter ? kBrighterLamp : kLampDark);
  ShowMenuKey(m_shape.menuDarkerKey, "MAKE", "COLOR", "DARKER", darker ? kDarkerLamp : kLampDark);
}

// The panel-local salvo recorder's pages.
void CGraphicXYMDPanel::ShowMenuSalvoPage() {
  switch (m_menuPage) {
    case kLocalSalvosPage:
      ShowMenuKey(0, "START", "", "RECORD");
      ShowMenuKey(4, "ERASE", "LOCAL", "SALVO");
      ShowMenuKey(9, "", "EXIT", "");
      break;
    case kRecordingPage: {
      const CLxLocalSalvoMgr::State state = m_localSalvos.GetState();
      const bool running = state == CLxLocalSalvoMgr::kRecording || state == CLxLocalSalvoMgr::kPaused;
      ShowMenuKey(0, running ? "STOP" : "START", "", "RECORD");
      ShowMenuKey(1, state == CLxLocalSalvoMgr::kPaused ? "RESUME" : "PAUSE", "", "RECORD");
      ShowMenuKey(2, "SAVE", "", "SALVO");
      ShowMenuKey(3, "CANCEL", "", "SALVO");
      ShowMenuKey(4, "ERASE", "LOCAL", "SALVO");
      ShowMenuKey(9, "", "EXIT", "");
      break;
    }
    case kSalvoPlacePage: Buttons().SetLampRange(0, kLastCharacterKey, kMenuKeyLamp); break;  // any button is a place
    case kSalvoDescriptionPage: ShowMenuKeyboard(); break;
    case kEraseSalvoPage:
      Buttons().SetLampRange(0, kLastCharacterKey, kMenuKeyLamp);
      ShowMenuKey(29, "", "EXIT", "");
      break;
    default: break;
  }
}

// The description keyboard: the characters each key types in the current text mode.
void CGraphicXYMDPanel::ShowMenuKeyboard() {
  Buttons().SetLampRange(0, kLastCharacterKey, kMenuKeyLamp);
  const bool typed = !m_salvoDescription.empty();
  ShowMenuKey(0, typed ? "PRESS" : "ENTER", typed ? "WHEN" : "SALVO", typed ? "FINISHED" : "DESC");
  ShowMenuKey(1, "", typed ? "BACK" : "CANCEL", "");
  ShowMenuKey(2, "SYMBOLS", "AND", "NUMERALS", m_textMode == 2 ? kChoiceLamp : kMenuKeyLamp);
  ShowMenuKey(3, "CURRENT", "CASE", m_textMode == 1 ? "lower" : "UPPER", m_textMode == 2 ? kMenuKeyLamp : kChoiceLamp);
  const std::string_view characters = kCharacterSets[m_textMode];
  for (std::int32_t key = kFirstCharacterKey; key <= kLastCharacterKey; ++key) {
    m_labels.SetCellLine(key, 1, characters.substr(static_cast<std::size_t>(key - kFirstCharacterKey), 1));
  }
}

}  // namespace lx::panel
