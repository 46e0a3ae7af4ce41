// The label panels' route, salvo and panel handlers and their table rows.
#include "LabelRoutePanel.h"

#include <algorithm>

namespace lx::panel {

// Both remembered states start as the XY state, so that a handler which returns to one of them
// before anything has been stored there still lands on a real state.
CLxLabelRoutePanel::CLxLabelRoutePanel(const PanelModelTraits& traits, const LabelRouteStates& states,
                                       const DeviceListLayout& listLayout, std::uint8_t LabelCell::*entryMarker,
                                       LabelMessageForm labelForm)
    : CLxLabelPanelModel(traits, labelForm),
      m_states(states),
      m_listLayout(listLayout),
      m_entryMarker(entryMarker),
      m_previousState(states.xy),
      m_salvoReturnState(states.xy) {}

// The array reference takes a literal of exactly four characters plus its terminator, so a tag of
// any other length does not compile. States may be listed together when one handler serves them
// all.
void CLxLabelRoutePanel::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  BindLit(states, ConfigTag(tag), handler);
}

// A button function gets its meaning from the pair of state and tag. BTKE, for example, reaches
// OnXYTake, OnMDTake, OnSalvoTake or OnDescriptorTake according to the current state. A function
// with no row for a state has no handler from here in that state. lastListCode is the highest
// function code that may act as a device list key.
void CLxLabelRoutePanel::BindRouteHandlers(std::int32_t lastListCode) {
  const std::int32_t xy = m_states.xy;
  const std::int32_t md = m_states.md;
  const std::int32_t salvo = m_states.salvoArmed;
  Bind({xy}, "BSRC", &CLxLabelRoutePanel::OnXYSource);
  Bind({xy}, "BQSR", &CLxLabelRoutePanel::OnXYQuickSource);
  Bind({xy}, "BDST", &CLxLabelRoutePanel::OnXYDestination);
  Bind({xy}, "B_SD", &CLxLabelRoutePanel::OnXYSourceDest);
  Bind({xy}, "B_DP", &CLxLabelRoutePanel::OnXYDestProtect);
  Bind({xy}, "B_DL", &CLxLabelRoutePanel::OnXYDestLock);
  Bind({xy}, "BPSC", &CLxLabelRoutePanel::OnXYPreviousSource);
  Bind({xy}, "BHLD", &CLxLabelRoutePanel::OnXYHold);
  Bind({xy}, "BSAV", &CLxLabelRoutePanel::OnXYSavePreset);
  Bind({xy}, "BTKE", &CLxLabelRoutePanel::OnXYTake);
  Bind({xy}, "BSEL", &CLxLabelRoutePanel::OnXYSelect);
  Bind({xy}, "BPUP", &CLxLabelRoutePanel::OnXYPageUp);
  Bind({xy}, "BPDN", &CLxLabelRoutePanel::OnXYPageDown);
  Bind({xy}, "BPRL", &CLxLabelRoutePanel::OnXYPresetRelease);
  Bind({xy}, "BCPS", &CLxLabelRoutePanel::OnXYClearPreset);
  Bind({xy}, "B_FS", &CLxLabelRoutePanel::OnXYFreeSource);
  Bind({md}, "BSRC", &CLxLabelRoutePanel::OnMDSource);
  Bind({md}, "BQSR", &CLxLabelRoutePanel::OnMDQuickSource);
  Bind({md}, "BDST", &CLxLabelRoutePanel::OnMDDestination);
  Bind({md}, "B_DP", &CLxLabelRoutePanel::OnMDDestProtect);
  Bind({md}, "B_DL", &CLxLabelRoutePanel::OnMDDestLock);
  Bind({md}, "BPSC", &CLxLabelRoutePanel::OnMDPreviousSource);
  Bind({md}, "BHLD", &CLxLabelRoutePanel::OnMDHold);
  Bind({md}, "BSAV", &CLxLabelRoutePanel::OnMDSavePreset);
  Bind({md}, "BTKE", &CLxLabelRoutePanel::OnMDTake);
  Bind({md}, "BSEL", &CLxLabelRoutePanel::OnMDSelect);
  Bind({md}, "BPUP", &CLxLabelRoutePanel::OnMDPageUp);
  Bind({md}, "BPDN", &CLxLabelRoutePanel::OnMDPageDown);
  Bind({md}, "BPRL", &CLxLabelRoutePanel::OnMDPresetRelease);
  Bind({md}, "BCPS", &CLxLabelRoutePanel::OnMDClearPreset);
  Bind({md}, "B_FS", &CLxLabelRoutePanel::OnMDFreeSource);
  // From here on, rows that name both xy and md share one handler. Where the modes differ, as in
  // OnModeToggle and OnCategory, the handler asks State() itself.
  Bind({xy, md}, "BSVO", &CLxLabelRoutePanel::OnSalvo);
  Bind({xy, md}, "BCHP", &CLxLabelRoutePanel::OnChop);
  Bind({xy, md, salvo}, "BDFS", &CLxLabelRoutePanel::OnDefaultState);
  Bind({xy, md}, "BMDE", &CLxLabelRoutePanel::OnModeToggle);
  Bind({xy, md, salvo}, "BCLR", &CLxLabelRoutePanel::OnBack);
  Bind({xy, md, salvo}, "BTNB", &CLxLabelRoutePanel::OnBack);
  Bind({xy, md}, "BBCT", &CLxLabelRoutePanel::OnBroadcast);
  Bind({xy, md}, "BREV", &CLxLabelRoutePanel::OnReverse);
  // This is the one row here that names the locked state. Without it the button that locked the
  // panel could not unlock it.
  Bind({xy, md, salvo, m_states.locked}, "BPLK", &CLxLabelRoutePanel::OnPanelLock);
  Bind({xy, md, salvo}, "BNGT", &CLxLabelRoutePanel::OnNavigate);
  Bind({xy, md, salvo}, "BGNT", &CLxLabelRoutePanel::OnNavigate);
  Bind({xy, md}, "BANT", &CLxLabelRoutePanel::OnAliasToggle);
  Bind({salvo}, "BTKE", &CLxLabelRoutePanel::OnSalvoTake);
  Bind({xy, md}, "BCTG", &CLxLabelRoutePanel::OnCategory);
  // The four descriptor states reuse ordinary function tags with other meanings: BCTG adds a
  // suffix here, while in XY and MD it opens a category.
  const std::initializer_list<std::int32_t> descriptors{m_states.xySourceDescriptor, m_states.xyDestinationDescriptor,
                                                        m_states.mdSourceDescriptor, m_states.mdDestinationDescriptor};
  Bind(descriptors, "BCTG", &CLxLabelRoutePanel::OnDescriptorSuffix);
  Bind(descriptors, "BCLR", &CLxLabelRoutePanel::OnDescriptorClear);
  Bind(descriptors, "BTNB", &CLxLabelRoutePanel::OnDescriptorBack);
  Bind(descriptors, "BCPS", &CLxLabelRoutePanel::OnDescriptorClearPreset);
  Bind(descriptors, "BHLD", &CLxLabelRoutePanel::OnDescriptorHold);
  Bind({xy, m_states.xySourceDescriptor}, "BLVR", &CLxLabelRoutePanel::OnLevelExpander);
  Bind({xy, m_states.xySourceDescriptor}, "BLCT", &CLxLabelRoutePanel::OnLevelsContract);
  Bind({m_states.xySourceDescriptor, m_states.mdSourceDescriptor}, "BTKE", &CLxLabelRoutePanel::OnDescriptorTake);
  const std::initializer_list<std::int32_t> assign{m_states.levelAssignSource, m_states.levelAssignDestination};
  Bind({xy, m_states.levelAssignSource, m_states.levelAssignDestination}, "B_LA", &CLxLabelRoutePanel::OnLevelAssign);
  Bind(assign, "BSEL", &CLxLabelRoutePanel::OnLevelAssignSelect);
  Bind(assign, "BCPS", &CLxLabelRoutePanel::OnLevelAssignClear);
  // The level assignment states reuse the XY paging handlers because OnLevelAssignSelect counts
  // its slots from the same m_xyOffset.
  Bind(assign, "BPUP", &CLxLabelRoutePanel::OnXYPageUp);
  Bind(assign, "BPDN", &CLxLabelRoutePanel::OnXYPageDown);
  Bind(assign, "BPLK", &CLxLabelRoutePanel::OnPanelLock);
  const std::initializer_list<std::int32_t> lists{m_states.xySourceList, m_states.xyDestinationList,
                                                  m_states.mdSourceList, m_states.mdDestinationList};
  // In a device list a button acts by its position and not by its function, so nearly every
  // function code is bound to the one list handler. Codes 47 to 51 are left out, as is everything
  // above lastListCode. With a lastListCode of 60, codes 46, 52 and 60 are bound, and 47, 51 and
  // 61 are not.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    const std::int32_t code = CConfigAtom::ButtonFunctionCode(tag);
    if (code <= 46 || (code >= 52 && code <= lastListCode)) BindLit(lists, tag, &CLxLabelRoutePanel::OnDeviceListKey);
  }
  // The armed salvo's button acts also when it is dark: it leaves the salvo state.
  StateTable().Bind(salvo, ConfigTag("BSVO"), [this](LxPanelButton* button) {
    // This row is entered in the state table directly and not through Bind, so the lambda has to
    // deal with a null button itself. OnSalvoSelect then decides whether the press leaves the
    // salvo state or moves to another salvo.
    if (!button) return kNoButton;
    OnSalvoSelect(*button);
    return kHandled;
  });
}

