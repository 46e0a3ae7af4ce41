// The 4740's construction, handler table and route handlers.
#include "Lx4740.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits{"4740", "LX4740", "local.740", "Lx4740", CLx4740::kButtons,
                                   CLx4740::kStateCount, CLx4740::kInformation};
constexpr std::int32_t kSelectionStep = 8;

// The function codes that one handler takes in the states that act on every button.
bool IsWholePanelCode(std::int32_t code) { return code <= 46 || (code >= 52 && code <= 58); }

}  // namespace

CLx4740::CLx4740() : CLxLabelPanelModel(kTraits) { FillHandlerTable(); }

CLx4740::~CLx4740() { FinalDestruct(); }

void CLx4740::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  BindLit(states, ConfigTag(tag), handler);
}

void CLx4740::FillHandlerTable() {
  const std::initializer_list<std::int32_t> kRoute{kXY, kMD};
  Bind({kXY}, "BSRC", &CLx4740::OnXYSource);
  Bind({kXY}, "BQSR", &CLx4740::OnXYQuickSource);
  Bind({kXY}, "BDST", &CLx4740::OnXYDestination);
  Bind({kXY}, "B_SD", &CLx4740::OnXYSourceDest);
  Bind({kXY}, "B_DP", &CLx4740::OnXYDestProtect);
  Bind({kXY}, "B_DL", &CLx4740::OnXYDestLock);
  Bind({kXY}, "BPSC", &CLx4740::OnXYPreviousSource);
  Bind({kXY}, "BHLD", &CLx4740::OnXYHold);
  Bind({kXY}, "BSAV", &CLx4740::OnXYSavePreset);
  Bind({kXY}, "BTKE", &CLx4740::OnXYTake);
  Bind({kXY}, "BSEL", &CLx4740::OnXYSelect);
  Bind({kXY}, "BPUP", &CLx4740::OnXYPageUp);
  Bind({kXY}, "BPDN", &CLx4740::OnXYPageDown);
  Bind({kXY}, "BPRL", &CLx4740::OnXYPresetRelease);
  Bind({kXY}, "BCPS", &CLx4740::OnXYClearPreset);
  Bind({kXY}, "B_FS", &CLx4740::OnXYFreeSource);
  Bind({kMD}, "BSRC", &CLx4740::OnMDSource);
  Bind({kMD}, "BQSR", &CLx4740::OnMDQuickSource);
  Bind({kMD}, "BDST", &CLx4740::OnMDDestination);
  Bind({kMD}, "B_DP", &CLx4740::OnMDDestProtect);
  Bind({kMD}, "B_DL", &CLx4740::OnMDDestLock);
  Bind({kMD}, "BPSC", &CLx4740::OnMDPreviousSource);
  Bind({kMD}, "BHLD", &CLx4740::OnMDHold);
  Bind({kMD}, "BSAV", &CLx4740::OnMDSavePreset);
  Bind({kMD}, "BTKE", &CLx4740::OnMDTake);
  Bind({kMD}, "BSEL", &CLx4740::OnMDSelect);
  Bind({kMD}, "BPUP", &CLx4740::OnMDPageUp);
  Bind({kMD}, "BPDN", &CLx4740::OnMDPageDown);
  Bind({kMD}, "BPRL", &CLx4740::OnMDPresetRelease);
  Bind({kMD}, "BCPS", &CLx4740::OnMDClearPreset);
  Bind({kMD}, "B_FS", &CLx4740::OnMDFreeSource);
  Bind(kRoute, "BSVO", &CLx4740::OnSalvo);
  Bind(kRoute, "BCHP", &CLx4740::OnChop);
  Bind({kXY, kMD, kSalvoArmed}, "BDFS", &CLx4740::OnDefaultState);
  Bind(kRoute, "BMDE", &CLx4740::OnModeToggle);
  Bind({kXY, kMD, kSalvoArmed}, "BMNU", &CLx4740::OnMenu);
  Bind({kXY, kMD, kSalvoArmed}, "BCLR", &CLx4740::OnBack);
  Bind({kXY, kMD, kSalvoArmed}, "BTNB", &CLx4740::OnBack);
  Bind({kXY, kMD, kSalvoArmed}, "BINF", &CLx4740::OnInfo);
  Bind(kRoute, "BBCT", &CLx4740::OnBroadcast);
  Bind(kRoute, "BREV", &CLx4740::OnReverse);
  Bind({kXY, kMD, kSalvoArmed, kInformation, kPanelLocked}, "BPLK", &CLx4740::OnPanelLock);
  Bind({kXY, kMD, kSalvoArmed, kInformation}, "BNGT", &CLx4740::OnNavigate);
  Bind({kXY, kMD, kSalvoArmed, kInformation}, "BGNT", &CLx4740::OnNavigate);
  Bind(kRoute, "BANT", &CLx4740::OnAliasToggle);
  Bind(kRoute, "BVSP", &CLx4740::OnPagingDivider);
  Bind({kSalvoArmed}, "BTKE", &CLx4740::OnSalvoTake);
  Bind({kInformation}, "BPUP", &CLx4740::OnInfoPageUp);
  Bind({kInformation}, "BPDN", &CLx4740::OnInfoPageDown);
  Bind({kInformation}, "BINF", &CLx4740::OnInfoExit);
  // The armed salvo's button acts also when it is dark: it leaves the salvo state.
  StateTable().Bind(kSalvoArmed, ConfigTag("BSVO"), [this](LxPanelButton* button) {
    if (!button) return kNoButton;
    OnSalvoSelect(*button);
    return kHandled;
  });
  // In the set-up menu every button is a menu key, whatever its function.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    if (IsWholePanelCode(CConfigAtom::ButtonFunctionCode(tag))) {
      BindLit({kMenu}, tag, &CLx4740::OnMenuButton);
    }
  }
}

