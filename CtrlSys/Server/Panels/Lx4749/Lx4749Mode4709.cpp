// The 4749 in the 4709's behaviour (states 25 to 27, 29, 30): one XY destination, a source mode
// and a destination mode in which a category button and its suffix buttons spell the device's
// name (every change looks the device up again: the destination side makes it the XY
// destination, the source side presets it), the page keys step through the category's devices,
// a salvo state, a level state and the panel lock.
#include <algorithm>

#include "Lx4749.h"
#include "PanelCodes.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel {

namespace {

// Button presses reach the handlers through cells bound to a state and a function tag; a handler
// changes the XY route, the name being spelled or the state, and a redraw then derives the lamps
// from these. The category, page and CLEAR keys share the chosen category, the descriptor and
// m_listFromCurrent, and LookUpDescriptor carries the descriptor on into the route.
// ResetToAllLevels resets the route and Enter4709Mode the name, so several handlers call both. Two
// timers, started by a take or by the level state, are checked at the notification update and lead
// back to all levels.
constexpr const char* kAllLevels = "AllLevel";
// How long a breakaway take or the level state lasts before the panel returns to all levels.
constexpr std::uint32_t kReturnTimeoutMs = 30000;

// The parameter is a reference to an array of five characters, so a tag literal of another length
// than four does not compile.
bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

// These two values tell the database calls in StepDevice whether to count and index a category's
// sources or its destinations.
constexpr std::int32_t kSourceType = 1;
constexpr std::int32_t kDestinationType = 2;

}  // namespace

// Expands to two arguments of Bind, the handler's name as text and its member pointer.
#define LX_4709_CELL(handler) #handler, static_cast<Handler>(&CLx4749::handler)

// The same tag can lead to different handlers by state: BTKE takes the XY route in the source and
// destination modes but a salvo in the salvo state.
void CLx4749::Bind4709Cells() {
  using L = Lamp;
  const auto modes = {std::int32_t{k4709Source}, std::int32_t{k4709Dest}};
  Bind(modes, "BSRC", LX_4709_CELL(OnSource4709));
  Bind(modes, "BDST", LX_4709_CELL(OnDestination4709));
  Bind(modes, "B_DL", LX_4709_CELL(OnDestLock4709));
  Bind(modes, "B_DP", LX_4709_CELL(OnDestProtect4709));
  Bind(modes, "BLVL", LX_4709_CELL(OnLevel4709), L::kAnyLamp);
  Bind(modes, "BPSC", LX_4709_CELL(OnPreviousSource4709));
  Bind(modes, "BTKE", LX_4709_CELL(OnTake4709), L::kAnyLamp);
  Bind(modes, "BQSR", LX_4709_CELL(OnQuickSource4709));
  // Of the cells bound here this is the only one for the locked state, so the key that locks the
  // panel is also the way out.
  Bind({k4709Source, k4709Dest, k4709Locked}, "BPLK", LX_4709_CELL(OnPanelLock4709));
  // BMNU is not among the tags left out here, yet the next line gives it its own handler in the
  // same state; keep the two in this order.
  BindAllBut(k4709Menu, {"BVSP", "B_CS"}, LX_4709_CELL(OnMenuButton4709));
  Bind({k4709Source, k4709Dest, k4709Menu}, "BMNU", LX_4709_CELL(OnMenu4709), L::kAnyLamp);
  Bind({k4709Source, k4709Dest, k4709Level}, "BCTG", LX_4709_CELL(OnCategory4709));
  Bind({k4709Source, k4709Dest, k4709Salvo}, "BSVO", LX_4709_CELL(OnSalvo4709), L::kAnyLamp);
  Bind({k4709Source, k4709Dest, k4709Salvo}, "BCLR", LX_4709_CELL(OnClear4709), L::kAnyLamp);
  Bind({k4709Source, k4709Dest, k4709Salvo}, "BSDM", LX_4709_CELL(OnSrcDstMode4709), L::kAnyLamp);
  Bind({k4709Source, k4709Salvo}, "BDMD", LX_4709_CELL(OnDestMode4709), L::kAnyLamp);
  Bind({k4709Dest, k4709Salvo, k4709Level}, "BSMD", LX_4709_CELL(OnSourceMode4709), L::kAnyLamp);
  Bind({k4709Source}, "BLVM", LX_4709_CELL(OnLevelMode4709), L::kAnyLamp);
  Bind({k4709Salvo}, "BTKE", LX_4709_CELL(OnTakeSalvo4709), L::kAnyLamp);
  Bind({k4709Level}, "BCLR", LX_4709_CELL(OnClear4709), L::kAnyLamp);
  // In the level state BLVM works like BCLR and returns to the source mode on all levels, while
  // BSMD and BSDM return with the stepped level still selected.
  Bind({k4709Level}, "BLVM", LX_4709_CELL(OnClear4709), L::kAnyLamp);
  Bind({k4709Level}, "BSDM", LX_4709_CELL(OnSourceMode4709), L::kAnyLamp);
  for (const char* up : {"BPUP", "BPVS"}) {
    Bind({k4709Source}, up, LX_4709_CELL(OnPageUpSource4709));
    Bind({k4709Dest}, up, LX_4709_CELL(OnPageUpDest4709), L::kAnyLamp);
    Bind({k4709Salvo}, up, LX_4709_CELL(OnPageUpSalvo4709));
    Bind({k4709Level}, up, LX_4709_CELL(OnPageUpLevel4709), L::kAnyLamp);
  }
  for (const char* down : {"BPDN", "BNXT"}) {
    Bind({k4709Source}, down, LX_4709_CELL(OnPageDownSource4709));
    Bind({k4709Dest}, down, LX_4709_CELL(OnPageDownDest4709), L::kAnyLamp);
    Bind({k4709Salvo}, down, LX_4709_CELL(OnPageDownSalvo4709));
    Bind({k4709Level}, down, LX_4709_CELL(OnPageDownLevel4709), L::kAnyLamp);
  }
}

