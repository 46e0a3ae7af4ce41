/*
 * Turns button presses into routing, paging and menu actions through a table keyed by panel state
 * and button function, filled once at construction. A press passes the wrapper in BindTag, which
 * tests the lamp, runs the handler and then records the button. Handlers change shared fields such
 * as take options, shifts, page offsets and the selected level, drive the route builder, and in
 * most cases redraw. ResetToDefaultState chooses the working state from the panel mode; preview,
 * information, menu and lock are laid over it and come back through one saved state. Presets must
 * be loaded before a take, because the take works on what is preset.
 */
#include "Lx4707.h"

#include <set>


namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits = OfferingPanelIdChange({"4707", "LX4707", "local.707", "Lx4707",
                                                            CLx4707::kButtonCount, CLx4707::kStateCount,
                                                            CLx4707::kInformation, true});
// These three values share m_takeFlags[0], so reverse and broadcast exclude each other. Chop has
// its own slot, m_takeFlags[1], and can be combined with either.
constexpr std::int32_t kTakeOptionNone = 0;
constexpr std::int32_t kTakeOptionReverse = 1;
constexpr std::int32_t kTakeOptionBroadcast = 2;
constexpr std::int32_t kInfoStep = 8;
constexpr std::int32_t kDefaultNameTable = 257;
// The limit is inclusive: a function with code 40 is still bound to the menu, one with code 41 is
// skipped.
constexpr std::int32_t kLastMenuFunctionCode = 40;

// Device, level and name table numbers count as assigned only above zero; zero and negative values
// both mean nothing is there.
bool Positive(std::int32_t value) { return value > 0; }

}  // namespace

// The delegated constructor binds nothing, so an object made directly with WithoutStateTable gets
// no handlers from this class.
CLx4707::CLx4707() : CLx4707(WithoutStateTable{}) { BuildStateTable(); }

CLx4707::CLx4707(WithoutStateTable) : CLxPanelModel(kTraits) {}

CLx4707::~CLx4707() {
  // FinalDestruct has to run here, while the members of this class still exist; by the time the
  // base destructor runs they are gone.
  FinalDestruct();
  m_display.reset();
}

// The array reference accepts only a literal of four characters plus the terminator, so a tag of
// another length does not compile.
void CLx4707::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  BindTag(states, ConfigTag(tag), handler);
}

// Every handler acts only on a lit button; the press then counts as the last one (a second
// press of the same source button only takes again).
void CLx4707::BindTag(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler) {
  // The lambda keeps this, so the table must not outlive the panel or be handed to another one.
  // Any lamp answer other than kHandled is returned as it is and the handler does not run.
  StateTable().BindInStates(states, tag, [this, handler](LxPanelButton* button) {
    const int lit = CheckLitButton(button);
    const int answer = lit == kHandled ? (this->*handler)(button) : lit;
    // The index is stored after the handler, because OnXYSource and OnLimitedXYSource compare it
    // with the previous press. Stored earlier, it would match every time and a second-press take
    // could not be told from a new choice. A dark button is recorded too.
    if (button) m_lastPressed = button->index;
    return answer;
  });
}