void CLx4740::CreateDisplay() {
  m_display = std::make_unique<CPanelDisplay>(RouteBuilder());
}

// Common steps ---------------------------------------------------------------------------------

CSingleLevelRoute* CLx4740::CurrentXYLevel() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (route.DestinationDevice() <= 0 || route.IsBreakaway()) return nullptr;
  return route.FindLevelAtSlot(route.FirstAvailableSlot());
}

void CLx4740::DropShortError() { RouteBuilder()->ClearInUseRefusal(); }

void CLx4740::EndMDSelection() {
  if (m_mdHold && !Options().releaseHoldAfterTake) return;
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_mdSlotToProgram = -1;
  m_mdHold = false;
}

bool CLx4740::RunXYTake() {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& route = builder->XYRoute();
  if (route.CountTakeableLevels() <= 0) {
    DropShortError();
    return false;
  }
  CSingleLevelRoute* level = route.FindLevelAtSlot(route.FirstAvailableSlot());
  ShowOnStatusMonitor(level ? level->Preset().lDevID : 0);
  builder->ExecuteXYTake(m_takeFlags);
  if (!m_xyHold) route.SelectAllLevels();
  if (builder->LastStatus() != sLxDifferentLevels) ResetLabelTakeFlags();
  return true;
}

bool CLx4740::RunMDTake() {
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& list = builder->MDRoute();
  if (list.CountTakeableLevels() <= 0) {
    DropShortError();
    return false;
  }
  CMultiDstRouteEntry* first = list.GetFirstSelectedEntry();
  ShowOnStatusMonitor(first ? first->GetPresetDevice() : 0);
  builder->ExecuteMDTake(m_takeFlags);
  ResetLabelTakeFlags();
  EndMDSelection();
  return true;
}

void CLx4740::SetMDPreset(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  builder->MDRoute().SetPresetDevice(device);
  builder->UpdateMDTally();
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
}

void CLx4740::ProgramMDSlot(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  if (m_mdSlotToProgram != -1) builder->AddLocalMDDestination(device, m_mdSlotToProgram);
  builder->SaveLocalMDDevices();
  builder->UpdateMDTally();
  builder->SetDirty(true);
  MutableOptions().lastDestination = device;
}

void CLx4740::SetXYDestinationFromMD(std::int32_t device) {
  RouteBuilder()->SetSingleXYDestinationID(device, m_xyHold);
  if (RouteBuilder()->XYRoute().GetSlotCount() < m_xyOffset) m_xyOffset = m_xyDisplayOffset = 0;
  MutableOptions().lastDestination = device;
  SaveLocalConfig();
}

// Both modes -----------------------------------------------------------------------------------