// Common steps ---------------------------------------------------------------------------------

CSingleLevelRoute* CLxLabelRoutePanel::CurrentXYLevel() const {
  // Gives the level that stands for the whole XY route. There is none without a destination (an ID
  // of 0 or less), nor in a breakaway, where the levels may differ and no single one speaks for
  // the route. Callers must expect null.
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (route.DestinationDevice() <= 0 || route.IsBreakaway()) return nullptr;
  return route.FindLevelAtSlot(route.FirstAvailableSlot());
}

// Called where a take finds no level to act on, so that an earlier in-use refusal does not outlast
// that attempt.
void CLxLabelRoutePanel::DropShortError() { RouteBuilder()->ClearInUseRefusal(); }

void CLxLabelRoutePanel::EndMDSelection() {
  // Hold keeps the selected destinations and the slot being programmed, so that several operations
  // can follow each other. The releaseHoldAfterTake option ends the hold as well. This runs after
  // a take and also after a slot has been programmed, so the option applies to both.
  if (m_mdHold && !Options().releaseHoldAfterTake) return;
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_mdSlotToProgram = -1;
  m_mdHold = false;
}

bool CLxLabelRoutePanel::RunXYTake() {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& route = builder->XYRoute();
  // False means that nothing was executed. Callers use it to skip their own follow-up, such as
  // clearing the message or jumping home.
  if (route.CountTakeableLevels() <= 0) {
    DropShortError();
    return false;
  }
  // The preset for the status monitor is read before the take is executed. If the slot holds no
  // level, the monitor is given 0.
  CSingleLevelRoute* level = route.FindLevelAtSlot(route.FirstAvailableSlot());
  ShowOnStatusMonitor(level ? level->Preset().lDevID : 0);
  TakeXYPresets();
  return true;
}