void CLx4707::BuildStateTable() {
  // The numbers are PanelState values: 0 multi destination, 1 XY, 3 information, 4 and 5 limited
  // XY with and without a destination, 6 preview, 7 panel lock. A function with no binding in a
  // state has no handler from this table there.
  Bind({0, 1, 4, 6}, "BANT", &CLx4707::OnAliasToggle);
  Bind({0, 1, 4, 5}, "BBCT", &CLx4707::OnBroadcast);
  Bind({0, 1, 4, 5}, "BREV", &CLx4707::OnReverse);
  Bind({0, 1, 4, 5}, "BCHP", &CLx4707::OnChop);
  Bind({0, 1, 4, 5}, "BSVO", &CLx4707::OnSalvo);
  // This is the only binding for state 7, so the same button both locks and unlocks, and no other
  // function bound here acts while the panel is locked.
  Bind({0, 1, 4, 5, 7}, "BPLK", &CLx4707::OnPanelLock);
  Bind({0, 1, 4, 6}, "BSPV", &CLx4707::OnSourcePreview);
  Bind({0, 1, 4, 5}, "BINF", &CLx4707::OnInfo);
  Bind({3}, "BINF", &CLx4707::OnInfoExit);
  Bind({0, 1, 4, 5}, "BMNU", &CLx4707::OnMenu);
  Bind({1, 4, 5}, "BDFS", &CLx4707::OnDefaultState);
  Bind({0, 1, 4}, "BSSH", &CLx4707::OnSourceShift);
  Bind({4, 5}, "BDSH", &CLx4707::OnDestShift);
  Bind({4, 5}, "BSDS", &CLx4707::OnSourceDestShift);
  Bind({0}, "BSRC", &CLx4707::OnMDSource);
  // The page keys change meaning with the state: destinations in 0, levels in 1, 4 and 5, messages
  // in 3, and in 6 whichever of the first two the saved state calls for.
  Bind({0}, "BPUP", &CLx4707::OnMDPageUp);
  Bind({0}, "BPDN", &CLx4707::OnMDPageDown);
  Bind({1}, "BSRC", &CLx4707::OnXYSource);
  Bind({1}, "B_DL", &CLx4707::OnXYDestLock);
  Bind({1}, "B_DP", &CLx4707::OnXYDestProtect);
  Bind({1, 4}, "BLVL", &CLx4707::OnLevel);
  Bind({1}, "BNAL", &CLx4707::OnNoneAll);
  Bind({1}, "BPSC", &CLx4707::OnXYPreviousSource);
  Bind({1}, "B_FS", &CLx4707::OnXYFreeSource);
  Bind({1}, "BHLD", &CLx4707::OnXYHoldPreset);
  Bind({1, 4, 5}, "BPUP", &CLx4707::OnLevelPageUp);
  Bind({1, 4, 5}, "BPDN", &CLx4707::OnLevelPageDown);
  Bind({3}, "BPUP", &CLx4707::OnInfoPageUp);
  Bind({3}, "BPDN", &CLx4707::OnInfoPageDown);
  Bind({4}, "BSRC", &CLx4707::OnLimitedXYSource);
  Bind({4, 5}, "BDST", &CLx4707::OnLimitedXYDest);
  Bind({4, 5}, "B_SD", &CLx4707::OnLimitedXYSourceDest);
  Bind({4, 5}, "B_DL", &CLx4707::OnMDDestLock);
  Bind({4, 5}, "B_DP", &CLx4707::OnMDDestProtect);
  Bind({4}, "BPSC", &CLx4707::OnMDPreviousSource);
  Bind({4}, "B_FS", &CLx4707::OnMDFreeSource);
  Bind({4, 5}, "BHLD", &CLx4707::OnHoldPreset);
  Bind({6}, "BSRC", &CLx4707::OnPreviewSource);
  Bind({6}, "B_SD", &CLx4707::OnPreviewSourceDest);
  Bind({6}, "B_FS", &CLx4707::OnPreviewFreeSource);
  Bind({6}, "BSSH", &CLx4707::OnPreviewSourceShift);
  Bind({6}, "BSDS", &CLx4707::OnPreviewSourceDestShift);
  Bind({6}, "BTKE", &CLx4707::OnPreviewTake);
  Bind({6}, "BPUP", &CLx4707::OnPreviewPageUp);
  Bind({6}, "BPDN", &CLx4707::OnPreviewPageDown);
  // The menu takes every key of the low function codes and the three keys beside the screen;
  // it looks only at the index.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    if (CConfigAtom::ButtonFunctionCode(tag) > kLastMenuFunctionCode) continue;
    BindTag({kMenu}, tag, &CLx4707::OnMenuButton);
  }
  Bind({kMenu}, "BPLK", &CLx4707::OnMenuButton);
  Bind({kMenu}, "BSPV", &CLx4707::OnMenuButton);
  Bind({kMenu}, "BANT", &CLx4707::OnMenuButton);
}

void CLx4707::CreateDisplay() {
  // The paging handlers use m_display without a null test, so the display must be created before
  // the first press arrives.
  m_display = std::make_unique<CPanelDisplay4707>(RouteBuilder());
}

void CLx4707::AfterConfiguration() {
  SendExpansionIllumination();
}

