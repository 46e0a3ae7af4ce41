// The 4708's button handlers: modes, takes, level selection and mapping, options, pages and the
// lock. Those bound with the lit-button test run only for a lit button.
#include "Lx4708.h"
#include "Lx4708Tags.h"

namespace lx::panel {

namespace {

// Reverse and broadcast are two values of the one option m_takeFlags[0], so a take carries at most
// one of them. The lamp pass compares the flag with the same two numbers.
constexpr std::uint8_t kReverse = 1;
constexpr std::uint8_t kBroadcast = 2;
constexpr std::int32_t kNoDevice = -1;

// True for the two XY source states alone. Callers that use it to choose between kXYSource and
// kXYDest therefore send any other state to kXYDest.
bool IsSourceSideState(std::int32_t state) { return state == kXYSource || state == kXYSourceName; }
bool IsDestSideMDState(std::int32_t state) { return state == kMDDest || state == kMDDestName; }

}  // namespace

// ---- default state and options ----

int CLx4708::OnDefaultState(LxPanelButton*) {
  ResetToDefaultState();
  return kHandled;
}

// One setting gives the start value of both holds. The XY hold is also pushed into the route,
// which keeps its own preset-hold and level-select modes; the MD hold is a panel flag that the
// take handlers read.
void CLx4708::ApplyPresetDefaults() {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  m_xyHold = m_mdHold = Settings().holdPresetDefault;
  m_xyHold ? xy.EnablePresetHold() : xy.DisablePresetHold();
  m_xyHold ? xy.EnableManualLevelSelect() : xy.DisableManualLevelSelect();
}

// The XY destination of the configuration; a negative one means the last one chosen.
void CLx4708::SelectConfiguredXYDestination() {
  // With 7 configured the device is 7. With -1 configured and 12 remembered it is 12. A configured
  // 0, or a negative value with nothing remembered, leaves kNoDevice.
  const std::int32_t configured = Settings().xyDestination;
  std::int32_t device = kNoDevice;
  if (configured >= 1) {
    device = configured;
  } else if (configured < 0 && m_rememberedXYDestination > 0) {
    device = m_rememberedXYDestination;
  }
  CLx470xPanel::RouteBuilder()->SetSingleXYDestinationID(device, false);
}

void CLx4708::ResetToDefaultState() {
  // Without a route builder nothing is reset at all, so the panel keeps its state, names and
  // options as they were.
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  if (!builder) return;
  ResetTakeFlags();
  m_categoryShiftActive = false;
  ClearBothNames();
  builder->MDRoute().DeselectAllMDDests();
  ApplyPresetDefaults();
  // Any display mode other than this tag starts the panel on the XY side, with the configured
  // destination already set when source mode is entered.
  if (Settings().displayMode == ConfigTag("D_MD")) {
    GoToMDStartState();
    m_mdPageOffset = 0;
    m_nameScroll = false;
  } else {
    SetState(kXYSource);
    SelectConfiguredXYDestination();
    EnterXYSourceMode(nullptr);
  }
  Log(llmLxDebug, "Calling RebuildNotifications().");
  // Runs last, once the MD selection, the presets' hold modes and the XY destination have their
  // new values, so that the rebuild sees the final routes.
  builder->RebuildNotifications();
}

int CLx4708::OnAliasNamesToggle(LxPanelButton* button) {
  // A negative parameter means the button names no table, and the press changes nothing.
  if (button->params[0] < 0) return kHandled;
  m_aliasNamesActive = !m_aliasNamesActive;
  // Switching off goes back to m_savedNameSet, not to a table of the button. With tables 3 on the
  // button and 1 saved, presses give 3, 1, 3.
  m_nameTable = m_aliasNamesActive ? static_cast<std::uint32_t>(button->params[0]) : m_savedNameSet;
  return kHandled;
}

int CLx4708::OnBroadcastToggle(LxPanelButton*) {
  // Writing the shared flag replaces a reverse that was on: 1 becomes 2, and a second press makes
  // it 0, not 1 again.
  m_takeFlags[0] = m_takeFlags[0] == kBroadcast ? 0 : kBroadcast;
  return kHandled;
}

int CLx4708::OnReverseToggle(LxPanelButton*) {
  m_takeFlags[0] = m_takeFlags[0] == kReverse ? 0 : kReverse;
  return kHandled;
}

int CLx4708::OnChopToggle(LxPanelButton*) {
  // Chop has a flag of its own, so it combines with either broadcast or reverse.
  m_takeFlags[1] = m_takeFlags[1] ? 0 : 1;
  return kHandled;
}

int CLx4708::OnCategoryShift(LxPanelButton*) {
  if (m_categoryShiftEnabled) m_categoryShiftActive = !m_categoryShiftActive;
  return kHandled;
}

// ---- modes ----

int CLx4708::EnterXYSourceMode(LxPanelButton*) {
  // The button argument is not used, which is why other methods can call this with nullptr to
  // enter the mode. It also goes back to the first page of levels, while EnterXYDestMode leaves
  // the page where it is.
  SetState(kXYSource);
  ClearSourceName();
  m_nameScroll = false;
  m_categoryShiftActive = false;
  m_xyLevelPageOffset = 0;
  m_suffixLengths.clear();
  return kHandled;
}

int CLx4708::EnterXYDestMode(LxPanelButton*) {
  ClearSourceName();
  SetState(kXYDest);
  m_nameScroll = false;
  m_categoryShiftActive = false;
  return kHandled;
}

int CLx4708::EnterMDSourceMode(LxPanelButton*) {
  ClearBothNames();
  SetState(kMDSource);
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::EnterMDDestMode(LxPanelButton*) {
  ClearBothNames();
  SetState(kMDDest);
  // The hold is dropped because LightMDDestLamps lights the category buttons only without it; with
  // the hold on, a new destination could not be picked by category.
  m_mdHold = false;
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::OnXYSrcDstToggle(LxPanelButton*) {
  // Only kXYSource itself leads to the destination side. From a half-built name, source or
  // destination, the first press goes back to plain source mode.
  if (State() == kXYSource) {
    SetState(kXYDest);
  } else {
    SetState(kXYSource);
    m_suffixLengths.clear();
    m_xyLevelPageOffset = 0;
  }
  ClearSourceName();
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::OnMDSrcDstToggle(LxPanelButton*) {
  // As on the XY side, each state but kMDSource leads to kMDSource, the idle and name states
  // included.
  if (State() == kMDSource) {
    SetState(kMDDest);
    m_mdHold = false;
  } else {
    SetState(kMDSource);
  }
  ClearBothNames();
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::OnXYMDModeToggle(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  // Relies on the order of the state values: those up to and including kXYDestName count as XY,
  // and a state added among them would be treated the same way.
  if (State() <= kXYDestName) {
    SetState(MDStartState());
    // The start state may or may not be source mode; if it is, the usual entry work is done as
    // well.
    if (State() == kMDSource) EnterMDSourceMode(nullptr);
    m_typedPageNumber = 0;
    ClearBothNames();
    m_nameScroll = false;
    // The MD side is entered with no latch, preset or selection left over from an earlier visit.
    md.ClearTakeLatch();
    md.ClearAllPresets();
    md.DeselectAllMDDests();
    return kHandled;
  }
  SetState(kXYSource);
  EnterXYSourceMode(nullptr);
  // A single selected MD destination is carried over to the XY side. With none or several there is
  // no one answer, and the XY destination stays as it was. Entering source mode above does not
  // touch the MD selection, so the count still holds here.
  if (md.CountSelectedEntries() == 1) SelectXYDestination(md.GetFirstSelectedEntry()->DestinationDevice());
  return kHandled;
}

// ---- XY levels, presets and takes ----

bool CLx4708::HasXYSecondaryPreset() {
  return CLx470xPanel::RouteBuilder()->XYRoute().CountPresetsSecondary() > 0;
}

void CLx4708::ClearStaleTakeError(std::int32_t takeable) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  // A refused take is remembered by the builder. Once nothing is left to take, the refusal no
  // longer applies and is cleared; with a positive count this does nothing. Both the take handlers
  // and the lamp pass call it with the count they have just read.
  if (takeable <= 0) builder->ClearInUseRefusal();
}

int CLx4708::OnXYSourceButton(LxPanelButton* button) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  const std::int32_t device = button->params[0];
  // A negative parameter removes the source. The remembered m_xyPresetSource goes to 0 with it, so
  // a later level mapping does not pick up the old device.
  if (device < 0) {
    builder->SetXYPresetDevice(kNoDevice, true);
    m_xyPresetSource = 0;
    return kHandled;
  }
  builder->SetXYPresetDevice(device, m_levelContract);
  ShowOnPresetMonitor(device);
  // Remembered for OnLevelMapSelect, which uses it as the mapping's device when the chosen level
  // has no preset.
  m_xyPresetSource = device;
  return kHandled;
}

int CLx4708::OnSelectXYLevel(LxPanelButton* button) {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  const std::int32_t slot = LevelSlotForCell(button->params[0]);
  xy.ClearTakeLatchAtSlot(slot);
  // Outside breakaway the pressed level becomes the only one selected, and pressing it again keeps
  // it selected. In breakaway each press toggles that level and leaves the others alone.
  if (!xy.IsBreakaway()) {
    xy.DeselectAllLevels();
    xy.SelectLevelAtSlotClearPreset(slot);
  } else if (xy.IsLevelSelectedAtSlot(slot)) {
    xy.DeselectLevelAtSlot(slot);
  } else {
    xy.SelectLevelAtSlotClearPreset(slot);
  }
  // A source name being built is dropped, since it was meant for the former level selection. On
  // the destination side the state and name are kept.
  if (IsSourceSideState(State())) {
    ClearSourceName();
    SetState(kXYSource);
  }
  return kHandled;
}

int CLx4708::OnClearXYSource(LxPanelButton*) {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  // Starts at 1 because cell 0 of an XY page is not a level. Only the selected levels on the page
  // shown lose their presets; those on other pages keep theirs.
  for (std::int32_t cell = 1; cell < m_cellCount; ++cell) {
    const std::int32_t slot = LevelSlotForCell(cell);
    if (xy.IsLevelSelectedAtSlot(slot) && xy.GetPresetDeviceAtSlot(slot) != 0) xy.ClearPresetAtSlot(slot);
  }
  ClearBothNames();
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::OnClearXYPresets(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  // Puts the XY side back to taking all levels together: the hold and manual level selection go
  // off, then latch, presets and mappings are cleared, and every level is selected.
  xy.DisablePresetHold();
  xy.DisableManualLevelSelect();
  m_xyHold = false;
  xy.ClearTakeLatch();
  xy.ClearAllPresets();
  builder->ClearPresetMappings();
  xy.SelectAllLevels();
  ClearSourceName();
  SetState(IsSourceSideState(State()) ? kXYSource : kXYDest);
  return kHandled;
}

int CLx4708::OnXYHoldToggle(LxPanelButton*) {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  m_xyHold = !m_xyHold;
  // The hold has two effects: levels can be selected by hand, and TakeXY leaves that selection in
  // place after a take.
  m_xyHold ? xy.EnableManualLevelSelect() : xy.DisableManualLevelSelect();
  return kHandled;
}

int CLx4708::OnXYFreeSource(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->LoadXYFreeSource(false);
  return kHandled;
}

int CLx4708::OnXYPreviousSource(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  bool status = false;
  builder->LoadXYPreviousSource(&status, false);
  // The secondary presets are counted after the first load, so this test sees what that load left.
  // They get a load of their own only while the levels are contracted.
  if (m_levelContract && HasXYSecondaryPreset()) builder->LoadXYPreviousSource(&status, false, m_levelContract);
  return kHandled;
}

int CLx4708::OnXYDestLock(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->TryXYDestLock();
  return kHandled;
}

int CLx4708::OnXYDestProtect(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->TryXYDestProtect();
  return kHandled;
}

void CLx4708::TakeXY() {
  // Callers check first that at least one level is takeable. The method itself does not test this,
  // and it resets names, state and options whatever the take's result, except for the retry case
  // below.
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  m_nameScroll = false;
  if (const CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    ShowOnStatusMonitor(level->Preset().lDevID);
  }
  builder->ExecuteXYTake(m_takeFlags);
  // Without the hold, a level selection lasts for one take only.
  if (!m_xyHold) xy.SelectAllLevels();
  // A take the semi-automatic mode asks to retry keeps its options for the retry.
  if (builder->GetShortErrorType() != kInUseSemiautomatic) ResetTakeFlags();
  ClearBothNames();
  SetState(IsSourceSideState(State()) ? kXYSource : kXYDest);
}

int CLx4708::OnXYTake(LxPanelButton*) {
  const std::int32_t takeable = CLx470xPanel::RouteBuilder()->XYRoute().CountTakeableLevels();
  if (takeable > 0) {
    TakeXY();
  } else {
    ClearStaleTakeError(takeable);
  }
  return kHandled;
}

int CLx4708::OnXYTakeButton(LxPanelButton* button) {
  // Tested before the parameter is read, so a call without a button reports kNoButton.
  if (!button) return kNoButton;
  if (button->params[0] == 0) return OnXYTake(button);
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  // The cell decides whether the take runs, not what it covers: TakeXY is not told the slot and
  // takes the route as a whole. Parameter 0 above skips this test.
  if (xy.CountTakeableLevels() > 0 && xy.IsLevelSelectedAtSlot(LevelSlotForCell(button->params[0]))) TakeXY();
  return kHandled;
}

int CLx4708::OnLevelsExpand(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  // Set before the device is applied again, so the panel flag and the false passed to the builder
  // agree. The device comes from the first selected level's preset.
  m_levelContract = false;
  if (xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    builder->SetXYPresetDevice(xy.GetPresetDeviceAtSlot(xy.GetFirstSelectedSlot()), false);
  }
  return kHandled;
}

int CLx4708::OnLevelsContract(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  m_levelContract = true;
  if (const CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    // Contracting starts from the level's source, where expanding starts from a preset. The
    // selected presets are cleared after the call, so the order of the two matters.
    builder->SetXYPresetDevice(level->Source().lDevID, true);
    xy.ClearSelectedPresets();
  }
  return kHandled;
}

// ---- level mapping ----

int CLx4708::OnLevelAssign(LxPanelButton*) {
  // Mapping takes two presses, source level then destination level. Both pending levels are reset
  // here, whether the press starts a mapping or abandons one halfway.
  m_pendingSourceLevel = m_pendingDestLevel = 0;
  if (State() == kSourceLevel || State() == kDestLevel) {
    SetState(m_returnState);
  } else {
    EnterState(kSourceLevel);
  }
  return kHandled;
}

int CLx4708::OnLevelMapSelect(LxPanelButton* button) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  const std::int32_t slot = LevelSlotForCell(button->params[0]);
  if (State() == kSourceLevel) {
    m_pendingSourceLevel = xy.GetMappedLevelAtSlot(slot);
    // The mapping belongs to the device preset on the chosen level, if there is one. With source
    // 12 pressed last and 30 preset on this level, 30 is mapped; with 0 there, 12 stays.
    if (const std::int32_t preset = xy.GetPresetDeviceAtSlot(slot); preset != 0) m_xyPresetSource = preset;
    // SetState and not EnterState, because m_returnState must still name the state the mapping was
    // started from when the second press restores it.
    SetState(kDestLevel);
    return kHandled;
  }
  // The second press: the slot is now read as a destination level, and the pair is stored with the
  // device settled by the first press.
  m_pendingDestLevel = xy.GetDestLevelAtSlot(slot);
  builder->AddPresetMapping(m_xyPresetSource, m_pendingSourceLevel, m_pendingDestLevel);
  SetState(m_returnState);
  return kHandled;
}

int CLx4708::OnCancelLevelMap(LxPanelButton*) {
  m_pendingSourceLevel = m_pendingDestLevel = 0;
  SetState(m_returnState);
  // Drops all the preset mappings held by the builder, not just the pair being entered.
  CLx470xPanel::RouteBuilder()->ClearPresetMappings();
  return kHandled;
}

// ---- XY pages ----

int CLx4708::OnXYPageDown(LxPanelButton*) {
  // The press that starts the scroll does no more than that; stepping begins with the next press.
  if (State() == kXYSourceName && StartNameScroll(&m_source)) return kHandled;
  if (State() == kXYDestName && StartNameScroll(&m_dest)) return kHandled;
  if (!m_nameScroll) {
    // No upper limit is applied here. LightXYPageButtons leaves the page-down lamp dark once the
    // last slot is on the page.
    m_xyLevelPageOffset += m_cellCount;
  } else if (State() == kXYDestName) {
    StepNameInCategory(&m_dest, 2, true);
    ApplyXYDestName();
  } else if (State() == kXYSourceName) {
    StepSourceNameInCategory(true);
    ApplyXYSourceName();
  }
  return kHandled;
}

int CLx4708::OnXYPageUp(LxPanelButton*) {
  if (!m_nameScroll) {
    // Stops at the first page: with 16 cells, an offset of 16 goes to 0 and 0 stays 0.
    m_xyLevelPageOffset = std::max(m_xyLevelPageOffset - m_cellCount, 0);
  } else if (State() == kXYDestName) {
    StepNameInCategory(&m_dest, 2, false);
    ApplyXYDestName();
  } else if (State() == kXYSourceName) {
    StepSourceNameInCategory(false);
    ApplyXYSourceName();
  }
  return kHandled;
}

// ---- the multi-destination list ----

std::int32_t CLx4708::LitCellSlot() const {
  // The slot counts through the whole list: page offset 16 and cell 3 give 19. With no cell chosen
  // the result is -1, so callers test for a slot of at least 0. The cast is there because
  // Buttons() is not const.
  const std::int32_t cell = const_cast<CLx4708*>(this)->Buttons().GetSelectedSelectionButton();
  return cell < 0 ? -1 : m_mdPageOffset + cell;
}

int CLx4708::OnSelectMDCell(LxPanelButton* button) {
  // Refuses a missing button and cells outside the page, which would otherwise reach slots of a
  // neighbouring page.
  if (!button || button->params[0] < 0 || button->params[0] >= m_cellCount) return kHandled;
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  const std::int32_t slot = m_mdPageOffset + button->params[0];
  // Three cases: a selectable entry is toggled, an entry that is not selectable is left alone, and
  // an empty slot gets a new entry with device 0, but only on the destination side.
  if (CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot); entry && md.IsSlotSelectable(slot)) {
    if (entry->IsSelected()) {
      md.DeselectEntryAtSlot(slot);
    } else {
      md.SelectEntryAtSlot(slot);
    }
    // With this option the latch and presets go on each toggle, on deselecting as well as on
    // selecting.
    if (m_clearPresetOnSelect) {
      entry->ClearTakeLatch();
      entry->ClearAllPresets();
    }
  } else if (!entry && IsDestSideMDState(State())) {
    md.RemoveEntryAtSlot(slot);
    md.AddEntry(0, slot, true, true, true);
  }
  if (IsDestSideMDState(State())) {
    ClearDestName();
    SetState(kMDDest);
  } else {
    ClearSourceName();
    SetState(kMDSource);
  }
  m_nameScroll = false;
  // The lamps must be recomputed before the next test, which reads them; otherwise it would see
  // the selection from before this press. If no cell is lit any more, the panel goes back to its
  // start state.
  UpdateLamps();
  if (!Buttons().AnySelectionButtonLit()) GoToMDStartState();
  return kHandled;
}

int CLx4708::OnClearMDSource(LxPanelButton*) {
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  for (std::int32_t cell = 0; cell < m_cellCount; ++cell) {
    CMultiDstRouteEntry* entry = md.FindEntryAtSlot(m_mdPageOffset + cell);
    // Only selected entries on the page shown are cleared.
    if (entry && entry->IsSelected()) entry->ClearAllPresets();
  }
  ClearBothNames();
  m_nameScroll = false;
  return kHandled;
}

int CLx4708::OnClearMDDest(LxPanelButton*) {
  const std::int32_t slot = LitCellSlot();
  if (slot >= 0) CLx470xPanel::RouteBuilder()->RemoveMDEntryAtIndex(slot);
  return kHandled;
}

int CLx4708::OnClearMDPresets(LxPanelButton*) {
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  md.DeselectAllMDDests();
  GoToMDStartState();
  return kHandled;
}

int CLx4708::OnMDSourceButton(LxPanelButton* button) {
  // All negative parameters become the one value for no device.
  SetMDPresetSource(button->params[0] < 0 ? kNoDevice : button->params[0]);
  return kHandled;
}

void CLx4708::SetMDPresetSource(std::int32_t device) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  // The preset goes in first, as the tally, the lock and protect state and the notifications that
  // follow are worked out from it.
  builder->MDRoute().SetPresetDevice(device);
  builder->UpdateMDTally();
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
  if (device > 0) ShowOnPresetMonitor(device);
}

int CLx4708::OnMDDestLock(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->TryMDDestLock();
  return kHandled;
}

int CLx4708::OnMDDestProtect(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->TryMDDestProtect();
  return kHandled;
}

int CLx4708::OnMDFreeSource(LxPanelButton*) {
  CLx470xPanel::RouteBuilder()->LoadMDFreeSource();
  return kHandled;
}

int CLx4708::OnMDPreviousSource(LxPanelButton*) {
  bool status = false;
  CLx470xPanel::RouteBuilder()->LoadMDPreviousSource(&status);
  return kHandled;
}

int CLx4708::OnMDHoldToggle(LxPanelButton*) {
  m_mdHold = !m_mdHold;
  return kHandled;
}

int CLx4708::OnMDGangTake(LxPanelButton*) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  // This counts over the whole list, while the loop below covers the current page only, so entries
  // selected on other pages are not taken.
  const std::int32_t takeable = md.CountTakeableLevels();
  if (takeable <= 0) {
    ClearStaleTakeError(takeable);
    return kHandled;
  }
  for (std::int32_t cell = 0; cell < m_cellCount; ++cell) {
    const std::int32_t slot = m_mdPageOffset + cell;
    CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot);
    if (!entry) continue;
    ShowOnStatusMonitor(entry->GetPresetDevice());
    if (!md.IsSlotSelectable(slot) || !entry->CanTake()) continue;
    builder->ExecuteMDTake(slot, m_takeFlags);
    // With the hold on, the same destinations stay selected for the next take.
    if (!m_mdHold) md.DeselectEntryAtSlot(slot);
  }
  // Reset after the loop, so that each take on the page gets the same options.
  m_takeFlags.fill(0);
  ClearBothNames();
  if (IsDestSideMDState(State())) {
    SetState(kMDDest);
  } else {
    GoToMDStartState();
  }
  return kHandled;
}

