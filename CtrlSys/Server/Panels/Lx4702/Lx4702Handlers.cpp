// The 4702's routing handlers: sources, destinations, levels, lock and protect, shifts, take
// options, alias names, the panel lock and the default state.
#include "Lx4702Panel.h"

namespace lx::panel {

namespace {

// Reverse and broadcast are two values of the single byte m_takeFlags[kTakeOptionByte], so at most
// one of them is in force. The lamp code compares that byte with the plain numbers 1 and 2, so a
// change here must be made there too.
constexpr std::uint8_t kReverse = 1;
constexpr std::uint8_t kBroadcast = 2;

// One positive id is enough, so a button with params {0, 12} passes. A button with neither is
// reported as handled and does nothing.
bool HasDeviceIds(const LxPanelButton& button) { return button.params[0] > 0 || button.params[1] > 0; }

// Can return null when the route has no level at that slot, so callers test the result before
// using it.
CSingleLevelRoute* LevelAtCurrentSlot(CSingleDstRoute& route) {
  return route.FindLevelAtSlot(route.FirstAvailableSlot());
}

}  // namespace

// Takes one source to whatever the caller has selected in the multi-destination route. The preset
// has to be in place before its lock and protect state is updated and the take is run. The take
// reads m_takeFlags, so callers reset the take options only afterwards.
void CLx4702::TakeMultiDestination(std::int32_t source) {
  CRouteBuilder& builder = *RouteBuilder();
  builder.MDRoute().ClearTakeLatch();
  builder.MDRoute().SetPresetDeviceWithTieline(source);
  builder.UpdateMDPresetLPR();
  builder.SetDirty(true);
  builder.RebuildNotifications();
  ShowOnMonitor(source);
  builder.ExecuteMDTake(m_takeFlags);
}

// A destination of 0 or less keeps the one already in the XY route. When the route can take and
// the same button is pressed again, the preset step is skipped and the stored preset is taken.
void CLx4702::TakeXY(const LxPanelButton& button, std::int32_t destination, std::int32_t source) {
  CRouteBuilder& builder = *RouteBuilder();
  // A first press presets; the take follows on a route that can take it (the second press of a
  // semi-automatic take).
  if (!builder.XYRoute().CanTake() || button.index != m_lastPressed) {
    if (destination > 0) builder.SetSingleXYDestinationID(destination, false);  // all its levels
    builder.SetXYPresetDevice(source, false);
    ShowOnMonitor(source);
  }
  builder.ExecuteXYTake(m_takeFlags);
}

// Exactly one selected destination goes through the XY route, with the source found by Src(). None
// or several go through the multi-destination route with multiDestinationSource, which the XY path
// ignores.
void CLx4702::TakeToSelection(const LxPanelButton& button, std::int32_t multiDestinationSource) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  if (md.CountSelectedEntries() != 1) {
    TakeMultiDestination(multiDestinationSource);
    return;
  }
  // The entry is used without a null test because the count above was exactly 1.
  const std::int32_t destination = md.GetFirstSelectedEntry()->DestinationDevice();
  if (destination > 0) TakeXY(button, destination, Src(button));
}

int CLx4702::OnSourceOneButton(LxPanelButton* button) {
  // Here kHandled means "go on". Any other code from CheckLitButton ends the press and is passed
  // back to the caller; the other gated handlers work the same way.
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (!HasDeviceIds(*button)) return kHandled;
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  // The button brings its own destination in params[2]. Old selections and presets are cleared
  // first so that this take cannot carry them along.
  md.DeselectAllMDDests();
  md.ClearAllPresets();
  if (md.FindEntry(button->params[2])) md.SelectEntry(button->params[2]);
  TakeMultiDestination(Src(*button));
  ResetTakeOptions();
  Redraw();
  return kHandled;
}

int CLx4702::OnSourceXY(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (!HasDeviceIds(*button)) return kHandled;
  CRouteBuilder& builder = *RouteBuilder();
  CSingleDstRoute& xy = builder.XYRoute();
  const std::int32_t source = Src(*button);
  if (!xy.CanTake() || button->index != m_lastPressed) {
    xy.ClearTakeLatch();
    // A breakaway route keeps its destination. Otherwise a mismatch with the button's params[2]
    // reloads the configured XY destination. The flag is false on a panel without level buttons,
    // which brings in all levels, as in TakeXY.
    if (!xy.IsBreakaway() && button->params[2] != xy.DestinationDevice()) {
      builder.SetSingleXYDestinationID(Settings().xyDestination, Buttons().CountLevelButtons() > 0);
    }
    builder.SetXYPresetDevice(source, false);
    ShowOnMonitor(source);
  }
  if (LevelAtCurrentSlot(xy)) builder.ExecuteXYTake(m_takeFlags);
  ResetTakeOptions();
  // Without hold, the level choice lasts for one press: all levels are selected again and the
  // display returns to the default level. With hold, both stay for the next source.
  if (!m_hold) {
    xy.SelectAllLevels();
    m_xyDisplayLevel = 0;
  }
  Redraw();
  return kHandled;
}