// Returns false for a keyword it does not know, so the caller can tell that the line was not used.
// Each known keyword reads its own fields from the stream.
bool CLx4707::ParseModelLine(const std::string& keyword, std::istream& fields) {
  std::string word;
  if (keyword == "DEF_SRCMST") {
    ReadTabField(fields, &word);
    if (CConfigAtom::GetBool(word)) {
      // Only a true value has an effect. The take option is set at once as well, so that the first
      // take already uses it without waiting for a ResetTake.
      m_defaultSourceMaster = true;
      m_takeFlags[0] = kTakeOptionReverse;
    }
  } else if (keyword == "4702_TAKE_MODE") {
    ReadTabField(fields, &word);
    const std::int32_t index = CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(word));
    MutableSettings().xyTakeModeIndex = index;
    // Multi destination does not use take mode index 1 and gets 0 instead. Index 1 gives XY 1 and
    // multi destination 0, while index 2 gives 2 for both.
    MutableSettings().mdTakeModeIndex = index == 1 ? 0 : index;
  } else if (keyword == "USE_EIGHT_LINES") {
    ReadTabField(fields, &word);
    m_eightLines = CConfigAtom::GetBool(word);
    // The page size is also the step of the level and destination page keys; the information page
    // keeps its own fixed step of 8.
    m_linesPerPage = m_eightLines ? 8 : 4;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    fields >> m_aliasDefault;
    SetAliasMode(m_aliasDefault);
  } else if (keyword == "EIGHT_LEVEL_MAP") {
    // Clearing first means that a line with fewer numbers than the map has places leaves the rest
    // at zero.
    m_eightLevelMap.fill(0);
    for (std::int32_t& level : m_eightLevelMap) fields >> level;
    m_eightLevelMapFlag = false;
    // One level other than zero is enough to turn the map on; a map of zeros turns it off, and the
    // panel then starts in the level view.
    for (std::int32_t level : m_eightLevelMap) m_eightLevelMapFlag = m_eightLevelMapFlag || level != 0;
  } else {
    return false;
  }
  return true;
}

// Hold preset is the frame's HOLD_PRESET_DEFAULT; the current flag starts from it.
void CLx4707::SetAliasMode(std::int32_t mode) {
  // Zero or a negative mode falls back to table 257, so an m_aliasDefault left at 0 shows the
  // default names.
  m_nameTable = static_cast<std::uint32_t>(Positive(mode) ? mode : kDefaultNameTable);
}

bool CLx4707::InMultiDestinationState() const {
  // Preview, lock and information lie over a working state, so the saved state answers for them.
  const std::int32_t state = State() == kPreview || State() == kPanelLock || State() == kInformation ? m_savedState : State();
  return state == kMultiDestination;
}

bool CLx4707::SourceShiftedParam(const LxPanelButton& button, std::int32_t* source) const {
  // One assigned parameter is enough to pass. With parameters 12 and 40 the source is 12 unshifted
  // and 40 shifted; with 12 and 0 the shifted source is 0 and the answer is still true.
  if (!Positive(button.params[0]) && !Positive(button.params[1])) return false;
  *source = m_sourceShift ? button.params[1] : button.params[0];
  return true;
}

void CLx4707::ResetTake() {
  m_takeFlags.fill(0);
  if (m_defaultSourceMaster) m_takeFlags[0] = kTakeOptionReverse;
}

void CLx4707::EnterState(std::int32_t state) {
  // There is room for one saved state only. That is enough because the handlers calling this are
  // bound so that they enter lock, information, menu or preview from states 0, 1, 4 and 5 alone.
  // Entering one overlay from another would lose the state to return to.
  m_savedState = State();
  SetState(state);
}

void CLx4707::ReturnToSavedState() { SetState(m_savedState); }

// ---- common handlers ----

int CLx4707::OnAliasToggle(LxPanelButton* button) {
  // A negative parameter makes the button do nothing, while zero is accepted and selects the
  // default table. The second press goes back to the configured alias mode.
  if (button->params[0] < 0) return kHandled;
  m_aliasToggle = !m_aliasToggle;
  SetAliasMode(m_aliasToggle ? button->params[0] : m_aliasDefault);
  Redraw();
  return kHandled;
}

int CLx4707::OnBroadcast(LxPanelButton*) {
  // Switching off gives no option at all, even when reverse is the configured default; that
  // default returns with the next ResetTake. OnReverse works the same way.
  m_takeFlags[0] = m_takeFlags[0] == kTakeOptionBroadcast ? kTakeOptionNone : kTakeOptionBroadcast;
  Redraw();
  return kHandled;
}

int CLx4707::OnReverse(LxPanelButton*) {
  m_takeFlags[0] = m_takeFlags[0] == kTakeOptionReverse ? kTakeOptionNone : kTakeOptionReverse;
  Redraw();
  return kHandled;
}

int CLx4707::OnChop(LxPanelButton*) {
  m_takeFlags[1] = m_takeFlags[1] ? 0 : 1;
  Redraw();
  return kHandled;
}

int CLx4707::OnSourceShift(LxPanelButton*) {
  m_sourceShift = !m_sourceShift;
  Redraw();
  return kHandled;
}

