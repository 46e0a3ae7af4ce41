// The 4709's construction, configuration keywords, local file, dispatch table and handlers.
#include "Lx4709.h"

#include <set>
#include <sstream>

#include "Platform/Sys/TickCount.h"
#include "XYRoutePanel.h"

namespace lx::panel {

namespace {

// Drives a route panel as a state machine: a key press is matched by the panel's state and the
// key's function tag to a handler, which acts on the route builder. Device keys and typed names
// set a source preset or a destination, and a take then carries the preset out. The dispatch table
// is filled at construction, configuration lines add the options and the destination list, and
// ResetToDefaultState chooses the opening state. The handlers share the name entry, salvo number,
// take flags, breakaway level and time stamps, so a mode change must reset whichever of these
// should not carry over.
constexpr std::uint32_t kDefaultTimeoutMs = 30000;
constexpr PanelModelTraits kTraits{"4709", "LX4709", "local.709", "Lx4709", CLx4709::kButtons, 6};

bool ReadFlag(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

// The function codes that act as numbered keys on the set-up pages.
bool IsSetupKeyCode(std::int32_t code) {
  // Codes up to 40 pass except 20, and above 40 only the five listed ones do: 40 and 43 pass,
  // while 41, 42 and 47 do not.
  return (code <= 40 && code != 20) || code == 43 || code == 46 || code == 48 || code == 49 || code == 54;
}

}  // namespace

// Delegates first, so the base and all members are complete before the table is filled. The other
// constructor leaves the table empty for a caller that supplies its own bindings.
CLx4709::CLx4709() : CLx4709(WithoutStateTable{}) { FillDispatchTable(); }

CLx4709::CLx4709(WithoutStateTable) : CTextPanelModel(kTraits, k4709SetupKeys) {}

// Called here because this class's members still exist and its overrides still apply; by the time
// a base destructor runs, both are gone.
CLx4709::~CLx4709() { FinalDestruct(); }

// Both time-outs are the system's preset time-out; 30 s without one.
void CLx4709::AfterConfiguration() {
  m_allLevelTimeoutMs = m_breakawayTimeoutMs = SystemPresetTimeoutMs(kDefaultTimeoutMs);
}

// A notification update redraws too, so that a time-out that ran out ends with it.
HRESULT CLx4709::PostPanelMessage(PanelUpdate update) {
  const HRESULT result = CLxPanelModel::PostPanelMessage(update);
  // A failed update is not drawn, nor is any update during a download. The lock below is taken
  // only after the base call has returned and covers the redraw alone.
  if (update == PanelUpdate::kNotification && SUCCEEDED(result) && !IsDownloading()) {
    std::lock_guard guard(PanelLock());
    Redraw();
  }
  return result;
}

void CLx4709::Bind(std::initializer_list<std::int32_t> states, std::int32_t tag, Handler handler) {
  BindLit(states, tag, handler);
}

// A tag may be bound once per state with a different handler, which is how the page and take keys
// change meaning with the mode. A new state needs its own bindings here, or its keys find no
// handler in this table.
void CLx4709::FillDispatchTable() {
  const std::initializer_list<std::int32_t> kXY{kXYSource, kXYDest};
  const std::initializer_list<std::int32_t> kXYAndSalvo{kXYSource, kXYDest, kSalvoList};
  Bind(kXY, ConfigTag("BSRC"), &CLx4709::OnXYSourceButton);
  Bind(kXY, ConfigTag("BDST"), &CLx4709::OnXYDestButton);
  Bind(kXY, ConfigTag("B_DP"), &CLx4709::OnXYDestProtect);
  Bind(kXY, ConfigTag("B_DL"), &CLx4709::OnXYDestLock);
  Bind(kXYAndSalvo, ConfigTag("BSVO"), &CLx4709::OnSalvoButton);
  Bind(kXY, ConfigTag("BCHP"), &CLx4709::OnChopToggle);
  Bind(kXY, ConfigTag("BLVL"), &CLx4709::OnLevelButton);
  Bind(kXY, ConfigTag("BPSC"), &CLx4709::OnXYPreviousSource);
  Bind(kXY, ConfigTag("BTKE"), &CLx4709::OnXYTake);
  Bind({kSalvoList}, ConfigTag("BTKE"), &CLx4709::OnSalvoTake);
  Bind(kXY, ConfigTag("BMNU"), &CLx4709::OnMenuButton);
  Bind({kSetupMenu}, ConfigTag("BMNU"), &CLx4709::OnMenuButton);
  Bind({kXYSource, kXYDest, kSalvoList, kLevelSelect}, ConfigTag("BCLR"), &CLx4709::OnClearButton);
  Bind({kXYSource, kXYDest, kLevelSelect}, ConfigTag("BCTG"), &CLx4709::OnCategoryButton);
  Bind({kXYSource, kXYDest, kSalvoList, kLevelSelect}, ConfigTag("BSMD"), &CLx4709::EnterXYSourceMode);
  Bind(kXYAndSalvo, ConfigTag("BDMD"), &CLx4709::EnterXYDestMode);
  Bind({kXYSource}, ConfigTag("BPUP"), &CLx4709::OnSourcePageUp);
  Bind({kXYSource}, ConfigTag("BPDN"), &CLx4709::OnSourcePageDown);
  Bind({kXYDest}, ConfigTag("BPUP"), &CLx4709::OnDestPageUp);
  Bind({kXYDest}, ConfigTag("BPDN"), &CLx4709::OnDestPageDown);
  Bind({kSalvoList}, ConfigTag("BPUP"), &CLx4709::OnSalvoPageUp);
  Bind({kSalvoList}, ConfigTag("BPDN"), &CLx4709::OnSalvoPageDown);
  Bind({kLevelSelect}, ConfigTag("BPUP"), &CLx4709::OnLevelPageUp);
  Bind({kLevelSelect}, ConfigTag("BPDN"), &CLx4709::OnLevelPageDown);
  Bind(kXY, ConfigTag("B_FS"), &CLx4709::OnXYFreeSource);
  Bind(kXY, ConfigTag("BBCT"), &CLx4709::OnBroadcastToggle);
  Bind(kXY, ConfigTag("BREV"), &CLx4709::OnReverseToggle);
  // This is the only binding for kLocked, so the lock key is the one key this table answers on a
  // locked panel.
  Bind({kXYSource, kXYDest, kLocked}, ConfigTag("BPLK"), &CLx4709::OnPanelLock);
  Bind(kXY, ConfigTag("BQSR"), &CLx4709::OnQuickSource);
  Bind(kXYAndSalvo, ConfigTag("BSDM"), &CLx4709::OnXYSrcDstToggle);
  Bind({kLevelSelect}, ConfigTag("BSDM"), &CLx4709::EnterXYSourceMode);
  Bind({kXYSource}, ConfigTag("BLVM"), &CLx4709::EnterLevelSelect);
  // A second press of the level key leaves level selection: in this state OnClearButton skips its
  // name branch, returns to all levels and enters source mode.
  Bind({kLevelSelect}, ConfigTag("BLVM"), &CLx4709::OnClearButton);
  Bind({kXYSource}, ConfigTag("BANT"), &CLx4709::OnAliasNamesToggle);
  // On the set-up pages the keys act by their index, whatever their function. Tags that share a
  // code share its entry, so every tag is bound.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    if (IsSetupKeyCode(CConfigAtom::ButtonFunctionCode(tag))) Bind({kSetupMenu}, tag, &CLx4709::OnSetupKey);
  }
}

void CLx4709::CreateDisplay() { SetTextDisplay(std::make_unique<CLxFourLineDisplay>(RouteBuilder())); }

// Configuration --------------------------------------------------------------------------------

void CLx4709::ParseConfigLine(const std::string& line) {
  // The base handles the line first, so the list below is built from settings that already include
  // it. The new stream starts again at the keyword. Buttons defined after a PANEL_CONFIG line
  // enter the list only when another such line follows.
  CLxPanelModel::ParseConfigLine(line);
  std::istringstream fields(line);
  if (ReadTabField(fields) == "PANEL_CONFIG") BuildDestinationList();
}

// Expects the keyword to be consumed already, so that the next field is the value. The shared XY
// keywords are tried first; false reports a keyword that neither place knows.
bool CLx4709::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (ParseXYPanelLine(keyword, fields, &m_options)) return true;
  if (keyword == "RETURN_ALLLEVEL_AFTER_TAKE_AND_TIMEOUT") {
    m_returnAllLevel = ReadFlag(fields);
  } else if (keyword == "RETURN_FROM_BREAKAWAY_STATUS_AFTER_TIMEOUT") {
    m_returnFromBreakaway = ReadFlag(fields);
  } else {
    return false;
  }
  return true;
}