void CLx4740::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  ResetLabelTakeFlags();
  builder->MDRoute().DeselectAllMDDests();
  m_mdSlotToProgram = -1;
  m_presetHold = Settings().savePresetDefault;
  m_xyHold = m_mdHold = Settings().holdPresetDefault;
  CSingleDstRoute& route = builder->XYRoute();
  if (m_xyHold) {
    route.EnableManualLevelSelect();
  } else {
    route.DisableManualLevelSelect();
  }
  if (m_presetHold) {
    route.EnablePresetHold();
  } else {
    route.DisablePresetHold();
  }
  const bool xyMode = Settings().displayMode == ConfigTag("D_XY") || Settings().displayMode == 0;
  SetState(xyMode ? kXY : kMD);
  m_previousState = State();
  JumpHome();
  std::int32_t destination = Options().defaultDestination;
  if (destination < 1) destination = destination < 0 && Options().lastDestination > 0 ? Options().lastDestination : -1;
  builder->SetSingleXYDestinationID(destination > 0 ? destination : 0, false);
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder->RebuildNotifications();
  RegisterSalvoButtons();
  Redraw();
}

void CLx4740::OnDefaultState(LxPanelButton&) { ResetToDefaultState(); }

void CLx4740::OnModeToggle(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  if (State() == kXY) {
    SetState(kMD);
    builder->XYRoute().SelectAllLevels();
    m_mdOffset = m_mdDisplayOffset = 0;
    m_mdSlotToProgram = -1;
  } else if (State() == kMD) {
    SetState(kXY);
    m_xyOffset = m_xyDisplayOffset = 0;
    CMultiDstRoute& list = builder->MDRoute();
    if (Options().jumpToMDSelection && list.CountSelectedEntries() == 1) {
      SetXYDestinationFromMD(list.GetFirstSelectedEntry()->DestinationDevice());
    }
  }
  m_previousState = State();
}

void CLx4740::OnChop(LxPanelButton&) { m_takeFlags[1] = m_takeFlags[1] ? 0 : 1; }
void CLx4740::OnBroadcast(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 2 ? 0 : 2; }
void CLx4740::OnReverse(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 1 ? 0 : 1; }

void CLx4740::OnNavigate(LxPanelButton& button) { NavigateToPage(button.params[0]); }

void CLx4740::OnBack(LxPanelButton&) { BackPage(); }

void CLx4740::OnAliasToggle(LxPanelButton& button) {
  const std::int32_t aliasSet = button.params[0];
  if (aliasSet < 0) return;
  m_aliasToggle = !m_aliasToggle;
  ApplyAliasSet(m_aliasToggle ? aliasSet : Options().defaultAliasSet);
}

// PANEL LOCK unlocks with the same button and no PIN, as operators expect of it.
void CLx4740::OnPanelLock(LxPanelButton& button) {
  if (m_panelLocked) {
    m_panelLocked = false;
    SetState(m_previousState);
    return;
  }
  m_panelLocked = true;
  m_previousState = State();
  SetState(kPanelLocked);
  Cells().ClearCells();
  Buttons().ClearAllLamps();
  Cells().SetCellLine(button.index, 0, "UNLOCK");
  Cells().SetCellLine(button.index, 2, "PANEL");
}

void CLx4740::OnInfo(LxPanelButton&) {
  m_previousState = State();
  m_messageOffset = 0;
  SetState(kInformation);
}

void CLx4740::OnInfoExit(LxPanelButton&) {
  SetState(m_previousState);
  m_previousState = kInformation;
}

void CLx4740::OnInfoPageUp(LxPanelButton&) { m_messageOffset = std::max(m_messageOffset - kSelectionStep, 0); }
void CLx4740::OnInfoPageDown(LxPanelButton&) { m_messageOffset += kSelectionStep; }

void CLx4740::OnPagingDivider(LxPanelButton&) {
  if (Options().pagingDivider) MutableOptions().pageDisplay = !Options().pageDisplay;
}

// XY -------------------------------------------------------------------------------------------

void CLx4740::OnXYSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  if (source < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, false);
    m_presetSource = 0;
    return;
  }
  RouteBuilder()->SetXYPresetDevice(source, false);
  ShowOnPresetMonitor(source);
  m_presetSource = source;
  if (Options().jumpBackAfterSource) JumpHome();
}

void CLx4740::OnXYQuickSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  RouteBuilder()->SetXYPresetDevice(source < 0 ? -1 : source, false);
  m_presetSource = std::max(source, 0);
  if (source >= 0) OnXYTake(button);
}

void CLx4740::OnXYDestination(LxPanelButton& button) {
  const std::int32_t destination = button.params[0];
  RouteBuilder()->SetSingleXYDestinationID(destination, m_xyHold);
  MutableOptions().lastDestination = destination;
  if (Options().jumpBackAfterDestination) JumpHome();
}