// Shared steps ------------------------------------------------------------------------------------

// A new name: the descriptor and the suffixes it was spelled with go together.
void CLx4749::ForgetName() {
  m_descriptor.clear();
  ForgetSuffixes();
  // The next page key then starts from the device in use again, and the suffix buttons may light
  // once more.
  m_listFromCurrent = false;
}

// Drops the presets along with the level choice, so a source has to be preset anew. The state, the
// spelled name and the return timers are left alone; callers that want those reset do it
// themselves.
void CLx4749::ResetToAllLevels() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  xy.SelectAllLevels();
  xy.ClearAllPresets();
  ResetTakeFlags();
  // Slot -1 stands for all levels, as in StepLevel4709.
  m_levelSlot = -1;
  m_pageText = kAllLevels;
  m_displayLevel4709 = 0;
}

void CLx4749::Enter4709Mode(std::int32_t state) {
  // Has to be read before SetState, or the state being left is lost. Going from the destination
  // mode into itself, as CLEAR can, stores that same mode.
  m_savedState = State();
  SetState(state);
  m_selectedCategory = 0;
  m_salvoIndex = 0;
  ForgetName();
}

// The device the descriptor names in the chosen category: the XY destination on the
// destination side, the preset on the source side (none when it names no device).
void CLx4749::LookUpDescriptor(bool destination) {
  CRouteBuilder& builder = *RouteBuilder();
  const std::int32_t device = DeviceByDescriptor(m_selectedCategory, m_descriptor);
  if (destination) {
    // The destination side passes the result on as it is, while the source side below turns a
    // result of 0 or less into -1.
    builder.SetSingleXYDestinationID(device, false);
    return;
  }
  builder.SetXYPresetDevice(device > 0 ? device : -1, false);
  if (device > 0) ShowOnPresetMonitor(device);
}