int CLx4702::OnSourceMD(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (!HasDeviceIds(*button)) return kHandled;
  TakeToSelection(*button, Src(*button));
  ResetTakeOptions();
  Redraw();
  return kHandled;
}

// One button carries a source in params[0] and a destination in params[1]; m_sdSelectsDestinations
// decides which of them a press uses.
int CLx4702::OnSourceDestMD(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (m_sdSelectsDestinations) {
    if (button->params[1] > 0) {
      // Works on a copy so the panel's own button keeps its source id: params {5, 12} become {12,
      // 12} in the copy only.
      LxPanelButton asDestination = *button;
      asDestination.params[0] = button->params[1];  // the destination whatever the shift
      OnDestinationMD(&asDestination);
    }
  } else if (button->params[0] >= 1) {
    TakeToSelection(*button, button->params[0]);
    ResetTakeOptions();
  }
  Redraw();
  return kHandled;
}

int CLx4702::OnDestinationMD(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (!HasDeviceIds(*button)) return kHandled;
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  const std::int32_t device = Dst(*button);
  // An empty result leaves the shown device as it was.
  if (const std::optional<std::int32_t> shown = md.PressDestination(device, m_hold)) m_mdDeviceShown = *shown;
  if (md.HasAnyDestination()) {
    SetState(kLimitedSelected);
  } else {
    m_mdDeviceShown = -1;
    SetState(kLimitedNone);
  }
  RouteBuilder()->RebuildNotifications();
  Redraw();
  return kHandled;
}

int CLx4702::OnLevel(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  m_xyDisplayLevel = 0;
  const std::int32_t level = button->params[0];
  if (level > 0) {
    CSingleDstRoute& xy = RouteBuilder()->XYRoute();
    // Outside BKWY mode a level press replaces the selection. In BKWY mode it toggles: with levels
    // 1 and 2 selected, pressing 3 adds it and displays it, while pressing 2 removes it and leaves
    // the display level at 0.
    if (Settings().panelMode != ConfigTag("BKWY")) {
      xy.DeselectAllLevels();
      xy.SelectLevel(level);
    } else if (xy.IsLevelSelected(level)) {
      xy.DeselectLevel(level);
    } else {
      xy.SelectLevel(level);
      m_xyDisplayLevel = level;
    }
  }
  Redraw();
  return kHandled;
}

int CLx4702::OnNoneAllLevels(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // A partial selection counts as selected: with 2 of 4 levels chosen, the first press clears them
  // and the second selects all 4.
  if (xy.CountSelectedLevels() == 0) {
    xy.SelectAllLevels();
  } else {
    xy.DeselectAllLevels();
  }
  m_xyDisplayLevel = 0;
  Redraw();
  return kHandled;
}

int CLx4702::OnMDNoneAll(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_mdDeviceShown = 0;
  SetState(kLimitedNone);
  Redraw();
  return kHandled;
}

// Shared end of the free-source and previous-source presses. The loader has already set the
// preset, so the monitor source is read back from the route instead of from the button.
void CLx4702::FinishXYSourceLoad() {
  CRouteBuilder& builder = *RouteBuilder();
  if (CSingleLevelRoute* level = LevelAtCurrentSlot(builder.XYRoute())) ShowOnMonitor(level->Preset().lDevID);
  builder.ExecuteXYTake(m_takeFlags);
  ResetTakeOptions();
  if (!m_hold) builder.XYRoute().SelectAllLevels();
  Redraw();
}

int CLx4702::OnFreeSource(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  RouteBuilder()->LoadXYFreeSource(true);
  FinishXYSourceLoad();
  return kHandled;
}

int CLx4702::OnPreviousSource(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  bool loaded = false;
  RouteBuilder()->LoadXYPreviousSource(&loaded, true);
  FinishXYSourceLoad();
  return kHandled;
}