// A semi-automatic take refused for a level in use offers a retry, which keeps the take flags.
void CLxLabelRoutePanel::TakeXYPresets() {
  CRouteBuilder* builder = RouteBuilder();
  // The flags must still be set when the take is executed, so they are reset afterwards. Without
  // hold, all levels are selected again and the next preset applies to the whole destination.
  builder->ExecuteXYTake(m_takeFlags);
  if (!m_xyHold) builder->XYRoute().SelectAllLevels();
  if (builder->GetShortErrorType() != kInUseSemiautomatic) ResetLabelTakeFlags();
}

bool CLxLabelRoutePanel::RunMDTake() {
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& list = builder->MDRoute();
  if (list.CountTakeableLevels() <= 0) {
    DropShortError();
    return false;
  }
  // The first selected entry has to be read before EndMDSelection, which may deselect everything.
  // Unlike the XY take, this one resets the take flags whatever the outcome.
  CMultiDstRouteEntry* first = list.GetFirstSelectedEntry();
  ShowOnStatusMonitor(first ? first->GetPresetDevice() : 0);
  builder->ExecuteMDTake(m_takeFlags);
  ResetLabelTakeFlags();
  EndMDSelection();
  return true;
}

// All MD source presets pass through here, so that tallies, preset display and notifications
// follow every change. Callers pass -1 for no source.
void CLxLabelRoutePanel::SetMDPreset(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  builder->MDRoute().SetPresetDevice(device);
  builder->UpdateMDTally();
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
}

void CLxLabelRoutePanel::ProgramMDSlot(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  // A slot of -1 means that none has been chosen, and then no destination is added. Call this
  // before EndMDSelection, which sets the slot back to -1.
  if (m_mdSlotToProgram != -1) builder->AddLocalMDDestination(device, m_mdSlotToProgram);
  builder->SaveLocalMDDevices();
  builder->UpdateMDTally();
  builder->SetDirty(true);
  MutableOptions().lastDestination = device;
}

void CLxLabelRoutePanel::SetXYDestinationFromMD(std::int32_t device) {
  // Despite its name this also serves the XY destination descriptor, through ResolveDescriptor.
  RouteBuilder()->SetSingleXYDestinationID(device, m_xyHold);
  // A new destination may have fewer levels than the one before. With an offset of 8 and a
  // destination of 4 slots, the page would lie past the last level, so both offsets return to 0.
  if (RouteBuilder()->XYRoute().GetSlotCount() < m_xyOffset) m_xyOffset = m_xyDisplayOffset = 0;
  MutableOptions().lastDestination = device;
  SaveLocalConfig();
}

// Both modes -----------------------------------------------------------------------------------

void CLxLabelRoutePanel::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  ResetLabelTakeFlags();
  builder->MDRoute().DeselectAllMDDests();
  m_mdSlotToProgram = -1;
  // Save-preset and hold return to their configured defaults, not simply to off. The route's
  // manual level selection is then set to match the hold, a pairing that OnXYHold keeps too.
  m_presetHold = Settings().savePresetDefault;
  m_xyHold = m_mdHold = Settings().holdPresetDefault;
  CSingleDstRoute& route = builder->XYRoute();
  if (m_xyHold) {
    route.EnableManualLevelSelect();
  } else {
    route.DisableManualLevelSelect();
  }
  builder->SetPresetHold(m_presetHold);
  // A display mode of 0 counts as XY, just like D_XY. Every other value starts the panel in MD.
  const bool xyMode = Settings().displayMode == ConfigTag("D_XY") || Settings().displayMode == 0;
  SetState(xyMode ? m_states.xy : m_states.md);
  m_previousState = State();
  JumpHome();
  // Without a configured destination (nor the last one, when that is asked for) the panel
  // starts with none: a negative ID clears the one chosen before.
  std::int32_t destination = Options().defaultDestination;
  // A configured destination of 1 or more is used as it is. A negative one asks for the last
  // destination, and 0 asks for none. So -1 with a last destination of 12 gives 12, while 0 gives
  // -1 whatever the last one was.
  if (destination < 1) destination = destination < 0 && Options().lastDestination > 0 ? Options().lastDestination : -1;
  builder->SetSingleXYDestinationID(destination, false);
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder->RebuildNotifications();
  // Must follow JumpHome, because it registers the salvo buttons of the page that is current when
  // it runs.
  RegisterSalvoButtons();
  Redraw();
}

void CLxLabelRoutePanel::OnDefaultState(LxPanelButton&) { ResetToDefaultState(); }

void CLxLabelRoutePanel::OnModeToggle(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  if (State() == m_states.xy) {
    SetState(m_states.md);
    // Leaving XY drops any partial level selection, so that a later return starts with all levels
    // selected.
    builder->XYRoute().SelectAllLevels();
    m_mdOffset = m_mdDisplayOffset = 0;
    m_mdSlotToProgram = -1;
  } else if (State() == m_states.md) {
    SetState(m_states.xy);
    m_xyOffset = m_xyDisplayOffset = 0;
    CMultiDstRoute& list = builder->MDRoute();
    // The destination is carried over to XY when exactly one MD entry is selected; with several
    // there is no single one to choose. The count of 1 is also what allows the first entry to be
    // used without a null check.
    if (Options().jumpToMDSelection && list.CountSelectedEntries() == 1) {
      SetXYDestinationFromMD(list.GetFirstSelectedEntry()->DestinationDevice());
    }
  }
  m_previousState = State();
}

void CLxLabelRoutePanel::OnChop(LxPanelButton&) { m_takeFlags[1] = m_takeFlags[1] ? 0 : 1; }

// Broadcast and reverse share element 0 of the take flags, with values 2 and 1, so choosing one
// replaces the other. From reverse (1), a press here gives 2, and a second press gives 0. Chop has
// element 1 to itself and combines with either.
void CLxLabelRoutePanel::OnBroadcast(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 2 ? 0 : 2; }

void CLxLabelRoutePanel::OnReverse(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 1 ? 0 : 1; }