// The page keys step through the category's devices in the database's order, wrapping at
// either end; the first press starts from the device in use (or the category's first).
void CLx4749::StepDevice(bool destination, bool next) {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  // The database calls below take the category's index, not the number in m_selectedCategory,
  // whereas DeviceByDescriptor takes the number. A category without an index leaves name and route
  // as they are.
  if (!db || FAILED(db->GetIndexForCategory(m_selectedCategory, &index)) || index < 0) return;
  const std::int32_t type = destination ? kDestinationType : kSourceType;
  if (!m_listFromCurrent) {
    // Set before anything is found, so the next press steps even if this one finds no device. It
    // also darkens the suffix buttons, because the name now comes from the list.
    m_listFromCurrent = true;
    const CSingleDstRoute& xy = RouteBuilder()->XYRoute();
    std::int32_t device = destination ? xy.DestinationDevice() : XYPresetSource();
    std::string descriptor;
    // A device in use counts as a starting point only if it has a descriptor in this category; one
    // from another category makes the list start at its first device.
    const bool fromCurrent = device > 0 && SUCCEEDED(db->GetDescriptorForDevice(index, device, &descriptor)) &&
                             !descriptor.empty();
    if (!fromCurrent) {
      // The result of the next call is not checked, so the value left in device decides; starting
      // from 0 keeps the device in use from being taken for the category's first.
      device = 0;
      db->GetDeviceByIndex(index, 0, type, &device);
      descriptor.clear();
      if (device > 0) db->GetDescriptorForDevice(index, device, &descriptor);
    }
    if (!descriptor.empty()) {
      m_descriptor = descriptor;
      LookUpDescriptor(destination);
    }
    if (!fromCurrent) return;  // the first press shows the category's first device
  }
  // Comes after the branch for the first press, so showing the category's first device does not
  // depend on the debounce. When the press started from the device in use, it goes on here and
  // steps to its neighbour.
  if (!PagingDebounceElapsed()) return;
  std::int32_t position = -1;
  std::int32_t count = 0;
  // The position is found anew from the name at each press, so none has to be kept valid between
  // presses.
  const std::int32_t device = DeviceByDescriptor(m_selectedCategory, m_descriptor);
  if (FAILED(db->GetIndexForDevice(index, type, device, &position)) ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, type, &count)) || count <= 0) {
    return;
  }
  position += next ? 1 : -1;
  // With 5 devices, next from position 4 gives 5 and wraps to 0, and previous from 0 gives -1 and
  // wraps to 4. With one device both directions stay at 0.
  if (position > count - 1 || position < 0) position = next ? 0 : count - 1;
  std::int32_t stepped = 0;
  std::string descriptor;
  if (SUCCEEDED(db->GetDeviceByIndex(index, position, type, &stepped)) &&
      SUCCEEDED(db->GetDescriptorForDevice(index, stepped, &descriptor)) && !descriptor.empty()) {
    m_descriptor = descriptor;
    LookUpDescriptor(destination);
  }
}

// The handlers --------------------------------------------------------------------------------------

void CLx4749::OnSource4709(LxPanelButton& button) {
  RouteBuilder()->SetXYPresetDevice(button.params[0], false);
  ShowOnPresetMonitor(button.params[0]);
  // A source chosen by its own button replaces the spelled name. If the category stayed, a later
  // CLEAR could take a suffix off the old name and look up another preset over this one.
  m_selectedCategory = 0;
  ForgetName();
  Redraw();
}

void CLx4749::OnDestination4709(LxPanelButton& button) {
  if (button.params[0] <= 0) return;
  RouteBuilder()->SetSingleXYDestinationID(button.params[0], false);
  // Comes after the new destination is set, so that all levels are selected on its route and no
  // preset made for the former one remains.
  ResetToAllLevels();
  // Both waits end here because the selection they were to undo is gone. A timer left running
  // would later call ResetToAllLevels and drop a source preset in the meantime.
  m_breakawayStart.reset();
  m_levelModeStart.reset();
  Redraw();
}

