/*
 * Turns key presses on an XY panel into changes to the route builder's single-destination route,
 * and into takes and salvos. A table filled during construction pairs a panel state and a key
 * function with a handler, so one key can do different work in different modes. Handlers leave
 * their results in the panel state, the name entry, the shift and take flags and the route; Redraw
 * derives lamps and text from these. A source is normally preset first and sent by a later take,
 * while a quick source key does both in one press.
 */
#include "Lx4703.h"

#include "XYRoutePanel.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits =
    OfferingPanelIdChange({"4703", "LX4703", "local.703", "Lx4703Stat", CLx4703::kButtons, 5});
constexpr std::uint8_t kThreeLineHardware = 10;

bool ReadFlag(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

}  // namespace

// The delegated constructor has finished before the body runs, so the binding works on initialised
// members. An object made through the other constructor has no key bindings.
CLx4703::CLx4703() : CLx4703(WithoutStateTable{}) { BuildStateTable(); }

CLx4703::CLx4703(WithoutStateTable) : CTextPanelModel(kTraits, kSetupKeys) {}

// Called here rather than left to a base destructor because virtual calls still reach this class's
// overrides, and its members still exist, while this body runs.
CLx4703::~CLx4703() { FinalDestruct(); }

void CLx4703::Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler) {
  BindLit(states, tag, handler);
}

void CLx4703::BuildStateTable() {
  const std::initializer_list<std::int32_t> kRouteStates{kSourceMode, kDestinationMode};
  const std::initializer_list<std::int32_t> kModeStates{kSourceMode, kDestinationMode, kSalvoMode};
  Bind(kRouteStates, ConfigTag("BSRC"), &CLx4703::OnSource);
  Bind(kRouteStates, ConfigTag("BDST"), &CLx4703::OnDestination);
  Bind(kRouteStates, ConfigTag("B_DP"), &CLx4703::OnDestProtect);
  Bind(kRouteStates, ConfigTag("B_DL"), &CLx4703::OnDestLock);
  Bind(kModeStates, ConfigTag("BSVO"), &CLx4703::OnSalvoMode);
  Bind(kRouteStates, ConfigTag("BCHP"), &CLx4703::OnChop);
  Bind(kRouteStates, ConfigTag("BLVL"), &CLx4703::OnLevel);
  Bind(kRouteStates, ConfigTag("BPSC"), &CLx4703::OnPreviousSource);
  Bind({kSourceMode}, ConfigTag("BSSH"), &CLx4703::OnSourceShift);
  Bind(kRouteStates, ConfigTag("BDSH"), &CLx4703::OnDestShift);
  Bind(kRouteStates, ConfigTag("BTKE"), &CLx4703::OnTake);
  // The take and page keys are each bound twice, over states that do not overlap: in salvo mode
  // they run and step through salvos, in the route modes they take the route and page through
  // devices.
  Bind({kSalvoMode}, ConfigTag("BTKE"), &CLx4703::OnSalvoTake);
  Bind(kModeStates, ConfigTag("BCLR"), &CLx4703::OnClear);
  Bind(kRouteStates, ConfigTag("BCTG"), &CLx4703::OnCategory);
  Bind(kModeStates, ConfigTag("BSMD"), &CLx4703::OnSourceMode);
  Bind(kModeStates, ConfigTag("BDMD"), &CLx4703::OnDestinationMode);
  Bind(kRouteStates, ConfigTag("BPUP"), &CLx4703::OnPageUp);
  Bind(kRouteStates, ConfigTag("BPDN"), &CLx4703::OnPageDown);
  Bind({kSalvoMode}, ConfigTag("BPUP"), &CLx4703::OnNextSalvo);
  Bind({kSalvoMode}, ConfigTag("BPDN"), &CLx4703::OnPreviousSalvo);
  Bind(kRouteStates, ConfigTag("B_FS"), &CLx4703::OnFreeSource);
  Bind(kRouteStates, ConfigTag("BBCT"), &CLx4703::OnBroadcast);
  Bind(kRouteStates, ConfigTag("BREV"), &CLx4703::OnReverse);
  // This is the one binding in the table that names the locked state. Without it the lock key
  // would have no handler to release the panel.
  Bind({kSourceMode, kDestinationMode, kLocked}, ConfigTag("BPLK"), &CLx4703::OnPanelLock);
  Bind({kSourceMode}, ConfigTag("BQSR"), &CLx4703::OnQuickSource);
  Bind(kModeStates, ConfigTag("BSDM"), &CLx4703::OnToggleMode);
  Bind({kSourceMode}, ConfigTag("BANT"), &CLx4703::OnAlternateNames);
  Bind(kRouteStates, ConfigTag("B_CS"), &CLx4703::OnCategoryShift);
  Bind({kSourceMode, kDestinationMode, kSalvoMode, kSetupMenu}, ConfigTag("BMNU"), &CLx4703::OnMenu);
  // In the set-up menu the keys act by their index, whatever their function.
  // Tags that share a code share its entry, so every place of the tag list is bound.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    const std::int32_t code = CConfigAtom::ButtonFunctionCode(tag);
    // Code 20 meets the first limit but is excluded by the second test, so a key with that code
    // gets no set-up binding here; code 43 lies above the limit and is let in by name.
    const bool setupKey = (code <= 40 && code != 20) || code == 43 || code == 46 || code == 48 || code == 54 ||
                          code == 66;
    if (setupKey) Bind({kSetupMenu}, tag, &CLx4703::OnSetupKey);
  }
}