// The salvo buttons of the page now shown are registered with the route builder.
void CLxLabelRoutePanel::OnNavigate(LxPanelButton& button) {
  // The page changes first, because RegisterSalvoButtons reads the buttons of the current page.
  NavigateToPage(button.params[0]);
  RegisterSalvoButtons();
}

void CLxLabelRoutePanel::OnBack(LxPanelButton&) {
  // If there was no page to go back to, the buttons are unchanged and need no new registration.
  if (BackPage()) RegisterSalvoButtons();
}

void CLxLabelRoutePanel::OnAliasToggle(LxPanelButton& button) {
  const std::int32_t aliasSet = button.params[0];
  if (aliasSet < 0) return;
  // The first press applies the button's alias set and the next returns to the default one. The
  // toggle belongs to the panel and not to the button, so a second alias button pressed after the
  // first also returns to the default set.
  m_aliasToggle = !m_aliasToggle;
  ApplyAliasSet(m_aliasToggle ? aliasSet : Options().defaultAliasSet);
}

// PANEL LOCK unlocks with the same button and no PIN, as operators expect of it.
void CLxLabelRoutePanel::OnPanelLock(LxPanelButton& button) {
  if (m_panelLocked) {
    m_panelLocked = false;
    SetState(m_previousState);
    return;
  }
  m_panelLocked = true;
  // The state must be saved before it is replaced by the locked one, since unlocking returns to
  // it. Locking during an armed salvo therefore comes back to the armed salvo.
  m_previousState = State();
  SetState(m_states.locked);
  // Everything is blanked first and the unlock text written afterwards, on the button that was
  // pressed. In the other order the text would be cleared too.
  Cells().ClearCells();
  Buttons().ClearAllLamps();
  Cells().SetCellLine(button.index, 0, "UNLOCK");
  Cells().SetCellLine(button.index, 2, "PANEL");
}

// XY -------------------------------------------------------------------------------------------

void CLxLabelRoutePanel::OnXYSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  // A negative parameter makes this a button for no source: it clears the preset, and 0 is
  // remembered as the source.
  if (source < 0) {
    PresetXY(-1);
    m_presetSource = 0;
    return;
  }
  PresetXY(source);
  ShowOnPresetMonitor(source);
  // The remembered source is what OnLevelAssignSelect falls back on when the chosen level has no
  // preset of its own.
  m_presetSource = source;
  if (Options().jumpBackAfterSource) JumpHome();
}

// XY DISPLAY shares its function code with QUICK SOURCE; it is a face and takes nothing.
bool CLxLabelRoutePanel::IsDisplayFace(const LxPanelButton& button) { return button.function == ConfigTag("BXYD"); }

void CLxLabelRoutePanel::OnXYQuickSource(LxPanelButton& button) {
  if (IsDisplayFace(button)) return;
  const std::int32_t source = button.params[0];
  PresetXY(source < 0 ? -1 : source);
  m_presetSource = std::max(source, 0);
  // Preset and take happen in the same press. A negative source clears the preset and stops there,
  // so that no take follows.
  if (source >= 0) OnXYTake(button);
}

void CLxLabelRoutePanel::OnXYDestination(LxPanelButton& button) {
  const std::int32_t destination = button.params[0];
  // The hold is passed along with the new destination, whereas OnXYSourceDest and
  // ResetToDefaultState pass false.
  RouteBuilder()->SetSingleXYDestinationID(destination, m_xyHold);
  MutableOptions().lastDestination = destination;
  if (Options().jumpBackAfterDestination) JumpHome();
}

void CLxLabelRoutePanel::OnXYSourceDest(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  // Both IDs are checked before anything is touched, so a button with just one of them leaves the
  // route as it was.
  if (source <= 0 || destination <= 0) return;
  CRouteBuilder* builder = RouteBuilder();
  // The destination comes first because the source is preset on the levels of the current
  // destination. In the other order the preset would go to the old one.
  builder->SetSingleXYDestinationID(destination, false);
  PresetXY(source);
  if (builder->XYRoute().CountTakeableLevels() > 0) {
    ShowOnStatusMonitor(source);
    m_presetSource = source;
    // Without the immediate take option the preset stays in place and waits for a press of the
    // take button.
    if (Options().sourceDestImmediateTake) TakeXYPresets();
  } else {
    DropShortError();
  }
  if (Options().jumpBackAfterSource) JumpHome();
}

// A take in a model's own state of XY operation (the 4741's paging mode) keeps that state and page.
void CLxLabelRoutePanel::OnXYTake(LxPanelButton&) {
  if (!RunXYTake() || State() != m_states.xy) return;
  ClearDisplayMessage();
  if (Options().jumpBackAfterTake) JumpHome();
}

void CLxLabelRoutePanel::OnXYPreviousSource(LxPanelButton&) {
  bool status = false;
  CRouteBuilder* builder = RouteBuilder();
  builder->LoadXYPreviousSource(&status, false);
  // With the levels in their groups the previous sources are preset again as groups.
  if (m_levelsContracted && builder->GroupedLevelMode()) builder->LoadXYPreviousSource(&status, false, true);
}

// XY handlers set their presets through this method, so that each follows the level grouping
// chosen with the expander and contract buttons.
void CLxLabelRoutePanel::PresetXY(std::int32_t device) { RouteBuilder()->SetXYPresetDevice(device, m_levelsContracted); }

// LEVEL EXPANDER: the levels one by one again, the first selected level's preset source preset on them.
void CLxLabelRoutePanel::OnLevelExpander(LxPanelButton&) {
  // The flag has to change before PresetXY, which reads it. When the destination has no available
  // level, the flag changes and no preset is made.
  m_levelsContracted = false;
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (!route.FindLevelAtSlot(route.FirstAvailableSlot())) return;
  PresetXY(route.GetPresetDeviceAtSlot(route.GetFirstSelectedSlot()));
}