// The periodic check of the return timers: a breakaway take, or the level state, that has lasted
// its time goes back to all levels (the level state to the source mode).
void CLx4749::ReturnAfterTimeout4709() {
  const std::uint32_t now = GetTickCount();
  const auto due = [now](std::optional<std::uint32_t>& start) {
    // The unsigned difference stays right when the tick count wraps: a start 1000 ms before the
    // wrap and a count of 29000 after it give 30000, which is due. Clearing the start makes each
    // wait end once.
    if (!start || now - *start < kReturnTimeoutMs) return false;
    start.reset();
    return true;
  };
  if (due(m_breakawayStart)) ResetToAllLevels();
  if (due(m_levelModeStart)) {
    ResetToAllLevels();
    // The timer can outlast the level state, since BSMD leaves it without stopping the wait. In
    // that case the levels are reset but the current state stays.
    if (State() == k4709Level) Enter4709Mode(k4709Source);
  }
}

// A wait is noticed as over at the next update after it falls due, so it can last somewhat longer
// than its 30 seconds.
void CLx4749::AfterNotificationUpdate() {
  if (m_behaviour == k4709Behaviour) ReturnAfterTimeout4709();
  CGraphicXYMDPanel::AfterNotificationUpdate();
}

void CLx4749::OnDestLock4709(LxPanelButton&) {
  // The lamps of B_DL and B_DP are read from the route on redraw, so they show the state that
  // holds and not the one asked for.
  RouteBuilder()->TryXYDestLock();
  Redraw();
}

void CLx4749::OnDestProtect4709(LxPanelButton&) {
  RouteBuilder()->TryXYDestProtect();
  Redraw();
}

void CLx4749::OnPreviousSource4709(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, true);
  m_selectedCategory = 0;
  ForgetName();
  Redraw();
}

void CLx4749::OnTake4709(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  // A take that is not ready changes neither the name nor the take flags, and returns without a
  // redraw.
  if (!XYReady()) {
    builder.ClearInUseRefusal();
    return;
  }
  ShowOnStatusMonitor(XYPresetSource());
  // The flags have to be passed on before ResetTakeFlags below, which makes them count for one
  // take.
  builder.ExecuteXYTake(m_takeFlags);
  m_selectedCategory = 0;
  ForgetName();
  ResetTakeFlags();
  // From here a breakaway take follows its own option, so the wait of the level state must not
  // reset the levels as well.
  m_levelModeStart.reset();
  // A breakaway take selects all levels again, at once or after a time.
  if (builder.XYRoute().IsBreakaway()) {
    if (Flag("RETURN_ALLLEVEL_AFTER_TAKE_AND_TIMEOUT")) {
      // A further breakaway take during the wait starts it afresh.
      m_breakawayStart = GetTickCount();
    } else {
      ResetToAllLevels();
    }
  }
  Redraw();
}

void CLx4749::OnQuickSource4709(LxPanelButton& button) {
  // A negative parameter drops the preset and takes nothing; other values are preset and taken
  // with the same press.
  if (button.params[0] < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, false);
  } else {
    RouteBuilder()->SetXYPresetDevice(button.params[0], false);
    m_selectedCategory = 0;
    ForgetName();
    OnTake4709(button);
  }
  // Needed for a take that was not ready, since OnTake4709 then returns without a redraw and the
  // new preset would not show.
  Redraw();
}

void CLx4749::OnLevel4709(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t level = button.params[0];
  // From all levels the first press selects that level alone, and later presses toggle. With
  // levels 1 to 3, pressing 2 leaves level 2, then 3 gives 2 and 3, then 2 again leaves 3.
  if (level > 0 && !xy.IsBreakaway()) {
    xy.DeselectAllLevels();
    xy.SelectLevel(level);
  } else if (level > 0) {
    xy.IsLevelSelected(level) ? xy.DeselectLevel(level) : xy.SelectLevel(level);
  }
  // In breakaway the display follows the level last chosen.
  m_displayLevel4709 = level > 0 && xy.IsBreakaway() && xy.IsLevelSelected(level) ? level : 0;
  Redraw();
}