int CLx4707::OnDestShift(LxPanelButton*) {
  m_destShift = !m_destShift;
  Redraw();
  return kHandled;
}

int CLx4707::OnSourceDestShift(LxPanelButton*) {
  m_sourceDestShift = !m_sourceDestShift;
  Redraw();
  return kHandled;
}

int CLx4707::OnPanelLock(LxPanelButton*) {
  // The flag decides the direction, so it has to change together with the state; it is flipped
  // below for both branches.
  if (m_panelLock) {
    ReturnToSavedState();
  } else {
    EnterState(kPanelLock);
  }
  m_panelLock = !m_panelLock;
  Redraw();
  return kHandled;
}

int CLx4707::OnInfo(LxPanelButton*) {
  m_infoPageOffset = 0;
  EnterState(kInformation);
  m_display->SetFirstEntry(0);
  Redraw();
  return kHandled;
}

int CLx4707::OnInfoExit(LxPanelButton*) {
  ReturnToSavedState();
  Redraw();
  return kHandled;
}

int CLx4707::OnMenu(LxPanelButton*) {
  // The request is repeated on each opening of the menu until the versions have arrived.
  if (!VersionsReceived()) SendVersionRequest();
  // Each visit starts fresh: a number half typed earlier is dropped, and -1 means that no
  // illumination choice is made yet.
  m_enteredNumber = 0;
  m_pin.Open();
  m_illuminationSelection = -1;
  EnterState(kMenu);
  m_menuPage = kMainPage;
  Redraw();
  return kHandled;
}

int CLx4707::OnSourcePreview(LxPanelButton*) {
  CRouteBuilder* builder = RouteBuilder();
  if (State() == kPreview) {
    ReturnToSavedState();
    // ReturnToSavedState leaves m_savedState unchanged, so it still tells which route the preview
    // worked on. Clearing that route's latch keeps a take armed in preview from carrying over into
    // the normal state.
    if (m_savedState != kMultiDestination) {
      builder->XYRoute().ClearTakeLatch();
    } else {
      builder->MDRoute().ClearTakeLatch();
    }
  } else {
    // No source button is marked as previewed, and old XY presets are dropped so that they cannot
    // be taken from the preview by mistake.
    m_previewButton = -1;
    builder->XYRoute().ClearAllPresets();
    EnterState(kPreview);
  }
  Redraw();
  return kHandled;
}

int CLx4707::OnSalvo(LxPanelButton* button) {
  PressSalvoButton(button->params[0]);
  return kHandled;
}

// ---- default state ----

int CLx4707::OnDefaultState(LxPanelButton*) {
  ResetToDefaultState();
  return kHandled;
}

void CLx4707::ResetToDefaultState() {
  CRouteBuilder* builder = RouteBuilder();
  // Without a route builder nothing is reset, not even the fields that do not need one.
  if (!builder) return;
  const PanelSettings& settings = Settings();
  m_holdPreset = settings.holdPresetDefault;
  m_selectedLevel = 0;
  m_currentMDEntry = 0;
  m_levelPageOffset = 0;
  m_mdPageOffset = 0;
  m_sourceShift = false;
  m_destShift = false;
  m_sourceDestShift = true;
  m_infoPageOffset = 0;
  ResetTake();
  const std::int32_t destination = settings.xyDestination;
  CMultiDstRoute& md = builder->MDRoute();
  // SDST and BKWY work in the XY state, MDST in multi destination and LMXY in one of the two
  // limited states. An unknown mode keeps the present state, although the fields above are already
  // reset.
  switch (Mode()) {
    case ConfigTag("SDST"):
      BuildMultiDestinationList(true);
      SetState(kXY);
      // With an eight-level map the panel opens on the map page and page down leads to the level
      // view; without one it opens in the level view directly.
      m_levelView = !m_eightLevelMapFlag;
      builder->SetSingleXYDestinationID(destination, m_holdPreset);
      break;
    case ConfigTag("MDST"):
      SetState(kMultiDestination);
      m_levelView = true;
      BuildMultiDestinationList(false);
      md.DeselectAllMDDests();
      md.SelectEntry(destination);
      break;
    case ConfigTag("LMXY"):
      BuildMultiDestinationList(true);
      md.DeselectAllMDDests();
      // An xyDestination of 0 is not put in the list, so a limited panel without a configured
      // destination starts in the state that waits for a destination press.
      if (md.FindEntry(destination)) {
        md.SelectEntry(destination);
        SetState(kLimitedWithDest);
        m_levelView = !m_eightLevelMapFlag;
        if (Positive(destination)) builder->SetSingleXYDestinationID(destination, false);
      } else {
        SetState(kLimitedWithoutDest);
      }
      break;
    case ConfigTag("BKWY"):
      SetState(kXY);
      m_levelView = !m_eightLevelMapFlag;
      builder->SetSingleXYDestinationID(destination, false);
      break;
    default:
      break;
  }
  Log(llmLxDebug, "Calling RebuildNotifications().");
  // This comes after the list, the selection and the XY destination are settled, so that the
  // notifications are built for the new set.
  builder->RebuildNotifications();
  Redraw();
}

