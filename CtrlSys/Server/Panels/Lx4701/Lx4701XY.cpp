// The XY states (one destination and its levels), level mapping, and the handlers every
// routing state shares: take options, default state, mode switch, info page and panel lock.
#include "Lx4701.h"

namespace lx::panel {

namespace {

// These handlers edit the route builder's XY route and the panel's own flags, then return kRedraw
// so that the caller draws the result. A source is first preset on the selected levels, and XYTake
// sends it with m_takeFlags. Levels are addressed by slot, which is the page offset m_xyOffset
// plus the button's row. Level mapping, the info page and the panel lock each leave the current
// state through the one field m_savedState, so a state entered from another of them replaces the
// earlier way back.
constexpr std::uint8_t kBroadcast = 2;
constexpr std::uint8_t kReverse = 1;

}  // namespace

// The first selected slot speaks for the whole selection. The result can be null, and callers test
// for it.
CSingleLevelRoute* CLx4701::CurrentXYLevel() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  return route.FindLevelAtSlot(route.GetFirstSelectedSlot());
}

// Reads the source routed to the level, not the preset waiting for a take.
std::int32_t CLx4701::CurrentLevelSource() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  return route.GetSourceDevice(route.GetDestLevelAtSlot(route.GetFirstSelectedSlot()));
}

// A negative device is a button that clears the preset; it also resets the remembered source and
// leaves the preset monitor alone.
CLx4701::After CLx4701::XYPresetSource(LxPanelButton& button) {
  const std::int32_t device = button.params[0];
  if (device < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, m_presetLevelMode != 0);
    m_lastPresetSource = 0;
    return After::kRedraw;
  }
  RouteBuilder()->SetXYPresetDevice(device, m_presetLevelMode != 0);
  m_lastPresetSource = device;
  ShowOnPresetMonitor(device);
  return After::kRedraw;
}

CLx4701::After CLx4701::XYDestination(LxPanelButton& button) {
  // A button without a device, parameter 0, changes nothing, and the last destination is kept in
  // the settings.
  if (button.params[0] > 0) {
    RouteBuilder()->SetSingleXYDestinationID(button.params[0], m_hold);
    MutableSettings().lastXYDestination = button.params[0];
  }
  return After::kRedraw;
}

// Preset and take in one press. A negative device clears the preset and returns before the take.
CLx4701::After CLx4701::XYQuickSource(LxPanelButton& button) {
  const std::int32_t device = button.params[0];
  if (device < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, false);
    return After::kRedraw;
  }
  RouteBuilder()->SetXYPresetDevice(device, m_presetLevelMode != 0);
  m_lastPresetSource = device;
  return XYTake(button);
}

CLx4701::After CLx4701::XYFreeSource(LxPanelButton&) {
  RouteBuilder()->LoadXYFreeSource(false);
  return After::kRedraw;
}

CLx4701::After CLx4701::XYPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, false);
  if (m_presetLevelMode == 1 && CurrentXYLevel()) RouteBuilder()->LoadXYPreviousSource(&status, false, true);
  ShowOnPresetMonitor(CurrentLevelSource());
  return After::kRedraw;
}

CLx4701::After CLx4701::XYTake(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  // With nothing to take, the press only clears an in-use refusal, and no redraw is asked for.
  if (builder->XYRoute().CountTakeableLevels() <= 0) {
    builder->ClearInUseRefusal();
    return After::kDone;
  }
  m_scrollMode = false;
  builder->ExecuteXYTake(m_takeFlags);
  ShowOnStatusMonitor(CurrentLevelSource());
  // Without hold, the next preset starts from all levels again; with hold, the operator's
  // selection survives the take.
  if (!m_hold) builder->XYRoute().SelectAllLevels();
  // The options are reset after the take has used them. A semi-automatic in-use refusal keeps
  // them, so a repeated press takes with the same flags.
  if (builder->GetShortErrorType() != kInUseSemiautomatic) ResetTakeOptions();
  ClearBothEntries();
  // Closes a number entry: each entry state falls back to its own side, and any other state ends
  // on the source side.
  SetState(State() == kXYDest || State() == kXYDestEntry ? kXYDest : kXYSource);
  return After::kRedraw;
}

// Copies m_hold to the route. Code that changes the flag must call this or set the route itself,
// as XYClearPresets does, or the two disagree.
void CLx4701::ApplyHold() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (m_hold) {
    route.EnableManualLevelSelect();
  } else {
    route.DisableManualLevelSelect();
  }
}

void CLx4701::ApplySave() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (m_save) {
    // The current values are captured before the hold on them is switched on.
    route.HoldLevelValues();
    route.EnablePresetHold();
  } else {
    route.DisablePresetHold();
  }
}

CLx4701::After CLx4701::XYHoldToggle(LxPanelButton&) {
  m_hold = !m_hold;
  ApplyHold();
  return After::kRedraw;
}

