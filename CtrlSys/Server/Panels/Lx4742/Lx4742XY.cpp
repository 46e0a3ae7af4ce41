// XY mode: one destination and its levels, the level pages and level assign, and the XY source
// and destination categories, lists and name entries.
#include "Lx4742.h"

namespace lx::panel {

namespace {

// Paging moves the first level shown from 0 to 3 to 6.
constexpr std::int32_t kLevelDisplayStep = 3;

}  // namespace

void CLx4742::ClearShortErrorWhenInUse() { RouteBuilder()->ClearInUseRefusal(); }

// Takes what is preset. With no takeable level it only clears a standing in-use refusal.
void CLx4742::XYTake() {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  if (xy.CountTakeableLevels() <= 0) {
    ClearShortErrorWhenInUse();
    return;
  }
  // The preset device is read before the take runs, since the take may change the presets.
  ShowOnStatusMonitor(xy.GetPresetDeviceAtSlot(xy.GetFirstSelectedSlot()));
  builder->ExecuteXYTake(m_takeFlags);
  // Without hold, a breakaway lasts for one take: afterwards all levels are selected again.
  if (!m_xyHold) xy.SelectAllLevels();
  // A take refused for a level in use asks to be retried: its options stay for the retry.
  if (builder->GetShortErrorType() != kInUseSemiautomatic) ResetTakeOptions();
}

void CLx4742::SetXYDestination(std::int32_t device) {
  RouteBuilder()->SetSingleXYDestinationID(device, m_xyHold);
  // A destination with fewer slots than the current offset would show no levels: at offset 20 and
  // 12 slots, the paging starts again at 0.
  if (RouteBuilder()->XYRoute().GetSlotCount() < m_levelSlotOffset) m_levelSlotOffset = 0;
  MutableSettings().lastXYDestination = device;
  SaveLocalConfig();
}

void CLx4742::PresetXYSource(std::int32_t device, bool monitor) {
  // A negative device releases the preset. The remembered source becomes 0 as well, so level
  // assign does not go on using the released one.
  if (device < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, m_contractLevels);
    m_lastSourceDevice = 0;
    return;
  }
  RouteBuilder()->SetXYPresetDevice(device, m_contractLevels);
  if (monitor) ShowOnPresetMonitor(device);
  m_lastSourceDevice = device;
}

void CLx4742::OnXYDestination(LxPanelButton& button) {
  RouteBuilder()->SetSingleXYDestinationID(button.params[0], m_xyHold);
  MutableSettings().lastXYDestination = button.params[0];
  if (m_jumpBackAfterDstSel) BackToPageOne();
}

void CLx4742::OnXYSource(LxPanelButton& button) {
  PresetXYSource(button.params[0], true);
  // The button's parameter is read before BackToPageOne(), which rewrites the button array.
  if (button.params[0] >= 0 && m_jumpBackAfterSrcSel) BackToPageOne();
}

void CLx4742::OnXYSourceDest(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  // Both devices must be given; otherwise the press does nothing, not even the jump to page one.
  if (source <= 0 || destination <= 0) return;
  CRouteBuilder* builder = RouteBuilder();
  // Passes false for the hold whatever m_xyHold says: the button names a complete route.
  builder->SetSingleXYDestinationID(destination, false);
  builder->SetXYPresetDevice(source, m_contractLevels);
  if (builder->XYRoute().CountTakeableLevels() > 0) {
    ShowOnStatusMonitor(source);
    m_lastSourceDevice = source;
    // Without the immediate take the press only presets, and a separate TAKE completes it.
    if (m_srcDstImmediateTake) {
      builder->ExecuteXYTake(m_takeFlags);
      if (!m_xyHold) builder->XYRoute().SelectAllLevels();
      if (builder->GetShortErrorType() != kInUseSemiautomatic) ResetTakeOptions();
    }
  } else {
    ClearShortErrorWhenInUse();
  }
  if (m_jumpBackAfterSrcSel) BackToPageOne();
}

void CLx4742::OnXYQuickSource(LxPanelButton& button) {
  // No preset monitor here, because the take that follows puts the source on the status monitor. A
  // negative source releases the preset and takes nothing.
  PresetXYSource(button.params[0], false);
  if (button.params[0] >= 0) OnXYTake(button);
}

void CLx4742::OnXYTake(LxPanelButton&) {
  // Asked before the take, which may leave nothing takeable. A press that took nothing keeps the
  // typed names, state and page.
  const bool wasTakeable = RouteBuilder()->XYRoute().CountTakeableLevels() > 0;
  XYTake();
  if (!wasTakeable) return;
  ClearBothNames();
  const std::int32_t base = Base();
  // A take from the destination side stays there, in kXYSelection2; from all other states it ends
  // in kXYSelection.
  EnterState(base == kXYSelection2 || base == kXYDestList ? kXYSelection2 : kXYSelection);
  if (m_currentPage != 1 && m_jumpBackAfterTake) BackToPageOne();
}