void CLx4703::CreateDisplay() {
  if (Params().typeCode == kThreeLineHardware) {
    SetTextDisplay(std::make_unique<CLxThreeLineDisplay>(RouteBuilder()));
  } else {
    SetTextDisplay(std::make_unique<CLxTwoLineDisplay>(RouteBuilder()));
  }
}

bool CLx4703::ParseModelLine(const std::string& keyword, std::istream& fields) {
  // The shared XY keywords get the first chance at the line, and only a line they decline is
  // compared with the panel's own keyword. False tells the caller that neither recognised it.
  if (ParseXYPanelLine(keyword, fields, &m_options)) return true;
  if (keyword != "USE_CATEGORY_SHIFT") return false;
  m_categoryShiftEnabled = ReadFlag(fields);
  return true;
}

// Common steps -----------------------------------------------------------------------------

void CLx4703::ResetEntry() { m_name.Clear(); }

CSingleLevelRoute* CLx4703::ShownLevel() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  return route.FindLevelAtSlot(route.FirstAvailableSlot());
}

// Returns 0 both for a missing level and for a level with nothing preset, so callers may pass
// ShownLevel() unchecked.
std::int32_t CLx4703::PresetDeviceOf(const CSingleLevelRoute* level) const {
  if (!level || level->Presets().empty()) return 0;
  return level->Presets().front().lDevID;
}

void CLx4703::ResetToDefaultState() {
  m_selectedLevel = 0;
  m_name.Clear();
  m_salvoIndex = 0;
  m_categoryShift = m_sourceShift = m_destShift = false;
  ResetTakeFlags(m_options);
  const std::int32_t destination = Settings().xyDestination;
  // A configured destination of 57 is selected and the panel starts in source mode. With 0 or a
  // negative number the destination becomes 0 and the panel starts in destination mode, so that
  // the operator picks one first.
  RouteBuilder()->SetSingleXYDestinationID(destination > 0 ? destination : 0, false);
  SetState(destination > 0 ? kSourceMode : kDestinationMode);
  Log(llmLxDebug, "Calling RebuildNotifications().");
  RouteBuilder()->RebuildNotifications();
}

// Handlers ---------------------------------------------------------------------------------

void CLx4703::OnSource(LxPanelButton& button) {
  if (button.params[0] <= 0 && button.params[1] <= 0) return;
  // The shift flag picks between two devices on one key: with parameters 12 and 34, a plain press
  // presets 12 and a shifted one 34. SetSourceButtonLamps uses the same choice, so both must
  // change together.
  const std::int32_t device = m_sourceShift ? button.params[1] : button.params[0];
  RouteBuilder()->SetXYPresetDevice(device, false);
  ShowOnPresetMonitor(device);
  ResetEntry();
}