void CLx4707::BuildMultiDestinationList(bool fromDestinationButtons) {
  CRouteBuilder* builder = RouteBuilder();
  CButtonArray& buttons = Buttons();
  // The set drops duplicates and sorts the device numbers, so the slots follow the numbers and not
  // the order of the buttons.
  std::set<std::int32_t> devices;
  auto collect = [&](const char (&tag)[5], std::initializer_list<int> params) {
    const std::vector<std::int32_t>* found = buttons.FindButtonsByFunction(ConfigTag(tag));
    if (!found) return;
    for (std::int32_t index : *found) {
      for (int param : params) devices.insert(buttons.GetButton(index)->params[static_cast<std::size_t>(param)]);
    }
  };
  if (fromDestinationButtons) {
    // BDST carries a plain and a shifted destination, B_SD has its destination in the second
    // parameter, and BSRC, used for multi destination, in the third.
    collect("BDST", {0, 1});
    collect("B_SD", {1});
    if (Settings().xyDestination != 0) devices.insert(Settings().xyDestination);
  } else {
    collect("BSRC", {2});
  }
  // The limit is one above the number of distinct values. Values 30, 12, 0 and 12 become 0, 12 and
  // 30, so the limit is 4. Zero uses up slot 0 without an entry, 12 gets slot 1 and 30 gets slot
  // 2.
  builder->SetMultiDestLimit(static_cast<std::int32_t>(devices.size()) + 1);
  std::int32_t slot = 0;
  for (std::int32_t device : devices) {
    if (Positive(device)) builder->AddSystemMDDestination(device, slot, fromDestinationButtons, true);
    ++slot;
  }
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

// ---- paging ----

void CLx4707::PagePanel(std::int32_t* offset, std::int32_t step) {
  *offset += step;
  m_display->SetFirstEntry(*offset);
  Redraw();
}

void CLx4707::LevelPageDown() {
  if (m_levelView) {
    m_levelPageOffset += m_linesPerPage;
    m_display->SetFirstEntry(m_levelPageOffset);
  } else {
    // Leaving the map page only changes the view and keeps the offset. With a map and four lines,
    // two presses down give level view at 0 and then offset 4; two presses up give 0 and then the
    // map page again.
    m_levelView = true;
  }
  Redraw();
}

void CLx4707::LevelPageUp() {
  if (m_levelPageOffset != 0 || !m_eightLevelMapFlag) {
    m_levelPageOffset -= m_linesPerPage;
    m_display->SetFirstEntry(m_levelPageOffset);
  } else {
    m_levelView = false;
  }
  Redraw();
}

int CLx4707::OnMDPageUp(LxPanelButton*) {
  PagePanel(&m_mdPageOffset, -m_linesPerPage);
  return kHandled;
}
int CLx4707::OnMDPageDown(LxPanelButton*) {
  PagePanel(&m_mdPageOffset, m_linesPerPage);
  return kHandled;
}
int CLx4707::OnInfoPageUp(LxPanelButton*) {
  PagePanel(&m_infoPageOffset, -kInfoStep);
  return kHandled;
}
int CLx4707::OnInfoPageDown(LxPanelButton*) {
  PagePanel(&m_infoPageOffset, kInfoStep);
  return kHandled;
}
int CLx4707::OnLevelPageUp(LxPanelButton*) {
  LevelPageUp();
  return kHandled;
}
int CLx4707::OnLevelPageDown(LxPanelButton*) {
  LevelPageDown();
  return kHandled;
}
int CLx4707::OnPreviewPageUp(LxPanelButton* button) {
  return m_savedState != kMultiDestination ? OnLevelPageUp(button) : OnMDPageUp(button);
}
int CLx4707::OnPreviewPageDown(LxPanelButton* button) {
  return m_savedState != kMultiDestination ? OnLevelPageDown(button) : OnMDPageDown(button);
}

// ---- route steps ----

void CLx4707::RunMonitorForXYSlot() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // The source comes from the preset of the first available level, so this belongs after a preset
  // is loaded and before the take. With no such level the monitor is left alone.
  if (CSingleLevelRoute* level = xy.FindLevelAtSlot(xy.FirstAvailableSlot())) ShowOnStatusMonitor(level->Preset().lDevID);
}