void CLx4742::OnXYDestLock(LxPanelButton&) { RouteBuilder()->TryXYDestLock(); }
void CLx4742::OnXYDestProtect(LxPanelButton&) { RouteBuilder()->TryXYDestProtect(); }
void CLx4742::OnXYPresetRelease(LxPanelButton&) { RouteBuilder()->TryXYPresetRelease(); }
void CLx4742::OnXYFreeSource(LxPanelButton&) { RouteBuilder()->LoadXYFreeSource(false); }

void CLx4742::OnXYPreviousSource(LxPanelButton&) {
  bool status = false;
  CRouteBuilder& builder = *RouteBuilder();
  // Levels contracted for the last preset have their preset devices' previous sources preset too.
  const bool contractedPreset = builder.XYRoute().LastPresetContracted();
  // The contracted flag is read before this call because loading the previous source presets too,
  // and may change it.
  builder.LoadXYPreviousSource(&status, false);
  if (m_contractLevels && contractedPreset) builder.LoadXYPreviousSource(&status, false, true);
}

void CLx4742::OnXYHold(LxPanelButton&) {
  m_xyHold = !m_xyHold;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  if (m_xyHold) {
    xy.EnableManualLevelSelect();
  } else {
    xy.DisableManualLevelSelect();
  }
}

void CLx4742::OnXYSavePreset(LxPanelButton&) {
  m_savePreset = !m_savePreset;
  // The level values are held only when saving is switched on, and before the builder starts
  // holding presets.
  if (m_savePreset) RouteBuilder()->XYRoute().HoldLevelValues();
  RouteBuilder()->SetPresetHold(m_savePreset);
}

// The full clear: ends saved preset and manual level selection, keeping m_savePreset and m_xyHold
// in step with the builder and the route, then drops mappings and presets and selects all levels.
void CLx4742::OnXYClearPreset(LxPanelButton&) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  RouteBuilder()->SetPresetHold(false);
  m_savePreset = false;
  xy.DisableManualLevelSelect();
  m_xyHold = false;
  xy.ClearTakeLatch();
  RouteBuilder()->ClearPresetMappings();
  xy.ClearAllPresets();
  xy.SelectAllLevels();
  m_sourceName.Choose(0);
}

void CLx4742::OnXYSelect(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // Buttons number the levels of the current level page: at offset 34, a button with parameter 2
  // means slot 36.
  const std::int32_t slot = m_levelSlotOffset + button.params[0];
  xy.ClearTakeLatchAtSlot(slot);
  // Outside a breakaway the first press narrows the selection to this one level. Within a
  // breakaway each press toggles its own level and leaves the others.
  if (!xy.IsBreakaway()) {
    xy.DeselectAllLevels();
    xy.SelectLevelAtSlotClearPreset(slot);
  } else if (xy.IsLevelSelectedAtSlot(slot)) {
    xy.DeselectLevelAtSlot(slot);
  } else {
    xy.SelectLevelAtSlotClearPreset(slot);
  }
  if (State() == kXYSelection) m_sourceName.Choose(0);
}

void CLx4742::OnXYPageDown(LxPanelButton&) { m_levelSlotOffset += SelectionButtonCount(); }
// Stops at the first slot: from offset 10 a step of 34 gives 0, not -24.
void CLx4742::OnXYPageUp(LxPanelButton&) { m_levelSlotOffset = std::max(0, m_levelSlotOffset - SelectionButtonCount()); }

void CLx4742::OnLevelDisplayPageDown(LxPanelButton&) {
  // The first press only opens the level list in place of the three-level map; paging starts with
  // the next one.
  if (!m_levelListShown) {
    m_levelListShown = true;
    return;
  }
  m_levelDisplayFirst += kLevelDisplayStep;
  m_display->SetFirstEntry(m_levelDisplayFirst);
}

void CLx4742::OnLevelDisplayPageUp(LxPanelButton&) {
  // The way back mirrors paging down: from 6 to 3 to 0, and one more press closes the list if
  // there is a map to return to.
  if (m_levelDisplayFirst != 0 || !m_threeLevelMapInUse) {
    m_levelDisplayFirst = std::max(0, m_levelDisplayFirst - kLevelDisplayStep);
    m_display->SetFirstEntry(m_levelDisplayFirst);
  } else {
    m_levelListShown = false;
  }
}

void CLx4742::OnLevelExpander(LxPanelButton&) {
  m_contractLevels = false;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = xy.GetFirstSelectedSlot();
  // Presets the same device again, this time uncontracted. With no level at the slot only the mode
  // changes.
  if (xy.FindLevelAtSlot(slot)) RouteBuilder()->SetXYPresetDevice(xy.GetPresetDeviceAtSlot(slot), false);
}

void CLx4742::OnLevelsContract(LxPanelButton&) {
  m_contractLevels = true;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = xy.GetFirstSelectedSlot();
  if (!xy.FindLevelAtSlot(slot)) return;
  // Must come before the presets are cleared, as the device is read from one of them.
  RouteBuilder()->SetXYPresetDevice(xy.GetPresetDeviceAtSlot(slot), true);
  xy.ClearSelectedPresets();
}