void CLx4749::OnCategory4709(LxPanelButton& button) {
  // A category key in the level state first goes over to the source mode. With the category set to
  // 0, the same press then counts below as choosing a category; the level selection stays.
  if (State() == k4709Level) {
    m_selectedCategory = 0;
    ForgetName();
    m_savedState = k4709Level;
    SetState(k4709Source);
    m_salvoIndex = 0;
  }
  const bool destination = State() == k4709Dest;
  // One button serves both steps: without a category, parameter 0 or 1 gives the category for the
  // source or destination side, and once one is chosen, parameter 3 gives the suffix.
  if (m_selectedCategory > 0) {
    AppendSuffix(&m_descriptor, button.params[3]);
    LookUpDescriptor(destination);
  } else {
    // A negative parameter becomes 0, which means no category, so the next press chooses a
    // category again.
    m_selectedCategory = std::max(button.params[destination ? 1 : 0], 0);
    // Without this, TAKE could still route the former source while a new name is being spelled.
    // The destination side keeps its destination until a suffix is looked up.
    if (!destination) RouteBuilder()->XYRoute().ClearAllPresets();
    ForgetName();
  }
  Redraw();
}

// CLEAR takes the last suffix off the name; with none left, back to the source mode on all levels.
void CLx4749::OnClear4709(LxPanelButton&) {
  const bool named = m_selectedCategory > 0 && (State() == k4709Source || State() == k4709Dest);
  // RemoveLastSuffix is reached only with a category chosen in one of the two modes; its false
  // result means no suffix was left and leads to the branches below.
  if (named && RemoveLastSuffix(&m_descriptor)) {
    LookUpDescriptor(State() == k4709Dest);
  } else if (named && State() == k4709Dest) {
    // The destination mode is kept when its category is dropped. As no category is chosen then, a
    // further CLEAR goes to the source mode.
    Enter4709Mode(k4709Dest);
    ResetToAllLevels();
  } else {
    ResetToAllLevels();
    Enter4709Mode(k4709Source);
  }
  Redraw();
}

void CLx4749::OnPageUpSource4709(LxPanelButton&) { StepAndRedraw(false, false); }
void CLx4749::OnPageDownSource4709(LxPanelButton&) { StepAndRedraw(false, true); }
void CLx4749::OnPageUpDest4709(LxPanelButton&) { StepAndRedraw(true, false); }
void CLx4749::OnPageDownDest4709(LxPanelButton&) { StepAndRedraw(true, true); }

void CLx4749::StepAndRedraw(bool destination, bool next) {
  // Without a category there is no list to step through, so the press does nothing; PageServer of
  // the server behaviour relies on this too.
  if (m_selectedCategory <= 0) return;
  StepDevice(destination, next);
  Redraw();
}

// Salvos: as in the server behaviour, the position stays within the list and TAKE needs one.
void CLx4749::OnSalvo4709(LxPanelButton&) {
  // No salvo is chosen at first, so TAKE stays dark. Pressing BSVO again within the salvo state
  // also starts over.
  m_salvoIndex = 0;
  m_selectedCategory = 0;
  ForgetName();
  m_savedState = State();
  SetState(k4709Salvo);
  Redraw();
}

void CLx4749::OnTakeSalvo4709(LxPanelButton& button) { OnTakeSalvoServer(button); }
void CLx4749::OnPageUpSalvo4709(LxPanelButton& button) { OnPageUpSalvoServer(button); }
void CLx4749::OnPageDownSalvo4709(LxPanelButton& button) { OnPageDownSalvoServer(button); }

void CLx4749::OnDestMode4709(LxPanelButton&) {
  Enter4709Mode(k4709Dest);
  ResetToAllLevels();
  Redraw();
}

void CLx4749::OnSourceMode4709(LxPanelButton&) {
  Enter4709Mode(k4709Source);  // the level selection stays
  Redraw();
}