void CLx4703::OnQuickSource(LxPanelButton& button) {
  if (button.params[0] <= 0 && button.params[1] <= 0) {
    // A quick source key with no device in either position sets the preset to -1 and takes
    // nothing.
    RouteBuilder()->SetXYPresetDevice(-1, false);
    return;
  }
  const std::int32_t device = m_sourceShift ? button.params[1] : button.params[0];
  RouteBuilder()->SetXYPresetDevice(device, false);
  ShowOnStatusMonitor(device);
  OnTake(button);
}

void CLx4703::OnDestination(LxPanelButton& button) {
  const std::int32_t device = m_destShift ? button.params[1] : button.params[0];
  if (device <= 0) return;
  RouteBuilder()->SetSingleXYDestinationID(device, false);
  RouteBuilder()->XYRoute().SelectAllLevels();
  // Presets chosen for the former destination are dropped, so a following take cannot carry them
  // to the new one.
  RouteBuilder()->XYRoute().ClearAllPresets();
  m_selectedLevel = 0;
  ResetTakeFlags(m_options);
}

void CLx4703::OnDestLock(LxPanelButton&) { RouteBuilder()->TryXYDestLock(); }
void CLx4703::OnDestProtect(LxPanelButton&) { RouteBuilder()->TryXYDestProtect(); }

void CLx4703::OnLevel(LxPanelButton& button) {
  // Zero means that no single level is selected; SetLockProtectLamps then falls back to the shown
  // level.
  m_selectedLevel = 0;
  if (button.params[0] > 0) m_selectedLevel = PressLevelButton(RouteBuilder()->XYRoute(), button.params[0]);
}

void CLx4703::OnPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, true);
  if (CSingleLevelRoute* level = ShownLevel()) ShowOnPresetMonitor(PresetDeviceOf(level));
  ResetEntry();
}

void CLx4703::OnFreeSource(LxPanelButton&) {
  RouteBuilder()->LoadXYFreeSource(true);
  ResetEntry();
}

void CLx4703::OnTake(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  if (builder.XYRoute().CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();
    return;
  }
  m_name.SetScrolling(false);
  // Preset and level are read before the take, so the status monitor gets the device that was
  // preset when the key was pressed, whatever the take does to the route.
  const std::int32_t preset = PresetDeviceOf(ShownLevel());
  const bool hadLevel = ShownLevel() != nullptr;
  builder.ExecuteXYTake(m_takeFlags);
  if (hadLevel) ShowOnStatusMonitor(preset);
  ResetEntry();
  ResetTakeFlags(m_options);
}

void CLx4703::OnSalvoMode(LxPanelButton&) {
  m_salvoIndex = 0;
  ResetEntry();
  SetState(kSalvoMode);
}

void CLx4703::OnChop(LxPanelButton&) { m_takeFlags[1] = m_takeFlags[1] ? 0 : 1; }
// Broadcast and reverse share flag slot 0 with the values 2 and 1, so they exclude each other.
// With broadcast on, pressing reverse changes 2 to 1, and pressing reverse again gives 0. Chop has
// slot 1 to itself and combines with either.
void CLx4703::OnBroadcast(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 2 ? 0 : 2; }
void CLx4703::OnReverse(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 1 ? 0 : 1; }
void CLx4703::OnSourceShift(LxPanelButton&) { m_sourceShift = !m_sourceShift; }
void CLx4703::OnDestShift(LxPanelButton&) { m_destShift = !m_destShift; }

void CLx4703::OnCategoryShift(LxPanelButton&) {
  if (m_categoryShiftEnabled) m_categoryShift = !m_categoryShift;
}

void CLx4703::OnAlternateNames(LxPanelButton& button) {
  if (button.params[0] < 0) return;
  // The flag is flipped first, so the next line acts on the new value: the first press applies the
  // key's alias set, the second returns to the configured default.
  m_alternateNames = !m_alternateNames;
  ApplyAliasSet(m_alternateNames ? button.params[0] : m_options.defaultAliasSet);
}

