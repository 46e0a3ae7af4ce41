// The panel menu of the graphic panels: versions, user, panel identity (a new panel ID needs
// USER_PROGRAM and the system PIN), the fourteen LCD colour levels, and the recorder of
// panel-local salvos, whose description is typed on the panel before the salvo is saved.
#include <filesystem>

#include "GraphicXYMDPanel.h"

namespace lx::panel {

namespace {

// The description keys 4 to 29 in the three text modes.
constexpr std::int32_t kFirstCharacterKey = 4;
constexpr std::int32_t kLastCharacterKey = 29;
constexpr const char* kCharacterSets[] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz",
                                          "0123456789 -_.:/+#&()!?*=<"};

}  // namespace

void CGraphicXYMDPanel::OnMenu(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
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
    m_typedPin = 0;
    m_menuPage = m_typedPanelId != 0 && m_mayEditPanelId ? kPinPage : kPanelPage;
  }
}

void CGraphicXYMDPanel::MenuOnPinPage(std::int32_t key) {
  if (key >= 1 && key <= 10) {
    m_typedPin = (m_typedPin % (kTypedDigits / 10)) * 10 + KeypadDigit(key);
    return;
  }
  if (key != 14 && key != 15) return;
  if (key == 15 && IsSystemPin(Params().systemPin, m_typedPin)) {
    RequestPanelIdChange(m_typedPanelId);
  } else if (key == 15) {
    Log(llmLxErrors, "The panel ID change to " + std::to_string(m_typedPanelId) + " is refused: wrong PIN.");
  }
  m_typedPin = 0;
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

}  // namespace lx::panel