CLx4701::After CLx4701::XYSaveToggle(LxPanelButton&) {
  m_save = !m_save;
  ApplySave();
  return After::kRedraw;
}

CLx4701::After CLx4701::XYClearPresets(LxPanelButton&) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  m_scrollMode = false;
  m_save = false;
  m_hold = false;
  // Both holds are lifted before the presets are cleared and all levels selected again.
  route.DisablePresetHold();
  route.DisableManualLevelSelect();
  route.ClearTakeLatch();
  RouteBuilder()->ClearPresetMappings();
  route.ClearAllPresets();
  route.SelectAllLevels();
  ClearEntry(m_source);
  // Relies on the enum order, with the source states before the destination states.
  SetState(State() <= kXYSourceEntry ? kXYSource : kXYDest);
  return After::kRedraw;
}

// Outside breakaway a press leaves exactly this level selected; in breakaway it toggles the level
// and leaves the others alone. With the offset at 8, row 2 is slot 10.
CLx4701::After CLx4701::XYLevelSelect(LxPanelButton& button) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_xyOffset + button.params[0];
  route.ClearTakeLatchAtSlot(slot);
  if (!route.IsBreakaway()) {
    route.DeselectAllLevels();
    route.SelectLevelAtSlotClearPreset(slot);
  } else if (route.IsLevelSelectedAtSlot(slot)) {
    route.DeselectLevelAtSlot(slot);
  } else {
    route.SelectLevelAtSlotClearPreset(slot);
  }
  if (State() <= kXYSourceEntry) {
    ClearEntry(m_source);
    SetState(kXYSource);
  }
  return After::kRedraw;
}

// In scroll mode during a number entry the page buttons step the scroll instead. Otherwise the
// display's first entry has to move with m_xyOffset, because the level buttons add that offset to
// their row.
CLx4701::After CLx4701::XYPage(int step) {
  if (m_scrollMode && (State() == kXYSourceEntry || State() == kXYDestEntry)) {
    StepScroll(step);
  } else {
    m_xyOffset += step * kPageSize;
    m_display->SetFirstEntry(m_xyOffset);
  }
  return After::kRedraw;
}

CLx4701::After CLx4701::XYPageBack(LxPanelButton&) { return XYPage(-1); }
CLx4701::After CLx4701::XYPageForward(LxPanelButton&) { return XYPage(1); }

CLx4701::After CLx4701::ToXYSource(LxPanelButton&) {
  SetState(kXYSource);
  ClearEntry(m_source);
  m_suffixLengths.clear();
  return After::kRedraw;
}

CLx4701::After CLx4701::ToXYDest(LxPanelButton&) {
  SetState(kXYDest);
  ClearEntry(m_source);
  return After::kRedraw;
}

// From any state but kXYSource this goes to the source side, so during a source entry the first
// press drops the entry and the second changes sides.
CLx4701::After CLx4701::XYSideToggle(LxPanelButton&) {
  if (State() == kXYSource) {
    SetState(kXYDest);
  } else {
    SetState(kXYSource);
    m_suffixLengths.clear();
  }
  ClearEntry(m_source);
  return After::kRedraw;
}

CLx4701::After CLx4701::LevelMapping(LxPanelButton&) {
  m_mapDestLevel = 0;
  // A second press cancels. Testing for both mapping states keeps m_savedState from being
  // overwritten with one of them.
  if (State() == kMapSourceLevel || State() == kMapDestLevel) {
    SetState(m_savedState);
  } else {
    m_savedState = State();
    SetState(kMapSourceLevel);
    m_scrollMode = false;
  }
  return After::kRedraw;
}

// Takes two presses. The first notes the level and preset device of a slot, the second supplies
// the destination level: level 1 and then level 2 maps the device's level 1 to destination level
// 2. The earlier state then returns.
CLx4701::After CLx4701::LevelMappingSelect(LxPanelButton& button) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_xyOffset + button.params[0];
  if (State() == kMapSourceLevel) {
    m_mapSourceLevel = route.GetMappedLevelAtSlot(slot);
    if (m_mapSourceLevel != 0) m_mapSourceDevice = route.GetPresetDeviceAtSlot(slot);
    SetState(kMapDestLevel);
    return After::kRedraw;
  }
  m_mapDestLevel = route.GetDestLevelAtSlot(slot);
  RouteBuilder()->AddPresetMapping(m_mapSourceDevice, m_mapSourceLevel, m_mapDestLevel);
  SetState(m_savedState);
  return After::kRedraw;
}

CLx4701::After CLx4701::LevelMappingClear(LxPanelButton&) {
  SetState(m_savedState);
  m_mapDestLevel = 0;
  RouteBuilder()->ClearPresetMappings();
  return After::kRedraw;
}