void CLx4740::OnXYSourceDest(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  if (source <= 0 || destination <= 0) return;
  CRouteBuilder* builder = RouteBuilder();
  builder->SetSingleXYDestinationID(destination, false);
  builder->SetXYPresetDevice(source, false);
  if (builder->XYRoute().CountTakeableLevels() > 0) {
    ShowOnStatusMonitor(source);
    m_presetSource = source;
    if (Options().sourceDestImmediateTake) {
      builder->ExecuteXYTake(m_takeFlags);
      if (!m_xyHold) builder->XYRoute().SelectAllLevels();
      if (builder->LastStatus() != sLxDifferentLevels) ResetLabelTakeFlags();
    }
  } else {
    DropShortError();
  }
  if (Options().jumpBackAfterSource) JumpHome();
}

void CLx4740::OnXYTake(LxPanelButton&) {
  if (!RunXYTake()) return;
  m_display->ClearMessageText();
  SetState(kXY);
  if (Options().jumpBackAfterTake) JumpHome();
}

void CLx4740::OnXYPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, false);
}

void CLx4740::OnXYFreeSource(LxPanelButton&) { RouteBuilder()->LoadXYFreeSource(false); }
void CLx4740::OnXYPresetRelease(LxPanelButton&) { RouteBuilder()->TryXYPresetRelease(); }
void CLx4740::OnXYDestLock(LxPanelButton&) { RouteBuilder()->TryXYDestLock(); }
void CLx4740::OnXYDestProtect(LxPanelButton&) { RouteBuilder()->TryXYDestProtect(); }

void CLx4740::OnXYHold(LxPanelButton&) {
  m_xyHold = !m_xyHold;
  if (m_xyHold) {
    RouteBuilder()->XYRoute().EnableManualLevelSelect();
  } else {
    RouteBuilder()->XYRoute().DisableManualLevelSelect();
  }
}

void CLx4740::OnXYSavePreset(LxPanelButton&) {
  m_presetHold = !m_presetHold;
  if (m_presetHold) {
    RouteBuilder()->XYRoute().EnablePresetHold();
  } else {
    RouteBuilder()->XYRoute().DisablePresetHold();
  }
}

void CLx4740::OnXYClearPreset(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& route = builder->XYRoute();
  m_presetHold = false;
  route.DisablePresetHold();
  m_xyHold = false;
  route.DisableManualLevelSelect();
  route.ClearTakeLatch();
  builder->ClearPresetMappings();
  route.ClearAllPresets();
  route.SelectAllLevels();
  m_display->ClearMessageText();
  SetState(kXY);
}

void CLx4740::OnXYSelect(LxPanelButton& button) {
  const std::int32_t slot = m_xyOffset + button.params[0];
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  route.ClearTakeLatchAtSlot(slot);
  if (!route.IsBreakaway()) {
    route.DeselectAllLevels();
    route.SelectLevelAtSlotClearPreset(slot);
    route.ClearPresetAtSlot(slot);
  } else if (route.IsLevelSelectedAtSlot(slot)) {
    route.DeselectLevelAtSlot(slot);
  } else {
    route.SelectLevelAtSlotClearPreset(slot);
    route.ClearPresetAtSlot(slot);
  }
}

// The page keys move the selection buttons' first level, or the display's with a paging
// divider in display paging; their faces keep them within the levels.
void CLx4740::OnXYPageUp(LxPanelButton&) {
  if (Options().pagingDivider && Options().pageDisplay) {
    m_xyDisplayOffset -= kSelectionStep;
  } else {
    m_xyOffset -= Options().pagingDivider ? SelectionButtonCount() : kSelectionStep;
  }
}

void CLx4740::OnXYPageDown(LxPanelButton&) {
  if (Options().pagingDivider && Options().pageDisplay) {
    m_xyDisplayOffset += kSelectionStep;
  } else {
    m_xyOffset += Options().pagingDivider ? SelectionButtonCount() : kSelectionStep;
  }
}

// MD -------------------------------------------------------------------------------------------

void CLx4740::OnMDSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  SetMDPreset(source < 0 ? -1 : source);
  if (source < 0) return;
  ShowOnPresetMonitor(source);
  if (Options().jumpBackAfterSource) JumpHome();
}

void CLx4740::OnMDQuickSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  SetMDPreset(source < 0 ? -1 : source);
  if (source >= 0) OnMDTake(button);
}

void CLx4740::OnMDDestination(LxPanelButton& button) {
  if (m_mdSlotToProgram == -1) return;
  const bool jumpBack = Options().jumpBackAfterDestination;
  ProgramMDSlot(button.params[0]);
  EndMDSelection();
  if (jumpBack) JumpHome();
}