// The destinations of the destination buttons defined so far and the default destination, in
// ascending order, as the route builder's multi-destination list.
void CLx4709::BuildDestinationList() {
  CRouteBuilder* builder = RouteBuilder();
  if (!builder) return;
  // The set both sorts the devices and drops duplicates, so two keys for one destination yield one
  // entry.
  std::set<std::int32_t> devices;
  for (const std::int32_t tag : {ConfigTag("BDST"), ConfigTag("B_SD")}) {
    const std::vector<std::int32_t>* keys = Buttons().FindButtonsByFunction(tag);
    if (!keys) continue;
    for (std::int32_t index : *keys) {
      const LxPanelButton* key = Buttons().GetButton(index);
      // A BDST key contributes its first two parameters, a B_SD key only the second.
      if (tag == ConfigTag("BDST")) devices.insert(key->params[0]);
      devices.insert(key->params[1]);
    }
  }
  if (Settings().xyDestination != 0) devices.insert(Settings().xyDestination);
  builder->SetMultiDestLimit(static_cast<std::int32_t>(devices.size()) + 1);
  std::int32_t position = 0;
  for (std::int32_t device : devices) {
    // A device that is not positive is left out but still uses up a position and counts towards
    // the limit. With the set -1, 3, 5 the limit is 4, and 3 and 5 go to positions 1 and 2.
    if (device > 0) builder->AddSystemMDDestination(device, position, true, true);
    ++position;
  }
  builder->UpdateMDTally();
}