int CLx4708::OnMDTake(LxPanelButton* button) {
  if (!button) return kNoButton;
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  const std::int32_t takeable = md.CountTakeableLevels();
  const std::int32_t slot = m_mdPageOffset + button->params[0];
  CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot);
  // A press on an empty slot ends here too, even when other entries could be taken; the refusal is
  // cleared only if the count is not positive.
  if (takeable <= 0 || !entry) {
    ClearStaleTakeError(takeable);
    return kHandled;
  }
  ShowOnStatusMonitor(entry->GetPresetDevice());
  if (!md.IsSlotSelectable(slot)) return kHandled;
  m_nameScroll = false;
  builder->ExecuteMDTake(slot, m_takeFlags);
  m_takeFlags.fill(0);
  if (!m_mdHold) md.DeselectEntryAtSlot(slot);
  ClearBothNames();
  if (IsDestSideMDState(State())) {
    SetState(kMDDest);
    return kHandled;
  }
  SetState(kMDSource);
  // Without the hold the entry has just been deselected. If it was the last one lit on the page,
  // the panel leaves source mode; the lamps are refreshed first because the test reads them.
  if (!m_mdHold) {
    UpdateLamps();
    if (!Buttons().AnySelectionButtonLit()) {
      m_typedPageNumber = 0;
      GoToMDStartState();
    }
  }
  return kHandled;
}