void CLx4749::OnSrcDstMode4709(LxPanelButton&) {
  // Read before the state changes. Only the destination mode leads to the source mode, keeping the
  // level selection; from the source mode or the salvo state the key leads to the destination mode
  // on all levels.
  const bool toSource = State() == k4709Dest;
  if (!toSource) {
    ResetToAllLevels();
    m_breakawayStart.reset();
    m_levelModeStart.reset();
  }
  Enter4709Mode(toSource ? k4709Source : k4709Dest);
  Redraw();
}

// The level state: the page keys step through the destination's levels and all levels.
void CLx4749::OnLevelMode4709(LxPanelButton&) {
  // Without this option the level state starts no wait of its own.
  if (Flag("RETURN_FROM_BREAKAWAY_STATUS_AFTER_TIMEOUT")) m_levelModeStart = GetTickCount();
  Enter4709Mode(k4709Level);
  m_levelCount = RouteBuilder()->XYRoute().GetSlotCount();
  // From -1 the forward step below tries slot 0 first, so the first usable level shows as soon as
  // the state is entered.
  m_levelSlot = -1;
  StepLevel4709(true);
}

void CLx4749::OnPageUpLevel4709(LxPanelButton&) { StepLevel4709(true); }
void CLx4749::OnPageDownLevel4709(LxPanelButton&) { StepLevel4709(false); }

void CLx4749::StepLevel4709(bool forward) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // At most one round: a destination whose levels all lack a destination level ends on all.
  for (std::int32_t tries = 0; tries <= m_levelCount; ++tries) {
    // With 3 levels, forward runs -1, 0, 1, 2 and back to -1; backward from -1 gives -2, which
    // becomes 2. With no levels both directions end on -1.
    m_levelSlot += forward ? 1 : -1;
    if (forward && m_levelSlot >= m_levelCount) m_levelSlot = -1;
    if (!forward && m_levelSlot < -1) m_levelSlot = m_levelCount - 1;
    if (m_levelSlot == -1) break;
    // Slots without a level or without a destination level are passed over: if slot 1 is such a
    // slot, forward from 0 stops at 2.
    if (CSingleLevelRoute* level = xy.FindLevelAtSlot(m_levelSlot); level && xy.GetDestLevelAtSlot(m_levelSlot) > 0) {
      m_pageText = level->GetLevelNameText().substr(0, LabelCell::kLineWidth);
      break;
    }
  }
  if (m_levelSlot == -1) {
    m_pageText = kAllLevels;
    xy.SelectAllLevels();
    xy.ClearAllPresets();
  } else {
    // Everything is deselected first, so that the slot's level ends up as the only one selected.
    xy.DeselectAllLevels();
    xy.SelectLevelAtSlotClearPreset(m_levelSlot);
  }
  Redraw();
}

void CLx4749::OnPanelLock4709(LxPanelButton& button) {
  // Any BPLK button unlocks, not just the one that locked. Name, levels and presets are untouched
  // meanwhile, so the panel resumes where it was.
  if (State() == k4709Locked) {
    SetState(m_savedState);
    Redraw();
    return;
  }
  m_savedState = State();
  SetState(k4709Locked);
  m_lockKey = button.index;
  Redraw();
}

// The menu: MENU walks its pages (panel ID, panel name, user, versions, the lamp levels) and
// leaves it; on its pages every button is a key by its index, the lit ones acting.
void CLx4749::OnMenu4709(LxPanelButton&) {
  switch (m_menu4709.Menu()) {
    case CSetupPages::MenuResult::kEntered:
      m_savedState = State();
      SetState(k4709Menu);
      // RestorePanelButtons undoes this on leaving from the copy in m_ownButtons, which therefore
      // has to hold the buttons as they were before the menu.
      MakeEveryButtonAKey();
      break;
    case CSetupPages::MenuResult::kNextPage:
      break;
    case CSetupPages::MenuResult::kLeft:
      // The saved state has to be used before the next line overwrites it.
      SetState(m_savedState);
      m_savedState = k4709Menu;
      RestorePanelButtons();  // the keys the menu made go again
      break;
  }
  Redraw();
}