// LEVELS CONTRACT: the destination's levels taken in their groups, the selected levels' presets cleared.
void CLxLabelRoutePanel::OnLevelsContract(LxPanelButton&) {
  m_levelsContracted = true;
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (!route.FindLevelAtSlot(route.FirstAvailableSlot())) return;
  PresetXY(route.DestinationDevice());
  // The destination's own ID was passed as the preset just above. Clearing the selected presets
  // afterwards keeps the destination from staying there as a source to be taken.
  route.ClearSelectedPresets();
}

void CLxLabelRoutePanel::OnXYFreeSource(LxPanelButton&) { RouteBuilder()->LoadXYFreeSource(false); }

void CLxLabelRoutePanel::OnXYPresetRelease(LxPanelButton&) { RouteBuilder()->TryXYPresetRelease(); }

void CLxLabelRoutePanel::OnXYDestLock(LxPanelButton&) { RouteBuilder()->TryXYDestLock(); }

void CLxLabelRoutePanel::OnXYDestProtect(LxPanelButton&) { RouteBuilder()->TryXYDestProtect(); }

void CLxLabelRoutePanel::OnXYHold(LxPanelButton&) {
  // The hold flag and the route's manual level selection change together. Code that changes one
  // must change the other, as OnXYClearPreset does.
  m_xyHold = !m_xyHold;
  if (m_xyHold) {
    RouteBuilder()->XYRoute().EnableManualLevelSelect();
  } else {
    RouteBuilder()->XYRoute().DisableManualLevelSelect();
  }
}

void CLxLabelRoutePanel::OnXYSavePreset(LxPanelButton&) {
  m_presetHold = !m_presetHold;
  RouteBuilder()->SetPresetHold(m_presetHold);
}

void CLxLabelRoutePanel::OnXYClearPreset(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& route = builder->XYRoute();
  // Goes further than the presets: it also ends save-preset and hold, drops the level mappings and
  // selects all levels again, so the next source applies to the whole destination.
  m_presetHold = false;
  builder->SetPresetHold(false);
  m_xyHold = false;
  route.DisableManualLevelSelect();
  route.ClearTakeLatch();
  builder->ClearPresetMappings();
  route.ClearAllPresets();
  route.SelectAllLevels();
  ClearDisplayMessage();
  SetState(m_states.xy);
}

void CLxLabelRoutePanel::OnXYSelect(LxPanelButton& button) {
  // The button's parameter counts from the first level of the current page. With an offset of 8, a
  // parameter of 3 means slot 11.
  const std::int32_t slot = m_xyOffset + button.params[0];
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  route.ClearTakeLatchAtSlot(slot);
  // Outside a breakaway, the press narrows the selection to this one level and starts it with an
  // empty preset. In a breakaway, each press adds or removes its own level and leaves the others
  // alone.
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

// The page keys move the selection buttons' first level, or the display's; their faces keep
// them within the levels.
CLxLabelRoutePanel::PagingRule CLxLabelRoutePanel::Paging() {
  // There are three cases. With the divider and pageDisplay, the display offset moves by
  // kSelectionStep. With the divider alone, the selection offset moves by the number of selection
  // buttons, so a page turn shows the next full set. Without the divider, the selection offset
  // moves by kSelectionStep.
  const bool display = Options().pagingDivider && Options().pageDisplay;
  const bool byButtons = Options().pagingDivider && !display;
  return {display, byButtons, byButtons ? SelectionButtonCount() : kSelectionStep};
}

void CLxLabelRoutePanel::OnXYPageUp(LxPanelButton&) {
  const PagingRule rule = Paging();
  (rule.display ? m_xyDisplayOffset : m_xyOffset) -= rule.step;
}

void CLxLabelRoutePanel::OnXYPageDown(LxPanelButton&) {
  const PagingRule rule = Paging();
  (rule.display ? m_xyDisplayOffset : m_xyOffset) += rule.step;
}

// MD -------------------------------------------------------------------------------------------

void CLxLabelRoutePanel::OnMDSource(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  SetMDPreset(source < 0 ? -1 : source);
  if (source < 0) return;
  ShowOnPresetMonitor(source);
  if (Options().jumpBackAfterSource) JumpHome();
}

void CLxLabelRoutePanel::OnMDQuickSource(LxPanelButton& button) {
  if (IsDisplayFace(button)) return;
  const std::int32_t source = button.params[0];
  SetMDPreset(source < 0 ? -1 : source);
  if (source >= 0) OnMDTake(button);
}

void CLxLabelRoutePanel::OnMDDestination(LxPanelButton& button) {
  // A destination button acts in MD only while a slot is waiting to be programmed and the options
  // let the user define the list.
  if (m_mdSlotToProgram == -1 || !Options().mdUserDefinable) return;
  const bool jumpBack = Options().jumpBackAfterDestination;
  // The slot is programmed before the selection ends, because EndMDSelection resets the slot
  // number that ProgramMDSlot needs.
  ProgramMDSlot(button.params[0]);
  EndMDSelection();
  if (jumpBack) JumpHome();
}

void CLxLabelRoutePanel::OnMDTake(LxPanelButton&) {
  if (!RunMDTake()) return;
  ClearDisplayMessage();
  SetState(m_states.md);
  if (Options().jumpBackAfterTake) JumpHome();
}

void CLxLabelRoutePanel::OnMDPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
}

void CLxLabelRoutePanel::OnMDFreeSource(LxPanelButton&) { RouteBuilder()->LoadMDFreeSource(); }

void CLxLabelRoutePanel::OnMDPresetRelease(LxPanelButton&) { RouteBuilder()->TryMDPresetRelease(); }

void CLxLabelRoutePanel::OnMDDestLock(LxPanelButton&) { RouteBuilder()->TryMDDestLock(); }

void CLxLabelRoutePanel::OnMDDestProtect(LxPanelButton&) { RouteBuilder()->TryMDDestProtect(); }