// ---- MD pages ----

int CLx4708::OnMDPageDown(LxPanelButton*) {
  if (State() == kMDSourceName && StartNameScroll(&m_source)) return kHandled;
  if (State() == kMDDestName && StartNameScroll(&m_dest)) return kHandled;
  if (!m_nameScroll) {
    // As with the XY levels, the end of the list is guarded by the lamp: LightMDPageButtons lights
    // page-down only while a further slot exists.
    m_mdPageOffset += m_cellCount;
  } else if (State() == kMDDestName) {
    StepNameInCategory(&m_dest, 2, true);
    ApplyMDDestName();
  } else if (State() == kMDSourceName) {
    StepSourceNameInCategory(true);
    ApplyMDSourceName();
  }
  return kHandled;
}

int CLx4708::OnMDPageUp(LxPanelButton*) {
  if (!m_nameScroll) {
    m_mdPageOffset = std::max(m_mdPageOffset - m_cellCount, 0);
  } else if (State() == kMDDestName) {
    StepNameInCategory(&m_dest, 2, false);
    ApplyMDDestName();
  } else if (State() == kMDSourceName) {
    StepSourceNameInCategory(false);
    ApplyMDSourceName();
  }
  return kHandled;
}

int CLx4708::OnClearPageNumber(LxPanelButton*) {
  // Forgets the digits only; the page on display does not change.
  m_typedPageNumber = 0;
  return kHandled;
}