void CLx4749::OnMenuButton4709(LxPanelButton& button) {
  if (m_menu4709.Key(button.index)) Redraw();
}

void CLx4749::ShowMenu4709() {
  if (!Display()) return;
  m_menu4709.Draw(*Display(), Buttons());
  SendDisplay();
}

// Only the lock keys show, the pressed one saying how to leave.
void CLx4749::ShowLockedPage4709() {
  ClearLabelsAndLamps();
  for (std::int32_t index = 0; index < kButtons; ++index) {
    const LxPanelButton* button = Buttons().GetButton(index);
    // Compute4709Lamps gives the lock keys the same value in this state, so change the two
    // together.
    if (button && button->index >= 0 && Is(*button, "BPLK")) Buttons().SetLampRange(index, index, 0x25);
  }
  // m_lockKey is -1 until a lock key has been pressed; the label is written after the clearing
  // above, which would otherwise wipe it.
  if (m_lockKey >= 0) ShowMenuKey(m_lockKey, "UNLOCK", "", "PANEL", 0x25);
  SendLamps();
  SendLabels();
}

// Lamps ----------------------------------------------------------------------------------------------

std::uint8_t CLx4749::Mode4709Lamp(const LxPanelButton& button) {
  const CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const bool destination = State() == k4709Dest;
  const std::uint8_t low = ButtonLamp(button, false);
  const std::uint8_t pageValue = destination ? 0x11 : 0x12;
  if (Is(button, "BANT")) return ButtonLamp(button, false);
  // BBCT and BREV show two values of the same flag, 2 and 1, so at most one of them is active.
  if (Is(button, "BBCT")) return ButtonLamp(button, m_takeFlags[0] == 2);
  if (Is(button, "BCHP")) return ButtonLamp(button, m_takeFlags[1] != 0);
  if (Is(button, "BREV")) return ButtonLamp(button, m_takeFlags[0] == 1);
  if (Is(button, "BCLR") || Is(button, "BPSC") || Is(button, "BSVO") || Is(button, "B_FS")) return low;
  if (Is(button, "BLVM")) return destination ? kLampDark : low;
  if (Is(button, "BDMD")) return destination ? 0x21 : 0x11;
  if (Is(button, "BSDM")) return destination ? 0x21 : 0x22;
  if (Is(button, "BSMD")) return destination ? 0x12 : 0x22;
  // While a return timer runs the menu and the lock wait.
  if (Is(button, "BMNU")) return ReturnTimerRuns4709() ? kLampDark : 0x12;
  if (Is(button, "BPLK")) return ReturnTimerRuns4709() ? kLampDark : low;
  if (Is(button, "BDST")) return ButtonLamp(button, button.params[0] > 0 && button.params[0] == xy.DestinationDevice());
  if (Is(button, "BSRC") || Is(button, "BQSR")) {
    // The source on the first available slot stands for the whole route, so a source that a
    // breakaway put on another level alone does not light as current.
    const std::int32_t slot = xy.FirstAvailableSlot();
    const bool current = xy.DestinationDevice() > 0 && button.params[0] > 0 &&
                         button.params[0] == xy.GetSourceDevice(xy.GetDestLevelAtSlot(slot));
    return ButtonLamp(button, current);
  }
  if (Is(button, "BTKE")) return XYReady() ? low : kLampDark;
  if (Is(button, "BCTG")) {
    if (m_selectedCategory <= 0) return button.params[destination ? 1 : 0] >= 1 ? pageValue : kLampDark;
    // Once the page keys have supplied the name, the suffix buttons stay dark until ForgetName.
    if (m_listFromCurrent) return kLampDark;
    return SuffixLeadsOn(button.params[3]) ? pageValue : kLampDark;
  }
  if (Is(button, "BPUP") || Is(button, "BPDN") || Is(button, "BPVS") || Is(button, "BNXT")) {
    return m_selectedCategory > 0 ? pageValue : kLampDark;
  }
  if (Is(button, "B_DL") || Is(button, "B_DP")) {
    if (xy.DestinationDevice() <= 0 || xy.GetSlotCount() == 0) return kLampDark;
    const CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot());
    const LxLockProtRel held = level ? level->DestLprState() : lprLxRelease;
    const bool byAnother = level && level->DestLprUser() != Params().userId;
    // Under another user's protection B_DL is dark and B_DP active; under the panel user's own,
    // B_DL stays available at its low lamp. A lock makes B_DL active and B_DP dark, whoever holds
    // it.
    if (Is(button, "B_DL")) {
      if (held == lprLxLock) return ButtonLamp(button, true);
      return held == lprLxProtect && byAnother ? kLampDark : low;
    }
    if (held == lprLxLock) return kLampDark;
    return ButtonLamp(button, held == lprLxProtect);
  }
  if (Is(button, "BLVL")) {
    const std::int32_t level = button.params[0];
    if (level <= 0 || !xy.IsLevelAvailable(level)) return kLampDark;
    const std::int32_t shown = xy.GetSourceDevice(xy.GetDestLevelAtSlot(xy.FirstAvailableSlot()));
    const std::int32_t source = xy.GetSourceDevice(level);
    // Green marks a level whose source differs from the one shown: with 12 shown, a level carrying
    // 15 is green, and one carrying 12 or nothing is amber.
    const std::uint8_t colour = source <= 0 || source == shown ? kAmber : kGreen;
    return xy.IsLevelSelected(level) ? ActiveLamp(colour) : LitLamp(colour);
  }
  return kLampDark;
}