// Nothing changes at the moment of the press. OnMDSelect and EndMDSelection read the flag later to
// decide whether the selection survives.
void CLxLabelRoutePanel::OnMDHold(LxPanelButton&) { m_mdHold = !m_mdHold; }

void CLxLabelRoutePanel::OnMDSavePreset(LxPanelButton&) { m_presetHold = !m_presetHold; }

void CLxLabelRoutePanel::OnMDClearPreset(LxPanelButton&) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  list.ClearTakeLatch();
  list.ClearAllPresets();
  list.DeselectAllMDDests();
  m_mdSlotToProgram = -1;
}

void CLxLabelRoutePanel::OnMDSelect(LxPanelButton& button) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  // Without hold one destination is selected at a time, as every press first drops the earlier
  // selection. Pressing a selected slot again therefore selects it anew, and switching a slot off
  // needs hold.
  if (!m_mdHold) {
    list.DeselectAllMDDests();
    m_mdSlotToProgram = -1;
  }
  const std::int32_t slot = m_mdOffset + button.params[0];
  CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
  // The slot may lie past the entries or be closed to selection. Such a press selects nothing,
  // though without hold the earlier selection is already gone.
  if (entry && list.IsSlotSelectable(slot)) {
    if (entry->IsSelected()) {
      list.DeselectEntryAtSlot(slot);
    } else {
      list.SelectEntryAtSlot(slot);
      // The slot selected last becomes the one that a destination button, list or descriptor will
      // program.
      m_mdSlotToProgram = slot;
      entry->ClearAllPresets();
    }
  }
  ClearDisplayMessage();
  SetState(m_states.md);
}

// The MD page keys wrap around the list's limit.
void CLxLabelRoutePanel::OnMDPageUp(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  const PagingRule rule = Paging();
  std::int32_t& offset = rule.display ? m_mdDisplayOffset : m_mdOffset;
  offset -= rule.step;
  // With a limit of 32 and a step of 8, going up from 0 gives -8 and so lands on 24, the last full
  // page. If the limit is smaller than the step, the result is held at 0. A limit of 30 lands on
  // 22, so pages need not start at multiples of the step.
  if (offset < 0) offset = std::max(limit - rule.step, 0);
}

void CLxLabelRoutePanel::OnMDPageDown(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  const PagingRule rule = Paging();
  std::int32_t& offset = rule.display ? m_mdDisplayOffset : m_mdOffset;
  offset += rule.step;
  // With a limit of 32 and a step of 8, going down from 24 reaches 32 and returns to 0.
  if (offset >= limit) offset = 0;
}

// Level assignment ----------------------------------------------------------------------------

void CLxLabelRoutePanel::OnLevelAssign(LxPanelButton&) {
  m_assignSourceLevel = 0;
  // The same button starts and cancels the assignment. In between, OnLevelAssignSelect expects two
  // presses: the source level first, then the destination level.
  if (InLevelAssign()) {
    SetState(m_previousState);
    return;
  }
  m_previousState = State();
  SetState(m_states.levelAssignSource);
}

void CLxLabelRoutePanel::OnLevelAssignSelect(LxPanelButton& button) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_xyOffset + button.params[0];
  if (State() == m_states.levelAssignSource) {
    m_assignSourceLevel = route.GetMappedLevelAtSlot(slot);
    // A preset on the chosen level replaces the remembered source. If the level has none (0), the
    // source pressed last stays in use.
    if (const std::int32_t preset = route.GetPresetDeviceAtSlot(slot)) m_presetSource = preset;
    SetState(m_states.levelAssignDestination);
    return;
  }
  // The second press completes the mapping. With source 12, a first press on level 1 and a second
  // on level 3, the call is AddPresetMapping(12, 1, 3), and the panel returns to the state it came
  // from.
  RouteBuilder()->AddPresetMapping(m_presetSource, m_assignSourceLevel, route.GetDestLevelAtSlot(slot));
  m_assignSourceLevel = 0;
  SetState(m_previousState);
}

void CLxLabelRoutePanel::OnLevelAssignClear(LxPanelButton&) {
  SetState(m_previousState);
  m_assignSourceLevel = 0;
  // Drops all mappings made so far, not just the one in progress.
  RouteBuilder()->ClearPresetMappings();
}

// Descriptor pages ----------------------------------------------------------------------------

bool CLxLabelRoutePanel::InDescriptorPage() const {
  const std::int32_t state = State();
  return state == m_states.xySourceDescriptor || state == m_states.xyDestinationDescriptor ||
         state == m_states.mdSourceDescriptor || state == m_states.mdDestinationDescriptor;
}

bool CLxLabelRoutePanel::DescriptorNamesSource() const {
  return State() == m_states.xySourceDescriptor || State() == m_states.mdSourceDescriptor;
}

bool CLxLabelRoutePanel::DescriptorServesMD() const {
  return State() == m_states.mdSourceDescriptor || State() == m_states.mdDestinationDescriptor;
}

void CLxLabelRoutePanel::OnDescriptorSuffix(LxPanelButton& button) {
  // In the descriptor states parameter 2 is the suffix to add, while OnCategory reads the same
  // parameter as a page number. A negative value means that the button has no suffix.
  if (button.params[2] < 0) return;
  m_descriptor.AppendSuffix(button.params[2]);
  ShowDescriptor(m_descriptor.Name());
  ResolveDescriptor();
}

void CLxLabelRoutePanel::OnDescriptorClear(LxPanelButton&) {
  if (!m_descriptor.RemoveLastSuffix()) return;
  ShowDescriptor(m_descriptor.Name());
  // The shortened name is looked up again, so removing a suffix can change or clear the preset in
  // the same way as adding one.
  ResolveDescriptor();
}