int CLx4708::OnPageNumberDigit(LxPanelButton* button) {
  const std::int32_t key = button->params[3];
  if (key <= 0) return kHandled;
  // Digits are appended from the right, and key 10 stands for 0. Keys 1 and 2 give page 12, which
  // with 16 cells starts at slot 176, as pages count from 1.
  m_typedPageNumber = m_typedPageNumber * 10 + (key == 10 ? 0 : key);
  m_mdPageOffset = (m_typedPageNumber - 1) * m_cellCount;
  // A lone 0 gives a negative offset, and too high a page lies past the limit. Both go back to the
  // first page and start the number afresh, which also keeps it from growing without bound.
  if (m_mdPageOffset < 0 || m_mdPageOffset >= CLx470xPanel::RouteBuilder()->MDRoute().MultiDestLimit()) {
    m_mdPageOffset = 0;
    m_typedPageNumber = 0;
  }
  return kHandled;
}

int CLx4708::OnMDListPageDown(LxPanelButton*) {
  // Paging by key makes the typed number out of date, so the next digit starts a new one. These
  // list pages wrap, unlike OnMDPageDown and OnMDPageUp.
  m_typedPageNumber = 0;
  m_mdPageOffset += m_cellCount;
  if (m_mdPageOffset >= CLx470xPanel::RouteBuilder()->MDRoute().MultiDestLimit()) m_mdPageOffset = 0;
  return kHandled;
}