// The local file keeps the illumination only; a missing file leaves the configured levels.
void CLx4709::LoadLocalConfig() {
  const std::optional<PanelLocalSettings> local = ReadPanelLocalFile(LocalFilePath());
  // The file can be present without an illumination entry, hence the two tests. Applying and
  // sending follow in every case, so the configured levels reach the panel too.
  if (local && local->illumination) MutableSettings().illumination = *local->illumination;
  ApplyIllumination();
  Log(llmLxDebug, "Calling SendIllumination().");
  SendIllumination();
}

// Common steps ---------------------------------------------------------------------------------

void CLx4709::ClearNameEntry() { m_name.Clear(); }

CSingleLevelRoute* CLx4709::CurrentSlotLevel() const {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  return route.FindLevelAtSlot(route.FirstAvailableSlot());
}

// A breakaway level takes precedence over the first available slot. The result can be null, so
// test it before use.
CSingleLevelRoute* CLx4709::ShownLevel() const {
  if (m_breakawayLevel > 0) return RouteBuilder()->XYRoute().FindLevelById(m_breakawayLevel);
  return CurrentSlotLevel();
}

void CLx4709::ResetToDefaultState() {
  m_breakawayLevel = 0;
  m_name.Clear();
  m_salvoNumber = 0;
  ResetTakeFlags(m_options);
  const std::int32_t destination = Settings().xyDestination;
  // The destination is set before the notifications are rebuilt and the display drawn, so both
  // work with the new one. Without a default destination the panel opens in destination mode: 0
  // gives kXYDest, 12 gives kXYSource.
  RouteBuilder()->SetSingleXYDestinationID(destination > 0 ? destination : 0, false);
  SetState(destination < 1 ? kXYDest : kXYSource);
  // Read after SetState, unlike in the mode changes, so the state to return to is the opening
  // state itself and not one from before the reset.
  m_returnState = State();
  Log(llmLxDebug, "Calling RebuildNotifications().");
  RouteBuilder()->RebuildNotifications();
  Redraw();
}

// Slot -1 stands for all levels and breakaway level 0 for no breakaway; both must agree with the
// route's selection. The two time stamps are left alone, so callers that want them dropped set
// them to 0 themselves.
void CLx4709::ResetToAllLevels() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  route.SelectAllLevels();
  route.ClearAllPresets();
  m_breakawayLevel = 0;
  ResetTakeFlags(m_options);
  m_selectedSlot = -1;
  m_levelText = kAllLevels;
}