void CLxLabelRoutePanel::OnDescriptorBack(LxPanelButton&) {
  BackPage();
  SetState(m_previousState);
  m_descriptor.Clear();
  ClearDisplayMessage();
}

void CLxLabelRoutePanel::OnDescriptorTake(LxPanelButton& button) {
  // If nothing could be taken, the descriptor stays as typed and can be corrected.
  if (!(DescriptorServesMD() ? RunMDTake() : RunXYTake())) return;
  // Clear also drops the category, so it is saved and chosen again. The operator can then enter
  // the next device of that category without leaving the page.
  const std::int32_t category = m_descriptor.Category();
  m_descriptor.Clear();
  m_descriptor.Choose(category);
  ShowDescriptor(m_descriptor.Name());
  if (Options().jumpBackAfterTake) OnDescriptorBack(button);
}

void CLxLabelRoutePanel::OnDescriptorClearPreset(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  builder->ClearPresetMappings();
  if (DescriptorServesMD()) {
    builder->MDRoute().ClearTakeLatch();
    builder->MDRoute().ClearAllPresets();
    builder->MDRoute().DeselectAllMDDests();
  } else {
    builder->XYRoute().ClearTakeLatch();
    // Unlike OnXYClearPreset, this leaves hold, save-preset and the state alone, so the descriptor
    // page stays open.
    builder->XYRoute().ClearAllPresets();
  }
  const std::int32_t category = m_descriptor.Category();
  m_descriptor.Clear();
  m_descriptor.Choose(category);
  ShowDescriptor(m_descriptor.Name());
}

void CLxLabelRoutePanel::OnDescriptorHold(LxPanelButton& button) {
  if (DescriptorServesMD()) {
    OnMDHold(button);
  } else {
    OnXYHold(button);
  }
}

// A source descriptor that names no device of the category leaves no preset (CLEAR back to
// nothing clears it); a destination descriptor that names none changes nothing.
void CLxLabelRoutePanel::ResolveDescriptor() {
  std::int32_t index = -1;
  // Until the category can be found there is nothing to look up, and the route stays untouched.
  if (!m_descriptor.CategoryIndex(&index)) return;
  std::int32_t device = 0;
  const bool found = m_descriptor.FindDevice(&device) && device > 0;
  const bool md = DescriptorServesMD();
  if (DescriptorNamesSource()) {
    if (md) {
      SetMDPreset(found ? device : -1);
    } else {
      PresetXY(found ? device : -1);
      m_presetSource = found ? device : 0;
    }
    if (found) ShowOnPresetMonitor(device);
    return;
  }
  if (!found) {
    // An unmatched XY destination leaves the route's destination alone but turns the level page
    // back to the first slot.
    if (!md) m_xyOffset = 0;
    return;
  }
  if (md) {
    ProgramMDSlot(device);
    EndMDSelection();
    if (Options().jumpBackAfterDestination) {
      // OnDescriptorBack ignores its argument, so an empty button is enough where no real one is
      // at hand.
      LxPanelButton none;
      OnDescriptorBack(none);
    }
  } else {
    SetXYDestinationFromMD(device);
  }
}

// Categories and device lists -----------------------------------------------------------------

bool CLxLabelRoutePanel::InDeviceList() const {
  const std::int32_t state = State();
  return state == m_states.xySourceList || state == m_states.xyDestinationList || state == m_states.mdSourceList ||
         state == m_states.mdDestinationList;
}

// A category with a source category (p1) shows its sources, else one with a destination
// category (p2) its destinations; a category button with a page of suffix keys (p3) is none of
// these. MD destinations are listed only where MD slots may be programmed from the panel.
void CLxLabelRoutePanel::OnCategory(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  const std::int32_t suffixPage = button.params[2];
  if (source < 1 && destination < 1) return;
  const bool md = State() == m_states.md;
  if (source < 1 && md && !Options().mdUserDefinable) return;
  if (suffixPage >= 1) {
    // The page is checked before any state changes. Otherwise the panel could enter a descriptor
    // state without the keys to type a suffix or go back.
    if (!HasPage(suffixPage)) return;
    m_previousState = State();
    m_descriptor.Choose(source >= 1 ? source : destination);
    if (source >= 1) {
      SetState(md ? m_states.mdSourceDescriptor : m_states.xySourceDescriptor);
    } else {
      SetState(md ? m_states.mdDestinationDescriptor : m_states.xyDestinationDescriptor);
    }
    NavigateToPage(suffixPage);
    ShowDescriptor(m_descriptor.Name());
    return;
  }
  // LeaveDeviceList and the back key return to this state, so it is stored before the list state
  // replaces it.
  m_previousState = State();
  m_categoryColour = button.params[3];
  if (source >= 1) {
    m_sourceCategory = source;
    SetState(md ? m_states.mdSourceList : m_states.xySourceList);
  } else {
    m_destinationCategory = destination;
    SetState(md ? m_states.mdDestinationList : m_states.xyDestinationList);
  }
  if (!md) m_xyListPage = 0;
  if (md && source < 1) m_mdListPage = 0;
  MakeEveryButtonAKey();
}

std::vector<std::int32_t> CLxLabelRoutePanel::ListDevices() const {
  const bool source = State() == m_states.xySourceList || State() == m_states.mdSourceList;
  const std::int32_t category = source ? m_sourceCategory : m_destinationCategory;
  std::vector<std::int32_t> devices;
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  std::int32_t count = 0;
  // A missing database, an unknown category or a failed count gives an empty list, which makes the
  // device keys do nothing. The null check has to come first, since the later conditions call
  // through the pointer.
  if (!db || FAILED(db->GetIndexForCategory(category, &index)) || index < 0 ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, source ? 1 : 2, &count))) {
    return devices;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t device = 0;
    // A device that cannot be read is left out and those after it move up, so positions in the
    // result have no gaps.
    if (SUCCEEDED(db->GetDeviceByIndex(index, i, source ? 1 : 2, &device))) devices.push_back(device);
  }
  return devices;
}