void CLx4707::RunMonitorForFirstMDEntry() {
  CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().GetFirstSelectedEntry();
  if (!entry) return;
  if (CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot())) {
    ShowOnStatusMonitor(level->Preset().lDevID);
  }
}

// The XY take and what follows it: options back to their default, all levels again unless the
// preset is held.
void CLx4707::TakeXYWithLevelReset(bool resetLevels) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  // Without an available level there is no take, but the options are still reset, so they never
  // stay on for a later press.
  if (xy.FindLevelAtSlot(xy.FirstAvailableSlot())) builder->ExecuteXYTake(m_takeFlags);
  ResetTake();
  if (resetLevels && !m_holdPreset) {
    xy.SelectAllLevels();
    m_selectedLevel = 0;
  }
}

// Only the entry of `destination` (when the list has one) is selected and preset with `source`.
void CLx4707::PresetMDEntryAndRebuild(std::int32_t destination, std::int32_t source) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  // Selection, latch and presets are cleared first so that nothing from an earlier press goes
  // along with this one. If the destination is not in the list, no entry is selected when the
  // preset is made.
  md.DeselectAllMDDests();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  if (md.FindEntry(destination)) md.SelectEntry(destination);
  PresetMDAndRebuild(source);
}

void CLx4707::PresetMDAndRebuild(std::int32_t source) {
  CRouteBuilder* builder = RouteBuilder();
  builder->MDRoute().SetPresetDeviceWithTieline(source);
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
}

void CLx4707::TakeMDFromPreset(std::int32_t source) {
  // The source is used only for the monitor; the take itself works on the presets already in the
  // multi destination route.
  ShowOnStatusMonitor(source);
  RouteBuilder()->ExecuteMDTake(m_takeFlags);
  ResetTake();
}

// ---- multi destination ----

int CLx4707::OnMDSource(LxPanelButton* button) {
  if (!Positive(button->params[0])) return kHandled;
  // Each source button brings its own destination in the third parameter. With 12, 40 and 7, a
  // press sends 12 to destination 7, or 40 to 7 while the source shift is on.
  const std::int32_t source = m_sourceShift ? button->params[1] : button->params[0];
  PresetMDEntryAndRebuild(button->params[2], source);
  TakeMDFromPreset(source);
  Redraw();
  return kHandled;
}

// ---- XY ----

int CLx4707::OnXYSource(LxPanelButton* button) {
  std::int32_t source = 0;
  if (!SourceShiftedParam(*button, &source)) return kHandled;
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  // A second press of the same button while the route can take skips the preset and goes straight
  // to the take. Any other button in between, a shift key included, makes the next press a new
  // choice.
  if (!xy.CanTake() || button->index != m_lastPressed) {
    xy.ClearTakeLatch();
    if (!xy.IsBreakaway() && button->params[2] != xy.DestinationDevice()) {
      builder->SetSingleXYDestinationID(Settings().xyDestination, false);
    }
    builder->SetXYPresetDevice(source, true);
    ShowOnStatusMonitor(source);
  }
  TakeXYWithLevelReset(true);
  Redraw();
  return kHandled;
}

int CLx4707::OnXYPreviousSource(LxPanelButton*) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, false);
  RunMonitorForXYSlot();
  TakeXYWithLevelReset(true);
  Redraw();
  return kHandled;
}

int CLx4707::OnXYFreeSource(LxPanelButton*) {
  RouteBuilder()->LoadXYFreeSource(false);
  RunMonitorForXYSlot();
  TakeXYWithLevelReset(true);
  Redraw();
  return kHandled;
}

int CLx4707::OnXYDestLock(LxPanelButton*) {
  RouteBuilder()->TryXYDestLock();
  Redraw();
  return kHandled;
}

int CLx4707::OnXYDestProtect(LxPanelButton*) {
  RouteBuilder()->TryXYDestProtect();
  Redraw();
  return kHandled;
}