// Mode changes ---------------------------------------------------------------------------------

void CLx4709::EnterXYSourceMode(LxPanelButton&) {
  m_returnState = State();
  SetState(kXYSource);
  m_name.SetScrolling(false);
  ClearNameEntry();
  m_salvoNumber = 0;
}

void CLx4709::EnterXYDestMode(LxPanelButton&) {
  m_returnState = State();
  SetState(kXYDest);
  ClearNameEntry();
  m_salvoNumber = 0;
  m_name.SetScrolling(false);
  ResetToAllLevels();
}

void CLx4709::OnXYSrcDstToggle(LxPanelButton&) {
  // The old state must be saved before SetState replaces it. From the salvo list the toggle leads
  // to destination mode, as it does from source mode.
  m_returnState = State();
  if (State() == kXYDest) {
    SetState(kXYSource);
  } else {
    ResetToAllLevels();
    m_takeTime = 0;
    m_levelSelectTime = 0;
    SetState(kXYDest);
  }
  m_name.SetScrolling(false);
  ClearNameEntry();
  m_salvoNumber = 0;
}

void CLx4709::OnSalvoButton(LxPanelButton&) {
  m_salvoNumber = 0;
  ClearNameEntry();
  m_returnState = State();
  SetState(kSalvoList);
}

void CLx4709::EnterLevelSelect(LxPanelButton&) {
  if (m_returnFromBreakaway) m_levelSelectTime = GetTickCount();
  m_returnState = State();
  SetState(kLevelSelect);
  m_name.SetScrolling(false);
  ClearNameEntry();
  m_salvoNumber = 0;
  // StepLevel wraps at the slot count, so the count must be current before the call. Starting from
  // -1, the forward step lands on the first usable slot and selects it at once.
  m_slotCount = RouteBuilder()->XYRoute().GetSlotCount();
  m_selectedSlot = -1;
  StepLevel(true);
}

void CLx4709::OnClearButton(LxPanelButton& button) {
  // While a name is being entered, clear takes back one step of it only. Otherwise, and in the
  // salvo list or level selection, it resets the levels and ends in source mode, even when pressed
  // in destination mode.
  if (m_name.HasCategory() && (State() == kXYDest || State() == kXYSource)) {
    ClearName(State() == kXYSource, button);
    return;
  }
  ResetToAllLevels();
  m_takeTime = 0;
  m_levelSelectTime = 0;
  EnterXYSourceMode(button);
}

void CLx4709::OnPanelLock(LxPanelButton&) {
  if (m_locked) {
    SetState(m_returnState);
    m_locked = false;
  } else {
    m_locked = true;
    Buttons().ClearAllLamps();
    // Saved before the state becomes kLocked, since unlocking goes back to exactly this state.
    m_returnState = State();
    SetState(kLocked);
  }
}

// Device buttons and route actions --------------------------------------------------------------

void CLx4709::OnXYSourceButton(LxPanelButton& button) {
  RouteBuilder()->SetXYPresetDevice(button.params[0], false);
  ShowOnPresetMonitor(button.params[0]);
  ClearNameEntry();
}

// A parameter of 0 or less is ignored. The reset comes after the new destination is set, so levels
// and presets are cleared on the route then in force.
void CLx4709::OnXYDestButton(LxPanelButton& button) {
  if (button.params[0] <= 0) return;
  RouteBuilder()->SetSingleXYDestinationID(button.params[0], false);
  ResetToAllLevels();
  m_takeTime = 0;
  m_levelSelectTime = 0;
}

// Presets and takes in one press, with the take flags then in force. A negative parameter only
// sets the preset to -1 and takes nothing; 0 is not negative and is taken.
void CLx4709::OnQuickSource(LxPanelButton& button) {
  if (button.params[0] < 0) {
    RouteBuilder()->SetXYPresetDevice(-1, false);
    return;
  }
  RouteBuilder()->SetXYPresetDevice(button.params[0], false);
  OnXYTake(button);
}

void CLx4709::OnXYPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadXYPreviousSource(&status, true);
  ClearNameEntry();
}

void CLx4709::OnXYFreeSource(LxPanelButton&) {
  RouteBuilder()->LoadXYFreeSource(true);
  ClearNameEntry();
}