int CLx4708::OnMDListPageUp(LxPanelButton*) {
  m_typedPageNumber = 0;
  m_mdPageOffset -= m_cellCount;
  // Wraps from the first page to the last: with a limit of 64 and 16 cells, offset 0 goes to 48.
  if (m_mdPageOffset < 0) m_mdPageOffset = CLx470xPanel::RouteBuilder()->MDRoute().MultiDestLimit() - m_cellCount;
  return kHandled;
}

// ---- screens of their own ----

int CLx4708::OnPanelLock(LxPanelButton* button) {
  // The same button locks and unlocks; unlocking returns to the state the panel was locked in.
  if (State() == kLocked) {
    SetState(m_returnState);
    return kHandled;
  }
  CLx4708Cells& cells = m_screens->cells;
  cells.Clear();
  cells.SetCellText(button->index, 0, "UNLOCK");
  cells.SetCellText(button->index, 2, "PANEL");
  // With only the lock button lit, it is the only one that passes the lit-button test. UpdateLamps
  // has no case for the locked state, so these lamps stand until the panel is unlocked.
  Buttons().ClearAllLamps();
  Buttons().SetLampsByFunction(lx4708::kPanelLockTag, lx4708::kLockLamp);
  EnterState(kLocked);
  return kHandled;
}

int CLx4708::OnMenuButton(LxPanelButton*) {
  m_screens->menu.Open();
  return kHandled;
}

int CLx4708::OnLoadPreset(LxPanelButton*) {
  m_screens->textEntry.BeginLoad();
  return kHandled;
}

int CLx4708::OnSavePreset(LxPanelButton*) {
  m_screens->textEntry.BeginSave();
  return kHandled;
}

int CLx4708::OnSalvoButton(LxPanelButton*) {
  m_screens->salvoList.Open();
  return kHandled;
}

}  // namespace lx::panel