// Mode 0 expands the levels and 1 contracts them. If no level is selected, the mode is just stored
// and acts on the next preset, since the source handlers pass it on.
void CLx4701::SetPresetLevelMode(std::int32_t mode) {
  m_presetLevelMode = mode;
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t slot = route.GetFirstSelectedSlot();
  if (!route.FindLevelAtSlot(slot)) return;
  if (mode == 1) route.ClearSelectedPresets();
  const std::int32_t source = route.GetPresetDeviceAtSlot(slot);
  if (source > 0) RouteBuilder()->SetXYPresetDevice(source, mode != 0);
}

CLx4701::After CLx4701::LevelExpander(LxPanelButton&) {
  SetPresetLevelMode(0);
  return After::kRedraw;
}

CLx4701::After CLx4701::LevelsContract(LxPanelButton&) {
  SetPresetLevelMode(1);
  return After::kRedraw;
}

CLx4701::After CLx4701::ChopToggle(LxPanelButton&) {
  m_takeFlags[1] = m_takeFlags[1] ? 0 : 1;
  return After::kRedraw;
}

CLx4701::After CLx4701::BroadcastToggle(LxPanelButton&) {
  // Broadcast and reverse share one flag, so switching one on switches the other off: reverse and
  // then broadcast leaves 2.
  m_takeFlags[0] = m_takeFlags[0] == kBroadcast ? 0 : kBroadcast;
  return After::kRedraw;
}

CLx4701::After CLx4701::ReverseToggle(LxPanelButton&) {
  m_takeFlags[0] = m_takeFlags[0] == kReverse ? 0 : kReverse;
  return After::kRedraw;
}

// The flags are loaded from the settings before ApplyHold and ApplySave copy them to the route.
// Notifications are rebuilt once the display mode and destination are settled. It draws the panel
// itself, which is why DefaultState returns kDone.
void CLx4701::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  ResetTakeOptions();
  m_save = Settings().savePresetDefault;
  m_hold = m_keepSelection = Settings().holdPresetDefault;
  ApplyHold();
  ApplySave();
  if (Settings().displayMode == ConfigTag("D_MD")) {
    m_mdOffset = 0;
    EnterMDList();
  } else {
    SetState(kXYSource);
    ApplyXYDestinationRule();
    ClearEntry(m_source);
    m_suffixLengths.clear();
  }
  ApplyXYDestinationRule();
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder->RebuildNotifications();
  Redraw();
}

CLx4701::After CLx4701::DefaultState(LxPanelButton&) {
  ResetToDefaultState();
  return After::kDone;
}

CLx4701::After CLx4701::ModeSwitch(LxPanelButton& button) {
  // Relies on the XY states coming first in the enum.
  if (State() <= kXYDestEntry) {
    EnterMDList();
    return After::kRedraw;
  }
  ToXYSource(button);
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  // With exactly one list entry selected, its destination carries over to the XY side; with none
  // or several, the XY destination stays.
  if (m_jumpToSelection && list.CountSelectedEntries() == 1) {
    SelectXYDestination(list.GetFirstSelectedEntry()->DestinationDevice());
  }
  return After::kRedraw;
}

// The first press shows the button's name table, the next one the default table again. A negative
// parameter names no table and changes nothing.
CLx4701::After CLx4701::AliasNamesToggle(LxPanelButton& button) {
  if (button.params[0] < 0) return After::kRedraw;
  m_aliasToggled = !m_aliasToggled;
  m_nameTable = m_aliasToggled ? static_cast<std::uint32_t>(button.params[0]) : m_aliasDefault;
  return After::kRedraw;
}

// Unlocking returns to the state in which the panel was locked.
CLx4701::After CLx4701::PanelLockToggle(LxPanelButton&) {
  if (m_panelLocked) {
    m_panelLocked = false;
    SetState(m_savedState);
    return After::kRedraw;
  }
  m_panelLocked = true;
  m_savedState = State();
  SetState(kLocked);
  return After::kRedraw;
}

CLx4701::After CLx4701::OpenInfo(LxPanelButton&) {
  m_savedState = State();
  m_infoOffset = 0;
  m_display->SetFirstEntry(0);
  SetState(kInfo);
  return After::kRedraw;
}

CLx4701::After CLx4701::LeaveInfo(LxPanelButton&) {
  SetState(m_savedState);
  // The salvo page draws itself, so it is redrawn here and no general redraw follows.
  if (State() == kSalvo) {
    RedrawSalvoPage();
    return After::kDone;
  }
  return After::kRedraw;
}

CLx4701::After CLx4701::InfoBack(LxPanelButton&) {
  m_infoOffset -= kPageSize;
  m_display->SetFirstEntry(m_infoOffset);
  return After::kRedraw;
}

// Offset and display move together: one page forward from 0 starts at entry 8.
CLx4701::After CLx4701::InfoForward(LxPanelButton&) {
  m_infoOffset += kPageSize;
  m_display->SetFirstEntry(m_infoOffset);
  return After::kRedraw;
}

}  // namespace lx::panel