void CLx4709::OnXYDestLock(LxPanelButton&) { RouteBuilder()->TryXYDestLock(); }

void CLx4709::OnXYDestProtect(LxPanelButton&) { RouteBuilder()->TryXYDestProtect(); }

void CLx4709::OnXYTake(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  CSingleDstRoute& route = builder.XYRoute();
  // With nothing to take, the name entry, take flags and time stamps stay as they are.
  if (route.CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();
    return;
  }
  if (const CSingleLevelRoute* level = CurrentSlotLevel()) {
    ShowOnStatusMonitor(level->Presets().empty() ? 0 : level->Preset().lDevID);
  }
  m_name.SetScrolling(false);
  builder.ExecuteXYTake(m_takeFlags);
  ClearNameEntry();
  // Broadcast, reverse and chop go back to their configured values after each take, so a toggle
  // lasts for one take only.
  ResetTakeFlags(m_options);
  m_levelSelectTime = 0;
  if (route.IsBreakaway()) {
    // With the option set, the breakaway outlives the take and its time is noted; without it the
    // panel returns to all levels at once.
    if (m_returnAllLevel) {
      m_takeTime = GetTickCount();
    } else {
      ResetToAllLevels();
    }
  }
}

// Shares element 0 with reverse: 2 is broadcast, 1 reverse, 0 neither, so the two exclude each
// other. From 1, this key gives 2 and a second press gives 0, not 1. Chop has its own element and
// combines with either.
void CLx4709::OnBroadcastToggle(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 2 ? 0 : 2; }

void CLx4709::OnReverseToggle(LxPanelButton&) { m_takeFlags[0] = m_takeFlags[0] == 1 ? 0 : 1; }

void CLx4709::OnChopToggle(LxPanelButton&) { m_takeFlags[1] = m_takeFlags[1] ? 0 : 1; }

void CLx4709::OnAliasNamesToggle(LxPanelButton& button) {
  if (button.params[0] < 0) return;
  // One flag serves every alias key: after a key with set 1 turned aliases on, a key with set 2
  // brings back the default set.
  m_aliasToggle = !m_aliasToggle;
  ApplyAliasSet(m_aliasToggle ? button.params[0] : m_options.defaultAliasSet);
}

// Levels ---------------------------------------------------------------------------------------

void CLx4709::OnLevelButton(LxPanelButton& button) {
  m_breakawayLevel = 0;
  if (button.params[0] > 0) m_breakawayLevel = PressLevelButton(RouteBuilder()->XYRoute(), button.params[0]);
}

void CLx4709::OnLevelPageUp(LxPanelButton&) { StepLevel(false); }
void CLx4709::OnLevelPageDown(LxPanelButton&) { StepLevel(true); }

// Walks all levels and each slot in turn; a slot whose level has no destination level is
// skipped. One pass over the slots at most, so a destination without any such level ends at
// all levels.
void CLx4709::StepLevel(bool forward) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  for (std::int32_t steps = 0; steps <= m_slotCount; ++steps) {
    if (forward) {
      m_selectedSlot = m_selectedSlot + 1 > m_slotCount - 1 ? -1 : m_selectedSlot + 1;
    } else {
      m_selectedSlot = m_selectedSlot - 1 < -1 ? m_slotCount - 1 : m_selectedSlot - 1;
    }
    if (m_selectedSlot == -1) {
      m_levelText = kAllLevels;
      break;
    }
    m_levelText = std::string(CMultiLineDisplay::kLineWidth, ' ');
    CSingleLevelRoute* level = route.FindLevelAtSlot(m_selectedSlot);
    // A slot without a level ends the walk and shows the blank line set above; ApplyLevelSelection
    // then leaves the breakaway level at 0.
    if (!level) break;
    const std::string& name = level->GetLevelNameText();
    if (!name.empty() && route.GetDestLevelAtSlot(m_selectedSlot) <= 0) continue;
    m_levelText = name.substr(0, CMultiLineDisplay::kLineWidth);
    break;
  }
  ApplyLevelSelection();
}

