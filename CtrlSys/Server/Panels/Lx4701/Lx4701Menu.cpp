// The salvo page and the set-up menu: versions, user, panel ID (behind the PIN), illumination,
// local salvos, force release (behind the PIN) and the PIN entry.
#include <filesystem>

#include "Lx4701.h"

namespace lx::panel {

namespace {

// Button handlers move the panel between the salvo page and a set-up menu whose current page is
// held in m_menuPage. MenuSelect passes a selection to the handler of that page, which changes the
// page or the settings, and then redraws the menu from the new state. Protected actions detour
// through the PIN page and come back to the page that asked. Handlers that draw their own page
// return kDone, and those that leave it return kRedraw. Selections 6 and 7 are cancel and confirm
// on pages that have them, but plain rows on the save and erase pages.
constexpr std::int32_t kCancel = 6;
constexpr std::int32_t kConfirm = 7;

// The zero key has a code of its own because a key parameter of 0 means that the button is no
// digit, which MenuDigit tests first.
std::int32_t KeyDigit(std::int32_t key) { return key == CLx4701::kDigitZeroKey ? 0 : key; }

// The remainder drops the leading digit once the number is full: with 12345678 keyed, a 9 makes
// 123456789 and leaves 23456789. A leading zero leaves no trace, so 0 also stands for nothing
// keyed.
std::uint32_t AppendDigit(std::uint32_t number, std::int32_t key) {
  const auto digit = static_cast<std::uint32_t>(KeyDigit(key));
  return static_cast<std::uint32_t>((static_cast<std::uint64_t>(number) * 10 + digit) % CLx4701::kKeyedLimit);
}

}  // namespace

// The way back has its own field because the info page, the menu and the panel lock overwrite
// m_savedState. Opening info from here would otherwise lose the state that led to the salvo page.
CLx4701::After CLx4701::OpenSalvoPage(LxPanelButton&) {
  m_salvoReturnState = State();
  SetState(kSalvo);
  RedrawSalvoPage();
  return After::kDone;
}

CLx4701::After CLx4701::LeaveSalvoPage(LxPanelButton&) {
  SetState(m_salvoReturnState);
  m_savedState = kSalvo;
  return After::kRedraw;
}

CLx4701::After CLx4701::SalvoSelect(LxPanelButton& button) {
  // The parameter is a row on the page: with the offset at 8, row 2 selects salvo index 10.
  RouteBuilder()->SelectSalvoByIndex(m_salvoOffset + button.params[0]);
  RedrawSalvoPage();
  return After::kDone;
}

CLx4701::After CLx4701::SalvoExecute(LxPanelButton&) {
  RouteBuilder()->ExecuteSalvo(0);
  RedrawSalvoPage();
  return After::kDone;
}

CLx4701::After CLx4701::SalvoPageBack(LxPanelButton&) {
  m_salvoOffset -= kPageSize;
  RedrawSalvoPage();
  return After::kDone;
}

CLx4701::After CLx4701::SalvoPageForward(LxPanelButton&) {
  m_salvoOffset += kPageSize;
  RedrawSalvoPage();
  return After::kDone;
}

CLx4701::After CLx4701::SalvoDeselectAll(LxPanelButton&) {
  RouteBuilder()->DeselectAllSalvos();
  RedrawSalvoPage();
  return After::kDone;
}

// The local file is written on each opening, before the illumination page can be reached, so that
// page's cancel has a file to read back. Versions are asked for again until they have arrived.
CLx4701::After CLx4701::OpenMenu(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
  m_savedState = State();
  m_menuPage = kMainPage;
  SetState(kMenu);
  SaveLocalConfig();
  m_keyedNumber = 0;
  RedrawMenu();
  return After::kDone;
}

CLx4701::After CLx4701::LeaveMenu(LxPanelButton&) {
  // This must come before the next line, which overwrites the state to return to.
  SetState(m_savedState);
  m_savedState = kMenu;
  return After::kRedraw;
}

CLx4701::After CLx4701::MenuSelect(LxPanelButton& button) {
  const std::int32_t selection = button.params[0];
  switch (m_menuPage) {
    case kMainPage:
      // Returned at once so that LeaveMenu's kRedraw reaches the caller; a break would draw the
      // menu over the state just restored.
      if (selection == kConfirm) return LeaveMenu(button);
      SelectOnMainPage(selection);
      break;
    case kVersionsPage:
    case kUserPage:
      if (selection == kConfirm) m_menuPage = kMainPage;
      break;
    case kPanelIdPage:
      // Without an accepted PIN, or with 0 as the number, confirm does nothing and the page stays.
      if (selection == kConfirm) {
        // The renumbering is the server's; the panel comes back under its new ID.
        if (m_pinAccepted && m_keyedNumber != 0) RequestPanelIdChange(static_cast<std::int32_t>(m_keyedNumber));
        return After::kDone;
      }
      SelectOnPanelIdPage(selection);
      break;
    case kIlluminationPage: SelectOnIlluminationPage(selection); break;
    case kLocalSalvoPage:
    case kSaveSalvoPage:
    case kEraseSalvoPage: SelectLocalSalvo(selection); break;
    case kForceReleasePage: SelectOnForceReleasePage(selection); break;
    case kPinPage: SelectOnPinPage(selection); break;
    // An unknown page falls back to the main page and drops the PIN acceptance and the keyed
    // number.
    default: ResetMenu(); break;
  }
  RedrawMenu();
  return After::kDone;
}

void CLx4701::SelectOnMainPage(std::int32_t selection) {
  switch (selection) {
    case 0: m_menuPage = kVersionsPage; break;
    case 1:
      m_menuPage = kUserPage;
      m_illuminationItem = -1;
      break;
    case 2:
      // Renumbering a panel takes the PIN whatever the panel's user-program setting says.
      m_menuPage = kPanelIdPage;
      m_pinAccepted = false;
      m_keyedNumber = 0;
      break;
    case 3: m_menuPage = kIlluminationPage; break;
    case 4: m_menuPage = kLocalSalvoPage; break;
    case 5:
      m_menuPage = kForceReleasePage;
      m_pin.Open();
      break;
    default: break;
  }
}

// After the PIN is accepted, selection 5 has no further effect. Cancel leaves m_pinAccepted as it
// is; the main page clears it when this page is next chosen.
void CLx4701::SelectOnPanelIdPage(std::int32_t selection) {
  if (selection == 5 && !m_pinAccepted) {
    m_pin.Open();
    OpenPinEntry(kPanelIdPage);
  } else if (selection == kCancel) {
    m_menuPage = kMainPage;
    m_illuminationItem = -1;
  }
}

void CLx4701::SelectOnIlluminationPage(std::int32_t selection) {
  if (selection >= 0 && selection <= 3) {
    m_illuminationItem = selection;
  } else if (selection == kCancel) {
    // Steps on this page change the live settings before anything is saved, so cancel reads the
    // file again and applies and sends its levels. A file without levels leaves the settings as
    // they are.
    const std::optional<PanelLocalSettings> local = ReadPanelLocalFile(LocalFilePath());
    if (local && local->illumination) MutableSettings().illumination = *local->illumination;
    ApplyIllumination();
    SendIllumination();
    m_menuPage = kMainPage;
    m_illuminationItem = -1;
  } else if (selection == kConfirm) {
    SendIllumination();
    SaveLocalConfig();
    m_illuminationItem = -1;
    m_menuPage = kMainPage;
  }
}

void CLx4701::SelectOnForceReleasePage(std::int32_t selection) {
  if (selection == 0) {
    OpenPinEntry(kForceReleasePage);
  } else {
    m_menuPage = kMainPage;
  }
}

// The return page also tells SelectOnPinPage what an accepted PIN unlocks, so a new protected page
// needs a case there too.
void CLx4701::OpenPinEntry(MenuPage returnPage) {
  m_menuPage = kPinPage;
  m_pinReturnPage = returnPage;
  m_pin.ClearTyped();
}

void CLx4701::SelectOnPinPage(std::int32_t selection) {
  if (selection == kCancel) {
    m_menuPage = m_pinReturnPage;
    m_pin.Open();
  } else if (selection == kConfirm) {
    const bool forceRelease = m_pinReturnPage == kForceReleasePage;
    // The set-up access code opens the menu's protected pages as the system PIN does.
    const bool accepted =
        m_pin.Check(Params().systemPin, forceRelease ? "force release change" : "panel ID change", m_accessCode);
    if (accepted && forceRelease) {
      PanelSettings& settings = MutableSettings();
      // A toggle in which any tag other than FREL becomes FREL. The route builder is told as well,
      // because it keeps its own release mode.
      settings.releaseMode = settings.releaseMode == ConfigTag("FREL") ? ConfigTag("NREL") : ConfigTag("FREL");
      RouteBuilder()->SetReleaseMode(TagText(settings.releaseMode));
    } else if (accepted && m_pinReturnPage == kPanelIdPage) {
      m_pinAccepted = true;
    }
    m_menuPage = m_pinReturnPage;
  }
}

void CLx4701::ResetMenu() {
  m_menuPage = kMainPage;
  m_pinAccepted = false;
  m_illuminationItem = -1;
  m_keyedNumber = 0;
  m_pin.Open();
}

void CLx4701::SelectLocalSalvo(std::int32_t selection) {
  if (m_menuPage == kLocalSalvoPage) {
    SelectOnRecordPage(selection);
  } else if (m_menuPage == kSaveSalvoPage) {
    SaveRecordedSalvo(m_localSalvoOffset + selection);
  } else {
    EraseLocalSalvo(m_localSalvoOffset + selection);
  }
}

void CLx4701::SelectOnRecordPage(std::int32_t selection) {
  const CLxLocalSalvoMgr::State state = m_localSalvos.GetState();
  switch (selection) {
    case 0:
      // Idle and recorded both start a new recording; in the remaining states, paused included,
      // the same button stops it.
      if (state == CLxLocalSalvoMgr::kIdle || state == CLxLocalSalvoMgr::kRecorded) {
        m_localSalvos.StartRecording();
      } else {
        m_localSalvos.StopRecording();
      }
      break;
    case 1:
      if (state == CLxLocalSalvoMgr::kPaused) {
        m_localSalvos.ResumeRecording();
      } else {
        m_localSalvos.PauseRecording();
      }
      break;
    case 2:
      // The save page opens for a finished recording alone, so a press during recording or a pause
      // changes nothing.
      if (state == CLxLocalSalvoMgr::kRecorded) {
        m_localSalvoOffset = 0;
        m_menuPage = kSaveSalvoPage;
      }
      break;
    case 3: m_localSalvos.ClearSteps(); break;
    case 4:
      m_localSalvoOffset = 0;
      m_menuPage = kEraseSalvoPage;
      break;
    default: m_menuPage = kMainPage; break;
  }
}

// An ID below 1 marks a row as local. Saving and erasing both check this first, so a row with a
// positive ID is never overwritten, and a row beyond the list, where the lookup gives null, is
// refused.
bool CLx4701::IsLocalSalvoRow(std::int32_t row) const {
  const SalvoEntry* salvo = RouteBuilder()->GetSalvoByIndex(row);
  return salvo && salvo->salvoId < 1;
}

// File numbers start at 1, so row 1 is saved as number 2. If the row is not local or no file was
// written, the save page stays open for another choice.
void CLx4701::SaveRecordedSalvo(std::int32_t row) {
  std::string path;
  if (!IsLocalSalvoRow(row) || !m_localSalvos.SaveSalvo(row + 1, &path) || path.empty()) return;
  SalvoEntry salvo = *RouteBuilder()->GetSalvoByIndex(row);
  // The row is named after its file without folder or extension, so 2.svo shows as 2.
  salvo.name = std::filesystem::path(path).stem().string();
  salvo.filePath = path;
  RouteBuilder()->AddLocalSalvo(salvo);
  SaveLocalConfig();
  m_menuPage = kLocalSalvoPage;
}

// The row is emptied whatever happens to the file, but the file is deleted only if the local salvo
// manager holds it. A row naming ../../keep.svo, or a link leading out of the folder, loses its
// entry while the target stays. The page remains open, so several rows can be erased in turn.
void CLx4701::EraseLocalSalvo(std::int32_t row) {
  if (!IsLocalSalvoRow(row)) return;
  SalvoEntry salvo = *RouteBuilder()->GetSalvoByIndex(row);
  if (!salvo.name.empty() && m_localSalvos.HoldsSalvoFile(salvo.filePath)) {
    std::error_code ec;
    // The error_code form does not throw; a file that is already gone counts as no error.
    std::filesystem::remove(salvo.filePath, ec);
    if (ec) Log(llmLxErrors, "The local salvo file " + salvo.filePath + " could not be deleted: " + ec.message());
  } else if (!salvo.filePath.empty()) {
    Log(llmLxErrors, "The local salvo file " + salvo.filePath + " is not in the panel's salvo folder; kept.");
  }
  salvo.name.clear();
  salvo.filePath.clear();
  RouteBuilder()->AddLocalSalvo(salvo);
  SaveLocalConfig();
}

CLx4701::After CLx4701::MenuDigit(LxPanelButton& button) {
  const std::int32_t key = button.params[3];
  if (key > 0 && m_menuPage == kPanelIdPage) m_keyedNumber = AppendDigit(m_keyedNumber, key);
  if (key > 0 && m_menuPage == kPinPage) m_pin.Type(KeyDigit(key));
  RedrawMenu();
  return After::kDone;
}

// An empty result means that the selected item has no level to step: CanAdjust then answers false
// and AdjustIllumination does nothing.
std::optional<IlluminationLevel> CLx4701::AdjustedLevel() const {
  if (m_illuminationItem == 2) return IlluminationLevel::kThird;
  return DimOrBrightSelection(m_illuminationItem);
}

bool CLx4701::CanAdjust(bool up) const {
  const std::optional<IlluminationLevel> level = AdjustedLevel();
  return level && Settings().illumination.CanStep(*level, up);
}

// The levels are saved when the page confirms them.
void CLx4701::AdjustIllumination(bool up) {
  if (const std::optional<IlluminationLevel> level = AdjustedLevel()) {
    // The two main levels stay 10 apart: under an upper level of 100, a lower level of 80 rises to
    // 90, but 85 stays, since 95 would be too close.
    StepIllumination(*level, up, IlluminationSaving::kOnConfirmation);
  }
}

CLx4701::After CLx4701::MenuUp(LxPanelButton&) {
  if (m_menuPage == kIlluminationPage) AdjustIllumination(true);
  if (m_menuPage == kSaveSalvoPage || m_menuPage == kEraseSalvoPage) {
    // Stops at the first row, so an offset of 0 stays 0.
    m_localSalvoOffset = std::max(m_localSalvoOffset - kPageSize, 0);
  }
  RedrawMenu();
  return After::kDone;
}

CLx4701::After CLx4701::MenuDown(LxPanelButton&) {
  if (m_menuPage == kIlluminationPage) AdjustIllumination(false);
  if (m_menuPage == kSaveSalvoPage || m_menuPage == kEraseSalvoPage) m_localSalvoOffset += kPageSize;
  RedrawMenu();
  return After::kDone;
}

// On the save and erase pages the eight selections are all rows, so this button is the way back
// without choosing one.
CLx4701::After CLx4701::MenuClear(LxPanelButton&) {
  if (m_menuPage != kSaveSalvoPage && m_menuPage != kEraseSalvoPage) return After::kDone;
  m_menuPage = kLocalSalvoPage;
  RedrawMenu();
  return After::kDone;
}

}  // namespace lx::panel