int CLx4707::OnLevel(LxPanelButton* button) {
  m_selectedLevel = 0;
  const std::int32_t level = button->params[0];
  if (!Positive(level)) return kHandled;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const bool breakaway = xy.IsBreakaway();
  // Outside breakaway the first level press selects that level alone; in breakaway each press
  // toggles one level and leaves the others as they are.
  if (!breakaway) {
    xy.DeselectAllLevels();
    xy.SelectLevel(level);
  } else if (xy.IsLevelSelected(level)) {
    xy.DeselectLevel(level);
  } else {
    xy.SelectLevel(level);
  }
  // Breakaway is asked again because the selection has just changed. A level that was switched
  // off, or is not part of a breakaway, leaves m_selectedLevel at 0.
  if (xy.IsBreakaway() && xy.IsLevelSelected(level)) m_selectedLevel = level;
  Redraw();
  return kHandled;
}

int CLx4707::OnNoneAll(LxPanelButton*) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // One selected level is enough for the button to mean none; only an empty selection makes it
  // mean all.
  if (xy.CountSelectedLevels() < 1) {
    xy.SelectAllLevels();
  } else {
    xy.DeselectAllLevels();
  }
  m_selectedLevel = 0;
  Redraw();
  return kHandled;
}

int CLx4707::OnXYHoldPreset(LxPanelButton*) {
  m_selectedLevel = 0;
  m_holdPreset = !m_holdPreset;
  Redraw();
  return kHandled;
}

int CLx4707::OnHoldPreset(LxPanelButton*) {
  m_holdPreset = !m_holdPreset;
  Redraw();
  return kHandled;
}

// ---- limited XY ----

int CLx4707::OnLimitedXYDest(LxPanelButton* button) {
  if (!Positive(button->params[0]) && !Positive(button->params[1])) return kHandled;
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  const std::int32_t destination = m_destShift ? button->params[1] : button->params[0];
  // An empty answer keeps the entry shown so far. The XY route gets the same destination below,
  // because a source press with one selected entry takes through XY.
  if (const std::optional<std::int32_t> shown = md.PressDestination(destination, m_holdPreset)) {
    m_currentMDEntry = *shown;
  }
  builder->SetSingleXYDestinationID(destination, m_holdPreset);
  if (md.HasAnyDestination()) {
    SetState(kLimitedWithDest);
  } else {
    m_currentMDEntry = -1;
    SetState(kLimitedWithoutDest);
  }
  Redraw();
  return kHandled;
}

int CLx4707::OnLimitedXYSource(LxPanelButton* button) {
  std::int32_t source = 0;
  if (!SourceShiftedParam(*button, &source)) return kHandled;
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  // Exactly one selected entry uses the XY route with its second-press rule. Any other count, zero
  // included, presets and takes through the multi destination route.
  if (md.CountSelectedEntries() == 1) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    if (entry && Positive(entry->DestinationDevice())) {
      CSingleDstRoute& xy = builder->XYRoute();
      if (!xy.CanTake() || button->index != m_lastPressed) {
        builder->SetXYPresetDevice(source, true);
        ShowOnStatusMonitor(source);
      }
      builder->ExecuteXYTake(m_takeFlags);
      ResetTake();
      if (!m_holdPreset) {
        xy.SelectAllLevels();
        m_selectedLevel = 0;
      }
    }
  } else {
    md.ClearTakeLatch();
    PresetMDAndRebuild(source);
    TakeMDFromPreset(source);
  }
  Redraw();
  return kHandled;
}

int CLx4707::OnLimitedXYSourceDest(LxPanelButton* button) {
  if (!Positive(button->params[0]) || !Positive(button->params[1])) return kHandled;
  // The XY route is moved to the same destination first, so both routes point at it when the multi
  // destination take runs.
  RouteBuilder()->SetSingleXYDestinationID(button->params[1], m_holdPreset);
  PresetMDEntryAndRebuild(button->params[1], button->params[0]);
  TakeMDFromPreset(button->params[0]);
  Redraw();
  return kHandled;
}

int CLx4707::OnMDPreviousSource(LxPanelButton*) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
  // The order matters: the load makes the preset, the monitor reads it, and the take then uses it
  // up together with the options.
  RunMonitorForFirstMDEntry();
  RouteBuilder()->ExecuteMDTake(m_takeFlags);
  ResetTake();
  Redraw();
  return kHandled;
}

int CLx4707::OnMDFreeSource(LxPanelButton*) {
  RouteBuilder()->LoadMDFreeSource();
  RunMonitorForFirstMDEntry();
  RouteBuilder()->ExecuteMDTake(m_takeFlags);
  ResetTake();
  Redraw();
  return kHandled;
}