void CLx4702::FinishMDSourceLoad() {
  CRouteBuilder& builder = *RouteBuilder();
  if (CMultiDstRouteEntry* entry = builder.MDRoute().GetFirstSelectedEntry()) {
    if (CSingleLevelRoute* level = LevelAtCurrentSlot(*entry)) ShowOnMonitor(level->Preset().lDevID);
  }
  builder.ExecuteMDTake(m_takeFlags);
  ResetTakeOptions();
  Redraw();
}

int CLx4702::OnMDFreeSource(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  RouteBuilder()->LoadMDFreeSource();
  FinishMDSourceLoad();
  return kHandled;
}

int CLx4702::OnMDPreviousSource(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  bool loaded = false;
  RouteBuilder()->LoadMDPreviousSource(&loaded);
  FinishMDSourceLoad();
  return kHandled;
}

// The four lock and protect handlers differ only in the builder method passed here. That method
// returns nothing, so the handler reports kHandled whatever came of the request.
int CLx4702::LockOrProtect(LxPanelButton* button, void (CRouteBuilder::*request)()) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  (RouteBuilder()->*request)();
  Redraw();
  return kHandled;
}

int CLx4702::OnDestLock(LxPanelButton* button) { return LockOrProtect(button, &CRouteBuilder::TryXYDestLock); }
int CLx4702::OnDestProtect(LxPanelButton* button) { return LockOrProtect(button, &CRouteBuilder::TryXYDestProtect); }
int CLx4702::OnMDDestLock(LxPanelButton* button) { return LockOrProtect(button, &CRouteBuilder::TryMDDestLock); }
int CLx4702::OnMDDestProtect(LxPanelButton* button) {
  return LockOrProtect(button, &CRouteBuilder::TryMDDestProtect);
}

int CLx4702::Toggle(LxPanelButton* button, bool* flag) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  *flag = !*flag;
  Redraw();
  return kHandled;
}

int CLx4702::OnHoldPreset(LxPanelButton* button) {
  // The display level is cleared before Toggle because Toggle redraws. Toggle makes its own gate
  // check, so a refused press changes neither value.
  if (CheckLitButton(button) == kHandled) m_xyDisplayLevel = 0;
  return Toggle(button, &m_hold);
}

int CLx4702::OnMDHoldPreset(LxPanelButton* button) { return Toggle(button, &m_hold); }
int CLx4702::OnSourceShift(LxPanelButton* button) { return Toggle(button, &m_sourceShift); }
int CLx4702::OnDestShift(LxPanelButton* button) { return Toggle(button, &m_destinationShift); }
int CLx4702::OnSourceDestShift(LxPanelButton* button) { return Toggle(button, &m_sdSelectsDestinations); }

// The take options work whatever their lamps show.
int CLx4702::OnBroadcast(LxPanelButton*) {
  // Pressing broadcast while reverse is set replaces 1 with 2; pressing it again gives 0.
  m_takeFlags[kTakeOptionByte] = m_takeFlags[kTakeOptionByte] == kBroadcast ? 0 : kBroadcast;
  Redraw();
  return kHandled;
}

int CLx4702::OnReverse(LxPanelButton*) {
  m_takeFlags[kTakeOptionByte] = m_takeFlags[kTakeOptionByte] == kReverse ? 0 : kReverse;
  Redraw();
  return kHandled;
}

int CLx4702::OnChop(LxPanelButton*) {
  // Chop has a byte of its own, so it can be combined with broadcast or reverse.
  m_takeFlags[kChopByte] = m_takeFlags[kChopByte] ? 0 : 1;
  Redraw();
  return kHandled;
}

int CLx4702::OnAlternateNames(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (button->params[0] < 0) return kHandled;
  // Must run before the flag is flipped, since it tests the old value. With a default set of 1 and
  // params[0] of 3, the first press selects 3 and the next one returns to 1.
  m_aliasSet = m_alternateNames ? m_defaultAliasSet : button->params[0];
  m_alternateNames = !m_alternateNames;
  m_nameTable = static_cast<std::uint32_t>(m_aliasSet);
  RouteBuilder()->SetDirty(true);
  Redraw();
  return kHandled;
}

int CLx4702::OnPanelLock(LxPanelButton* button) {
  if (const int gate = CheckLitButton(button); gate != kHandled) return gate;
  if (m_locked) {
    SetState(m_savedState);
    m_locked = false;
  } else {
    m_locked = true;
    // The state has to be saved before kLocked is set; otherwise unlocking would restore kLocked.
    m_savedState = State();
    SetState(kLocked);
  }
  Redraw();
  return kHandled;
}

// The default state works whatever its lamp shows.
int CLx4702::OnDefaultState(LxPanelButton*) {
  ResetToDefaultState();
  return kHandled;
}

}  // namespace lx::panel
