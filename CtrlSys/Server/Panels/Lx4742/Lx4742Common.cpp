// The handlers every mode shares: default state, mode toggle, pages and BACK, salvo
// confirmation, info, panel lock, the menu's entry, alias names and the take options.
#include "Lx4742.h"

namespace lx::panel {

namespace {

// Both values live in m_takeFlags[0], so reverse and broadcast exclude each other; chop has its
// own slot, m_takeFlags[1].
constexpr std::uint8_t kReverseFlag = 1;
constexpr std::uint8_t kBroadcastFlag = 2;
constexpr std::int32_t kInfoStep = 4;

}  // namespace

// Chop and broadcast end up off. Reverse comes back on when the source master default was
// configured, so a reset returns to the configured choice and not simply to zero.
void CLx4742::ResetTakeOptions() {
  m_takeFlags.fill(0);
  if (m_defaultSourceMaster) m_takeFlags[0] = kReverseFlag;
}

void CLx4742::ClearBothNames() {
  m_sourceName.Choose(0);
  m_destName.Choose(0);
}

// Chooses the current category again, so the category survives here, whereas ClearBothNames goes
// back to category 0.
void CLx4742::EmptyTypedNames() {
  m_sourceName.Choose(m_sourceName.Category());
  m_destName.Choose(m_destName.Category());
}

void CLx4742::ResetToDefaultState() {
  LxPanelButton button;
  button.function = ConfigTag("BDFS");
  button.lamp = 0x22;
  OnDefaultState(button);
  Redraw();
}

void CLx4742::OnDefaultState(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  ResetTakeOptions();
  ClearBothNames();
  builder->MDRoute().DeselectAllMDDests();
  m_savePreset = Settings().savePresetDefault;
  m_xyHold = m_mdHold = Settings().holdPresetDefault;
  m_selectedMDSlot = -1;
  if (m_xyHold) {
    xy.EnableManualLevelSelect();
  } else {
    xy.DisableManualLevelSelect();
  }
  if (m_savePreset) xy.HoldLevelValues();
  RouteBuilder()->SetPresetHold(m_savePreset);
  m_levelListShown = !m_threeLevelMapInUse;
  if (Settings().displayMode == ConfigTag("D_XY")) {
    EnterState(kXYSelection);
    builder->SetSingleXYDestinationID(m_defaultDestination, m_xyHold);
  } else {
    EnterState(kMDSelection);
  }
  // Set after EnterState, so that a later return to the previous state lands in the default state
  // and not in the one left by the reset.
  m_previousState = State();
  SelectButtonPage(1);
  // With the history empty, OnBack does nothing until the next navigation.
  m_pageHistory.clear();
  // The destination once more without held levels: the default one, else (a negative default)
  // the last one, else none.
  const std::int32_t last = Settings().lastXYDestination;
  // A default of 12 gives 12; a default of -1 with last destination 7 gives 7; a default of 0
  // leaves -1, whatever the last destination was.
  std::int32_t destination = -1;
  if (m_defaultDestination > 0) {
    destination = m_defaultDestination;
  } else if (m_defaultDestination < 0 && last > 0) {
    destination = last;
  }
  builder->SetSingleXYDestinationID(destination, false);
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder->RebuildNotifications();
  RegisterSalvoButtons();
}

void CLx4742::EnterMDMode() {
  RouteBuilder()->XYRoute().SelectAllLevels();
  ClearBothNames();
  EnterState(kMDSelection);
  m_mdListOffset = 0;
  m_selectedMDSlot = -1;
}

void CLx4742::EnterXYMode() {
  m_sourceName.Choose(0);
  EnterState(kXYSelection);
  m_levelSlotOffset = 0;
}

void CLx4742::OnModeToggle(LxPanelButton&) {
  const std::int32_t base = Base();
  if (base == kXYSelection || base == kXYSelection2) {
    EnterMDMode();
  } else if (base == kMDSelection || base == kMDSelection2) {
    EnterXYMode();
    CMultiDstRoute& md = RouteBuilder()->MDRoute();
    // The destination is carried over to XY when exactly one entry is selected. With none or
    // several there is no single answer, and the XY destination stays as it was.
    if (m_jumpToMDSelection && md.CountSelectedEntries() == 1) {
      SetXYDestination(md.GetFirstSelectedEntry()->DestinationDevice());
    }
  }
}

// The page is taken off the history before it is shown and the page being left is not pushed, so
// repeated presses walk further back instead of swapping between two pages.
void CLx4742::OnBack(LxPanelButton&) {
  if (m_pageHistory.empty()) return;
  const std::int32_t page = m_pageHistory.back();
  m_pageHistory.pop_back();
  SelectPageAndSalvos(page);
}

void CLx4742::OnNavigate(LxPanelButton& button) {
  if (button.params[0] < 1 || button.params[0] > kMaxPage) {
    Log(llmLxErrors, "A navigate button leads to page " + std::to_string(button.params[0]) + ", which is not one of 1 to " +
                         std::to_string(kMaxPage) + ".");
    return;
  }
  // Must come before the page changes, since BACK is to return to the page the button was pressed
  // on.
  PushPage();
  SelectPageAndSalvos(button.params[0]);
}

void CLx4742::OnSalvo(LxPanelButton& button) {
  // Saved before EnterState replaces the state; LeaveSalvoConfirmation restores it after a take or
  // a cancel.
  m_salvoReturnState = State();
  EnterState(kSalvoConfirmation);
  RouteBuilder()->SelectSalvoByIndex(button.index);
  m_salvoButton = button.index;
}

void CLx4742::LeaveSalvoConfirmation() {
  SetState(m_salvoReturnState);
  m_previousState = ForBehaviour(kSalvoConfirmation);
}

void CLx4742::OnSalvoSelect(LxPanelButton& button) {
  // Pressing the chosen salvo a second time cancels the confirmation; pressing another one moves
  // the choice and stays in it.
  if (button.index == m_salvoButton) {
    LeaveSalvoConfirmation();
    return;
  }
  m_salvoButton = button.index;
  RouteBuilder()->SelectSalvoByIndex(button.index);
}

void CLx4742::OnSalvoTake(LxPanelButton&) {
  RouteBuilder()->ExecuteSalvo(0);
  LeaveSalvoConfirmation();
}

void CLx4742::OnInfo(LxPanelButton&) {
  SaveStateAndEnter(kInfo);
  m_infoFirst = 0;
  m_display->SetFirstEntry(0);
}

void CLx4742::OnInfoPageDown(LxPanelButton&) {
  m_infoFirst += kInfoStep;
  m_display->SetFirstEntry(m_infoFirst);
}

void CLx4742::OnInfoPageUp(LxPanelButton&) {
  m_infoFirst = std::max(0, m_infoFirst - kInfoStep);
  m_display->SetFirstEntry(m_infoFirst);
}

void CLx4742::OnInfoExit(LxPanelButton&) { ReturnToPreviousState(); }

// One button locks and unlocks. The state is remembered before kLocked is entered, so unlocking
// returns to where the operator was. A stacking master leaves its labels to DrawLockedFaces;
// otherwise the cells are emptied and UNLOCK PANEL is written here.
void CLx4742::OnPanelLock(LxPanelButton& button) {
  if (m_panelLocked) {
    m_panelLocked = false;
    ReturnToPreviousState();
    return;
  }
  m_previousState = State();
  m_panelLocked = true;
  if (StackingMaster()) {
    EnterState(kLocked);
    return;
  }
  m_cells.ClearCells();
  Buttons().ClearAllLamps();
  m_cells.SetCellLine(button.index, 0, "UNLOCK");
  m_cells.SetCellLine(button.index, 2, "PANEL");
  EnterState(kLocked);
}

void CLx4742::OnMenu(LxPanelButton&) {
  if (!VersionsReceived()) SendVersionRequest();
  m_menuPage = kMainPage;
  SaveStateAndEnter(kMenu);
  SaveLocalConfig();
  m_typedNumber = 0;
}

void CLx4742::OnAliasToggle(LxPanelButton& button) {
  if (button.params[0] < 0) return;
  m_aliasNamesOn = !m_aliasNamesOn;
  ApplyAliasSet(m_aliasNamesOn ? button.params[0] : m_defaultAliasSet);
}

void CLx4742::OnChop(LxPanelButton&) { m_takeFlags[1] = m_takeFlags[1] ? 0 : 1; }

// Pressing broadcast while reverse is on turns 1 into 2, and pressing it again gives 0, not the
// earlier 1. OnReverse mirrors this.
void CLx4742::OnBroadcast(LxPanelButton&) {
  m_takeFlags[0] = m_takeFlags[0] == kBroadcastFlag ? 0 : kBroadcastFlag;
}

void CLx4742::OnReverse(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == kReverseFlag ? 0 : kReverseFlag; }

}  // namespace lx::panel