std::uint8_t CLx4749::Salvo4709Lamp(const LxPanelButton& button) const {
  const std::int32_t count = static_cast<std::int32_t>(m_salvoList.size());
  const std::uint8_t low = ButtonLamp(button, false);
  // The index counts from 1, so with 4 salvos BPDN goes dark at 4 and BPUP at 0; with an empty
  // list both are dark.
  if (Is(button, "BPDN")) return m_salvoIndex >= count ? kLampDark : 0x12;
  if (Is(button, "BPUP")) return m_salvoIndex < 1 ? kLampDark : 0x12;
  if (Is(button, "BSDM")) return m_savedState == k4709Dest ? 0x11 : 0x12;
  if (Is(button, "BSVO")) return ButtonLamp(button, true);
  if (Is(button, "BTKE")) return m_salvoIndex >= 1 ? low : kLampDark;
  if (Is(button, "BCLR") || Is(button, "BDMD") || Is(button, "BSMD")) return low;
  return kLampDark;
}

std::uint8_t CLx4749::Level4709Lamp(const LxPanelButton& button) {
  const std::uint8_t low = ButtonLamp(button, false);
  if (Is(button, "BCLR") || Is(button, "BLVM") || Is(button, "BSMD")) return low;
  if (Is(button, "BPDN") || Is(button, "BPUP")) return ButtonLamp(button, true);
  // Parameter 0, the source category, decides, because a category key pressed here leads to the
  // source mode.
  if (Is(button, "BCTG")) return button.params[0] >= 1 ? 0x12 : kLampDark;
  if (Is(button, "BSDM")) return m_savedState == k4709Dest ? 0x11 : 0x12;
  return kLampDark;
}

void CLx4749::Compute4709Lamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  // Indexes from kButtons on belong to the expansion panels, whose lamps are worked out elsewhere.
  for (std::int32_t index = 0; index < buttons.Count() && index < kButtons; ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    switch (State()) {
      case k4709Salvo: button->lamp = Salvo4709Lamp(*button); break;
      case k4709Level: button->lamp = Level4709Lamp(*button); break;
      case k4709Locked: button->lamp = Is(*button, "BPLK") ? 0x25 : kLampDark; break;
      default: button->lamp = Mode4709Lamp(*button); break;
    }
  }
}

}  // namespace lx::panel