std::vector<std::int32_t> CLxLabelRoutePanel::ListSlots() const {
  const bool source = State() == m_states.xySourceList || State() == m_states.mdSourceList;
  std::vector<std::int32_t> slots;
  // Device keys are the buttons below the forward key, without the back key and, in source lists,
  // without the take key. With forward 15, back 7 and take 14, a source list has 13 slots and a
  // destination list 14, since there button 14 is an ordinary slot.
  for (std::int32_t b = 0; b < m_listLayout.forwardKey; ++b) {
    if (b != m_listLayout.backKey && !(source && b == m_listLayout.takeKey)) slots.push_back(b);
  }
  return slots;
}

bool CLxLabelRoutePanel::InCategory(std::int32_t category, std::int32_t type, std::int32_t device) const {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  std::int32_t count = 0;
  // The type is 1 for sources and 2 for destinations, as in ListDevices. An invalid category or
  // device, or any failed lookup, counts as not belonging.
  if (category < 1 || device <= 0 || !db || FAILED(db->GetIndexForCategory(category, &index)) || index < 0 ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, type, &count))) {
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t found = 0;
    if (SUCCEEDED(db->GetDeviceByIndex(index, i, type, &found)) && found == device) return true;
  }
  return false;
}

void CLxLabelRoutePanel::LeaveDeviceList() {
  SetState(m_previousState);
  JumpHome();
}

void CLxLabelRoutePanel::OnDeviceListKey(LxPanelButton& button) {
  const std::int32_t key = button.index;
  const std::int32_t state = State();
  const bool md = state == m_states.mdSourceList || state == m_states.mdDestinationList;
  const bool source = state == m_states.xySourceList || state == m_states.mdSourceList;
  // A reference, so that the back and forward keys change the stored page of the current mode.
  std::int32_t& page = md ? m_mdListPage : m_xyListPage;
  if (key == m_listLayout.backKey) {
    if (page > 0) {
      --page;
    } else {
      SetState(m_previousState);
      // The back key leaves the list for the page the panel was already on, whereas
      // LeaveDeviceList jumps home.
      GoToPage(CurrentPage());
    }
    return;
  }
  if (key == m_listLayout.forwardKey) {
    ++page;
    return;
  }
  if (source && key == m_listLayout.takeKey) {
    if (!(md ? RunMDTake() : RunXYTake())) return;
    ClearDisplayMessage();
    if (Options().jumpBackAfterTake) LeaveDeviceList();
    return;
  }
  const std::vector<std::int32_t> slots = ListSlots();
  const auto slot = std::find(slots.begin(), slots.end(), key);
  const std::vector<std::int32_t> devices = ListDevices();
  // The device is found by page and by position among the slots, not by button number. With 13
  // slots, position 2 on page 2 gives 2 * 13 + 2 = 28.
  const std::size_t at = static_cast<std::size_t>(page) * slots.size() + static_cast<std::size_t>(slot - slots.begin());
  // A button that is not a slot, or a slot past the last device, does nothing. The list may be
  // read only after this check.
  if (slot == slots.end() || at >= devices.size()) return;
  const std::int32_t device = devices[at];
  CRouteBuilder* builder = RouteBuilder();
  if (source) {
    if (md) {
      SetMDPreset(device);
    } else {
      PresetXY(device);
      m_presetSource = device;
    }
    ShowOnPresetMonitor(device);
    if (Options().jumpBackAfterSource) LeaveDeviceList();
  } else if (md) {
    ProgramMDSlot(device);
    EndMDSelection();
    if (Options().jumpBackAfterDestination) LeaveDeviceList();
  } else {
    builder->SetSingleXYDestinationID(device, m_xyHold);
    MutableOptions().lastDestination = device;
    if (Options().jumpBackAfterDestination) LeaveDeviceList();
  }
}

// Salvos ---------------------------------------------------------------------------------------

void CLxLabelRoutePanel::RegisterSalvoButtons() {
  for (std::int32_t index = 0; index < Traits().buttonCount; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    // The salvo is registered under its button index, which SelectSalvoByIndex is given later.
    // After a page change the same index may stand for another salvo, which is why the navigation
    // handlers run this again.
    if (button && button->function == ConfigTag("BSVO")) RouteBuilder()->AddSystemSalvo(button->params[0], index);
  }
}

void CLxLabelRoutePanel::OnSalvo(LxPanelButton& button) {
  // The return state has a variable of its own because locking the panel during an armed salvo
  // overwrites m_previousState.
  m_salvoReturnState = State();
  SetState(m_states.salvoArmed);
  RouteBuilder()->SelectSalvoByIndex(button.index);
  m_salvoButton = button.index;
}

void CLxLabelRoutePanel::OnSalvoSelect(LxPanelButton& button) {
  // A second press on the armed button cancels, and any other salvo button moves the selection.
  // With button 5 armed, pressing 9 selects 9, and pressing 9 again leaves the salvo state.
  if (button.index == m_salvoButton) {
    ExitSalvoState();
    return;
  }
  m_salvoButton = button.index;
  RouteBuilder()->SelectSalvoByIndex(button.index);
  Redraw();
}

void CLxLabelRoutePanel::OnSalvoTake(LxPanelButton&) {
  // The salvo must be executed before ExitSalvoState, which deselects it.
  RouteBuilder()->ExecuteSalvo(0);
  ExitSalvoState();
}

void CLxLabelRoutePanel::ExitSalvoState() {
  RouteBuilder()->DeselectAllSalvos();
  SetState(m_salvoReturnState);
  m_previousState = m_states.salvoArmed;
  // No button has the index -1, so nothing counts as armed until OnSalvo stores an index again.
  m_salvoButton = -1;
  Redraw();
}

}  // namespace lx::panel