void CLx4740::OnMDTake(LxPanelButton&) {
  if (!RunMDTake()) return;
  m_display->ClearMessageText();
  SetState(kMD);
  if (Options().jumpBackAfterTake) JumpHome();
}

void CLx4740::OnMDPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
}

void CLx4740::OnMDFreeSource(LxPanelButton&) { RouteBuilder()->LoadMDFreeSource(); }
void CLx4740::OnMDPresetRelease(LxPanelButton&) { RouteBuilder()->TryMDPresetRelease(); }
void CLx4740::OnMDDestLock(LxPanelButton&) { RouteBuilder()->TryMDDestLock(); }
void CLx4740::OnMDDestProtect(LxPanelButton&) { RouteBuilder()->TryMDDestProtect(); }
void CLx4740::OnMDHold(LxPanelButton&) { m_mdHold = !m_mdHold; }
void CLx4740::OnMDSavePreset(LxPanelButton&) { m_presetHold = !m_presetHold; }

void CLx4740::OnMDClearPreset(LxPanelButton&) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  list.ClearTakeLatch();
  list.ClearAllPresets();
  list.DeselectAllMDDests();
  m_mdSlotToProgram = -1;
}

void CLx4740::OnMDSelect(LxPanelButton& button) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  if (!m_mdHold) {
    list.DeselectAllMDDests();
    m_mdSlotToProgram = -1;
  }
  const std::int32_t slot = m_mdOffset + button.params[0];
  CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
  if (entry && list.IsSlotSelectable(slot)) {
    if (entry->IsSelected()) {
      list.DeselectEntryAtSlot(slot);
    } else {
      list.SelectEntryAtSlot(slot);
      m_mdSlotToProgram = slot;
      entry->ClearAllPresets();
    }
  }
  m_display->ClearMessageText();
  SetState(kMD);
}

// The MD page keys wrap around the list's limit.
void CLx4740::OnMDPageUp(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  const bool display = Options().pagingDivider && Options().pageDisplay;
  const std::int32_t step = Options().pagingDivider && !display ? SelectionButtonCount() : kSelectionStep;
  std::int32_t& offset = display ? m_mdDisplayOffset : m_mdOffset;
  offset -= step;
  if (offset < 0) offset = std::max(limit - step, 0);
}

void CLx4740::OnMDPageDown(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  const bool display = Options().pagingDivider && Options().pageDisplay;
  const std::int32_t step = Options().pagingDivider && !display ? SelectionButtonCount() : kSelectionStep;
  std::int32_t& offset = display ? m_mdDisplayOffset : m_mdOffset;
  offset += step;
  if (offset >= limit) offset = 0;
}

// Salvos ---------------------------------------------------------------------------------------

void CLx4740::RegisterSalvoButtons() {
  for (std::int32_t index = 0; index < kButtons; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    if (button && button->function == ConfigTag("BSVO")) RouteBuilder()->AddSystemSalvo(button->params[0], index);
  }
}

void CLx4740::OnSalvo(LxPanelButton& button) {
  m_salvoReturnState = State();
  SetState(kSalvoArmed);
  RouteBuilder()->SelectSalvoByIndex(button.index);
  m_salvoOffset = 0;
  m_salvoButton = button.index;
}

void CLx4740::OnSalvoSelect(LxPanelButton& button) {
  if (button.index == m_salvoButton) {
    ExitSalvoState();
    return;
  }
  m_salvoButton = button.index;
  RouteBuilder()->SelectSalvoByIndex(button.index);
  Redraw();
}

void CLx4740::OnSalvoTake(LxPanelButton&) {
  RouteBuilder()->ExecuteSalvo(0);
  ExitSalvoState();
}

void CLx4740::ExitSalvoState() {
  RouteBuilder()->DeselectAllSalvos();
  SetState(m_salvoReturnState);
  m_previousState = kSalvoArmed;
  m_salvoButton = -1;
  Redraw();
}

void CLx4740::ShowDownloadScreen() {
  m_display->ShowDownloading();
  SendDisplay(true);
}

void CLx4740::ClearScreens() {
  CLxLabelPanelModel::ClearScreens();
  m_display->ClearScreen();
}

void RegisterLx4740(PanelModelRegistry& registry) {
  registry.Register("4740", [] { return std::make_unique<CLx4740>(); });
}

}  // namespace lx::panel