int CLx4707::OnMDDestLock(LxPanelButton*) {
  RouteBuilder()->TryMDDestLock();
  Redraw();
  return kHandled;
}

int CLx4707::OnMDDestProtect(LxPanelButton*) {
  RouteBuilder()->TryMDDestProtect();
  Redraw();
  return kHandled;
}

// ---- preview: presets without a take, then the take button ----

int CLx4707::OnPreviewSource(LxPanelButton* button) {
  m_previewButton = button->index;
  CRouteBuilder* builder = RouteBuilder();
  const std::int32_t source = m_sourceShift ? button->params[1] : button->params[0];
  const bool assigned = Positive(button->params[0]) || Positive(button->params[1]);
  // In multi destination the preset goes to the destination the button itself names, so the entry
  // selected before the preview is replaced.
  if (m_savedState == kMultiDestination) {
    PresetMDEntryAndRebuild(button->params[2], source);
    Redraw();
    return kHandled;
  }
  if (!assigned) return kHandled;
  if (Mode() == ConfigTag("BKWY") || Mode() == ConfigTag("SDST")) {
    builder->XYRoute().ClearTakeLatch();
  } else {
    // In limited XY the destination comes from the first selected entry. Without one there is
    // nothing to preset, and the handler only redraws to show the pressed button.
    CMultiDstRouteEntry* entry = builder->MDRoute().GetFirstSelectedEntry();
    if (!entry || !Positive(entry->DestinationDevice())) {
      Redraw();
      return kHandled;
    }
    builder->SetSingleXYDestinationID(entry->DestinationDevice(), false);
  }
  builder->SetXYPresetDevice(source, true);
  Redraw();
  return kHandled;
}

int CLx4707::OnPreviewSourceDest(LxPanelButton* button) {
  if (Positive(button->params[0])) m_previewButton = button->index;
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  if (md.CountSelectedEntries() == 1) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    if (Positive(entry->DestinationDevice())) builder->SetSingleXYDestinationID(entry->DestinationDevice(), false);
    builder->SetXYPresetDevice(button->params[0], true);
  } else {
    md.ClearTakeLatch();
    PresetMDAndRebuild(button->params[0]);
  }
  Redraw();
  return kHandled;
}

int CLx4707::OnPreviewFreeSource(LxPanelButton* button) {
  m_previewButton = button->index;
  RouteBuilder()->LoadXYFreeSource(false);
  Redraw();
  return kHandled;
}

int CLx4707::OnPreviewSourceShift(LxPanelButton*) {
  // The shift changes which source a button stands for, so the mark on the previewed button no
  // longer fits and is removed.
  m_previewButton = -1;
  m_sourceShift = !m_sourceShift;
  Redraw();
  return kHandled;
}

int CLx4707::OnPreviewSourceDestShift(LxPanelButton*) {
  m_previewButton = -1;
  m_sourceDestShift = !m_sourceDestShift;
  Redraw();
  return kHandled;
}

int CLx4707::OnPreviewTake(LxPanelButton*) {
  CRouteBuilder* builder = RouteBuilder();
  if (m_savedState != kMultiDestination) {
    if (builder->XYRoute().CountTakeableLevels() > 0) {
      RunMonitorForXYSlot();
      // Levels go back to all only when the preview was opened from the XY state; from a limited
      // state the level selection is kept.
      TakeXYWithLevelReset(m_savedState == kXY);
      Redraw();
      return kHandled;
    }
  } else if (builder->MDRoute().CountTakeableLevels() > 0) {
    RunMonitorForFirstMDEntry();
    builder->ExecuteMDTake(m_takeFlags);
    ResetTake();
    Redraw();
    return kHandled;
  }
  // Reached only when nothing could be taken: the refusal is cleared, while the take options stay
  // set and this handler does not redraw.
  builder->ClearInUseRefusal();
  return kHandled;
}

// ---- posted messages ----

HRESULT CLx4707::PostPanelMessage(PanelUpdate update) {
  // The lock covers the base class work and the redraw together, so a press cannot change the
  // state between them.
  std::lock_guard guard(PanelLock());
  const HRESULT result = CLxPanelModel::PostPanelMessage(update);
  // During a download the redraw is held back so that it does not replace the download screen, and
  // such a notification is not counted for the salvo buttons either.
  if (update == PanelUpdate::kNotification && !IsDownloading()) {
    Redraw();
    SalvoButtons().CountPost();
  }
  return result;
}

}  // namespace lx::panel