void CLx4742::OnLevelAssign(LxPanelButton& button) {
  m_assignDestLevel = 0;
  if (CheckLitButton(&button) != kHandled) return;
  const std::int32_t base = Base();
  // A second press while assigning cancels the assignment.
  if (base == kAssignSourceLevel || base == kAssignDestLevel) {
    ReturnToPreviousState();
  } else {
    SaveStateAndEnter(kAssignSourceLevel);
  }
}

// Runs in two presses: the first picks the source level, the second the destination level, and
// only then is the mapping added.
void CLx4742::OnLevelAssignSelect(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_levelSlotOffset + button.params[0];
  if (Base() == kAssignSourceLevel) {
    m_assignSourceLevel = xy.GetMappedLevelAtSlot(slot);
    // A slot without a preset leaves the last source in place, so that one is mapped.
    if (const std::int32_t source = xy.GetPresetDeviceAtSlot(slot); source != 0) m_lastSourceDevice = source;
    // Entered without saving the state, so that ReturnToPreviousState() after the second press
    // leads back to where the assignment began.
    EnterState(kAssignDestLevel);
    return;
  }
  m_assignDestLevel = xy.GetDestLevelAtSlot(slot);
  RouteBuilder()->AddPresetMapping(m_lastSourceDevice, m_assignSourceLevel, m_assignDestLevel);
  ReturnToPreviousState();
}

void CLx4742::OnLevelAssignClear(LxPanelButton&) {
  ReturnToPreviousState();
  m_assignDestLevel = 0;
  RouteBuilder()->ClearPresetMappings();
}

void CLx4742::OnXYCategory(LxPanelButton& button) {
  // A source category wins when the button has both; with neither above 0 the press is ignored. A
  // newly opened list starts on its first page.
  if (button.params[0] > 0) {
    OpenCategory(m_sourceName, button.params[0], button.params[2], button.params[3], kXYSourceList, kXYSourceName);
    m_xyListPage = 0;
  } else if (button.params[1] > 0) {
    OpenCategory(m_destName, button.params[1], button.params[2], button.params[3], kXYDestList, kXYDestName);
    m_xyListPage = 0;
  }
}

void CLx4742::OnXYSourceList(LxPanelButton& button) {
  const ListPick pick = PickFromList(button, true, &m_xyListPage, m_sourceName.Category());
  if (pick.leave) {
    ReturnToPreviousState();
    if (StackingMaster()) SelectPageAndSalvos(1);
  } else if (pick.take) {
    XYTake();
    // Without the jump the list stays open after a take, ready for the next pick.
    if (m_jumpBackAfterTake) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  } else if (pick.device > 0) {
    PresetXYSource(pick.device, true);
    if (m_jumpBackAfterSrcSel) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  }
}

// Works like the source list but without a take: picking a destination switches nothing.
void CLx4742::OnXYDestinationList(LxPanelButton& button) {
  const ListPick pick = PickFromList(button, false, &m_xyListPage, m_destName.Category());
  if (pick.leave) {
    ReturnToPreviousState();
    if (StackingMaster()) SelectPageAndSalvos(1);
  } else if (pick.device > 0) {
    RouteBuilder()->SetSingleXYDestinationID(pick.device, m_xyHold);
    MutableSettings().lastXYDestination = pick.device;
    if (m_jumpBackAfterDstSel) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  }
}

void CLx4742::OnXYSourceNameBackspace(LxPanelButton&) { Backspace(true, &CLx4742::SelectXYSourceByName); }
void CLx4742::OnXYDestNameBackspace(LxPanelButton&) { Backspace(false, &CLx4742::SelectXYDestinationByName); }

void CLx4742::OnXYNameTake(LxPanelButton& button) {
  XYTake();
  // XYTake() does not say whether it took, so the typed names go in either case.
  EmptyTypedNames();
  if (m_jumpBackAfterTake) OnXYNameBack(button);
}

void CLx4742::OnXYNameBack(LxPanelButton&) { NameBack(); }

void CLx4742::NameBack() {
  if (StackingMaster()) {
    // A stacking master does not use the page history here. A standalone panel returns to the page
    // PushPage() stored last, or stays where it is when none is stored.
    SelectPageAndSalvos(1);
  } else if (!m_pageHistory.empty()) {
    const std::int32_t page = m_pageHistory.back();
    m_pageHistory.pop_back();
    SelectPageAndSalvos(page);
  }
  ClearBothNames();
  m_display->ClearMessageText();
  ReturnToPreviousState();
}

// Lighter than OnXYClearPreset(): hold, saved preset and level selection stay as they are.
void CLx4742::OnXYNameClearPreset(LxPanelButton&) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  xy.ClearTakeLatch();
  RouteBuilder()->ClearPresetMappings();
  xy.ClearAllPresets();
  EmptyTypedNames();
}

}  // namespace lx::panel