void CLx4703::OnPanelLock(LxPanelButton&) {
  if (State() == kLocked) {
    SetState(m_savedState);
    return;
  }
  Buttons().ClearAllLamps();
  // The state must be saved before it is overwritten; otherwise the unlocking press would restore
  // the locked state.
  m_savedState = State();
  SetState(kLocked);
}

void CLx4703::EnterMode(std::int32_t state) {
  SetState(state);
  ResetEntry();
  m_salvoIndex = 0;
  m_name.SetScrolling(false);
}

void CLx4703::OnSourceMode(LxPanelButton&) {
  EnterMode(kSourceMode);
  m_categoryShift = false;
}

void CLx4703::OnDestinationMode(LxPanelButton&) {
  EnterMode(kDestinationMode);
  m_categoryShift = false;
}

// Leaves the category shift as it is, unlike the two dedicated mode keys, which clear it. From
// salvo mode it goes to destination mode.
void CLx4703::OnToggleMode(LxPanelButton&) { EnterMode(State() == kDestinationMode ? kSourceMode : kDestinationMode); }

void CLx4703::OnCategory(LxPanelButton& button) {
  const bool source = State() == kSourceMode;
  // The first press chooses a category and later presses spell the name. With parameters 2, 3, 0,
  // 5, 7, 8 the first press chooses 2 for a source or 3 for a destination, or 7 and 8 when
  // shifted; the next press of that key appends suffix 5 and looks the name up.
  if (m_name.HasCategory()) {
    m_name.AppendSuffix(button.params[3]);
    LookUp(source);
    return;
  }
  if (source) {
    m_name.Choose(m_categoryShift ? button.params[4] : button.params[0]);
    RouteBuilder()->XYRoute().ClearAllPresets();
  } else {
    m_name.Choose(m_categoryShift ? button.params[5] : button.params[1]);
  }
}

void CLx4703::OnClear(LxPanelButton& button) {
  const bool routeMode = State() == kSourceMode || State() == kDestinationMode;
  if (routeMode && m_name.HasCategory()) {
    const bool source = State() == kSourceMode;
    // Clear works backwards through the entry. After a category and two suffixes, two presses each
    // remove a suffix and look up the shorter name, and the third finds none left and re-enters
    // the current mode with an empty entry. A clear without a category resets levels, presets and
    // take flags and ends in source mode.
    if (!m_name.RemoveLastSuffix()) {
      source ? OnSourceMode(button) : OnDestinationMode(button);
      return;
    }
    LookUp(source);
    return;
  }
  RouteBuilder()->XYRoute().SelectAllLevels();
  RouteBuilder()->XYRoute().ClearAllPresets();
  m_selectedLevel = 0;
  ResetTakeFlags(m_options);
  OnSourceMode(button);
}

void CLx4703::Page(bool next) {
  const bool source = State() == kSourceMode;
  // The side is fixed at the press and captured by value, so the callback looks up the same kind
  // of device that is being paged.
  m_name.Page(RouteBuilder()->XYRoute(), source, next, [this, source] { LookUp(source); });
}

void CLx4703::OnPageUp(LxPanelButton&) { Page(true); }
void CLx4703::OnPageDown(LxPanelButton&) { Page(false); }
void CLx4703::OnNextSalvo(LxPanelButton&) { ++m_salvoIndex; }
void CLx4703::OnPreviousSalvo(LxPanelButton&) { --m_salvoIndex; }

void CLx4703::OnSalvoTake(LxPanelButton&) {
  // The index counts from 1 and 0 means no salvo chosen: index 2 runs the entry at position 1. An
  // index outside the list runs nothing, and the selection is reset either way.
  if (m_salvoIndex >= 1 && m_salvoIndex <= static_cast<std::int32_t>(m_options.salvos.size())) {
    RouteBuilder()->ExecuteSalvo(m_options.salvos[static_cast<std::size_t>(m_salvoIndex - 1)].salvoId);
  }
  m_salvoIndex = 0;
}

// Device entry -----------------------------------------------------------------------------

void CLx4703::LookUp(bool source) { ApplyNamedDevice(m_name, source, m_options); }

void RegisterLx4703(PanelModelRegistry& registry) {
  registry.Register("4703", [] { return std::make_unique<CLx4703>(); });
}

}  // namespace lx::panel