void CLx4709::ApplyLevelSelection() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  if (m_selectedSlot == -1) {
    route.SelectAllLevels();
    route.ClearAllPresets();
    m_breakawayLevel = 0;
    return;
  }
  // Everything is deselected first so that the chosen slot is the only one a take can affect.
  route.DeselectAllLevels();
  route.SelectLevelAtSlotClearPreset(m_selectedSlot);
  const CSingleLevelRoute* level = route.FindLevelAtSlot(m_selectedSlot);
  m_breakawayLevel = level ? level->LevelId() : 0;
}

// Does the same reset as the clear key in level selection, but redraws itself, so it does not
// depend on a key press being handled.
void CLx4709::LeaveLevelSelect() {
  m_returnState = State();
  SetState(kXYSource);
  m_levelSelectTime = 0;
  ClearNameEntry();
  m_name.SetScrolling(false);
  m_salvoNumber = 0;
  ResetToAllLevels();
  Redraw();
}

// Name entry -----------------------------------------------------------------------------------

void CLx4709::OnCategoryButton(LxPanelButton& button) {
  if (State() == kLevelSelect) {
    m_name.SetScrolling(false);
    m_returnState = kLevelSelect;
    SetState(kXYSource);
    ClearNameEntry();
    m_salvoNumber = 0;
  }
  // Read after the possible move out of level selection, so a category pressed there starts a
  // source name for the level picked.
  const bool source = State() != kXYDest;
  // The first press picks the category, from parameter 0 for sources or 1 for destinations; later
  // presses add the suffix in parameter 3 and apply the name each time. Choosing a source category
  // also drops old presets, so a take cannot use them before a full name is entered.
  if (m_name.HasCategory()) {
    m_name.AppendSuffix(button.params[3]);
    ApplyName(source);
  } else {
    m_name.Choose(source ? button.params[0] : button.params[1]);
    if (source) RouteBuilder()->XYRoute().ClearAllPresets();
  }
}

// A name outside any known category changes nothing.
void CLx4709::ApplyName(bool source) {
  std::int32_t index = 0;
  // The index itself is not used; the call only tests whether the category is known.
  if (m_name.CategoryIndex(&index)) ApplyNamedDevice(m_name, source, m_options);
}

void CLx4709::ClearName(bool source, LxPanelButton& button) {
  // With no suffix left to remove, entering the mode afresh drops the category too; for a
  // destination this also returns to all levels.
  if (!m_name.RemoveLastSuffix()) {
    source ? EnterXYSourceMode(button) : EnterXYDestMode(button);
    return;
  }
  ApplyName(source);
}

void CLx4709::OnSourcePageUp(LxPanelButton&) { StepName(true, true); }
void CLx4709::OnSourcePageDown(LxPanelButton&) { StepName(true, false); }
void CLx4709::OnDestPageUp(LxPanelButton&) { StepName(false, true); }
void CLx4709::OnDestPageDown(LxPanelButton&) { StepName(false, false); }

// The first press shows the current device of the category and steps from it, or shows the
// category's first device when there is none.
void CLx4709::StepName(bool source, bool forward) {
  // ApplyName is handed over as a callback, so a name reached by paging takes the same path to the
  // route as a typed one.
  m_name.Page(RouteBuilder()->XYRoute(), source, forward, [this, source] { ApplyName(source); });
}

// Salvos ---------------------------------------------------------------------------------------

void CLx4709::OnSalvoPageUp(LxPanelButton&) { ++m_salvoNumber; }

void CLx4709::OnSalvoPageDown(LxPanelButton&) { --m_salvoNumber; }

// Salvo numbers count from 1 and 0 means none chosen. Paging does not limit the number, so the
// range is tested here: with 3 salvos, 3 runs the entry at index 2, while 4 or -1 runs nothing.
// The number returns to 0 either way.
void CLx4709::OnSalvoTake(LxPanelButton&) {
  if (m_salvoNumber >= 1 && m_salvoNumber <= static_cast<std::int32_t>(m_options.salvos.size())) {
    RouteBuilder()->ExecuteSalvo(m_options.salvos[static_cast<std::size_t>(m_salvoNumber - 1)].salvoId);
  }
  m_salvoNumber = 0;
}

void RegisterLx4709(PanelModelRegistry& registry) {
  // Registers a factory rather than a panel, so each call builds a new one with its dispatch table
  // already filled. The key matches the first entry of kTraits.
  registry.Register("4709", [] { return std::make_unique<CLx4709>(); });
}

}  // namespace lx::panel
