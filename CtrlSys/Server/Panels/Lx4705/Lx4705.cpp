/*
 * Turns presses on the panel's buttons into route changes and takes. A page-relative key index
 * becomes an array index, the state table picks a handler by panel state and function tag, and the
 * handler edits the route builder, runs the take and redraws. State decides what a tag does: the
 * same source tag takes to its own destination in kDirect and to the chosen ones in
 * kDestinationSelected. ResetToDefaultState has to fill the builder's destination list before
 * handlers can select entries. Take flags, hold, page and last button carry over from one press to
 * the next.
 */
#include "Lx4705.h"

#include <algorithm>
#include <set>

#include "LxLocalDBObj/DBContext.h"

namespace lx::panel {

namespace {

constexpr PanelModelTraits kTraits{"4705", "LX4705", "local.705", "Lx4705Stat", 152, 5, -1, true};
constexpr std::int32_t kModeDirect = ConfigTag("MDST");
constexpr std::int32_t kModeLimitedXY = ConfigTag("LMXY");
// These three values share one byte of the take flags, so reverse and broadcast exclude each
// other.
constexpr std::uint8_t kNoRouterFlag = 0;
constexpr std::uint8_t kReverse = 1;
constexpr std::uint8_t kBroadcast = 2;
// The lamp code reads the same two bytes as plain indexes 0 and 1, so both places have to change
// together.
constexpr std::size_t kRouterFlagByte = 0;
constexpr std::size_t kChopByte = 1;

bool ReadFlag(std::istream& fields) { return CConfigAtom::GetBool(ReadTabField(fields)); }

// "AUTOMATIC" 0, "SEMIAUTOMATIC" 1, "MANUAL" 2, anything else 0.
std::int32_t TakeModeIndex(const std::string& word) {
  const std::int32_t tag = CConfigAtom::GetTakeMode(word);
  // Tag 0 is a word that was not recognised; the max keeps a negative index out of the settings.
  return tag == 0 ? 0 : std::max(CConfigAtom::TakeModeIndex(tag), 0);
}

}  // namespace

CLx4705::CLx4705() : CLx4705(WithoutStateTable{}) { BuildStateTable(); }

CLx4705::CLx4705(WithoutStateTable) : CTextPanelModel(kTraits, kSetupKeys) {
  SalvoButtons().SetOtherSalvo(CSalvoConfirmation::OtherSalvo::kArmsIt);
}

// Called from this destructor because the members and overrides of this class still exist here; in
// a base destructor they would already be gone.
CLx4705::~CLx4705() { FinalDestruct(); }

// The array reference takes exactly four letters plus the terminating null, so a tag of another
// length does not compile.
void CLx4705::Bind(std::initializer_list<std::int32_t> states, const char (&tag)[5], Handler handler) {
  StateTable().BindInStates(states, ConfigTag(tag), [this, handler](LxPanelButton* button) {
    const int result = (this->*handler)(button);
    // Stored after the handler has run, so that inside a handler m_lastButton still names the
    // previous press. SourceTake depends on this to recognise a second press of the same button.
    m_lastButton = button->index;
    return result;
  });
}

void CLx4705::BuildStateTable() {
  // In the menu every key of the menu's range is a menu key; the rows below then bind the rest.
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    const std::int32_t tag = CConfigAtom::ButtonFunctionTagAt(order);
    const std::int32_t code = CConfigAtom::ButtonFunctionCode(tag);
    if ((code <= 40 && code != 20) || code == 43 || code == 54) {
      // Menu presses update m_lastButton as well, so a source button pressed before and after a
      // menu key does not count as pressed twice in a row.
      StateTable().Bind(kMenu, tag, [this](LxPanelButton* button) {
        const int result = MenuKey(button);
        m_lastButton = button->index;
        return result;
      });
    }
  }
  // Despite its name this list leaves out kMenu and kLocked; a function that must work there has
  // to name the state itself.
  const std::initializer_list<std::int32_t> all = {kDirect, kDestinationSelected, kNoDestination};
  const std::initializer_list<std::int32_t> routing = {kDirect, kDestinationSelected};
  const std::initializer_list<std::int32_t> selecting = {kDestinationSelected, kNoDestination};
  // The source tag has two handlers and no row for kNoDestination, where there is nothing to take
  // to.
  Bind({kDirect}, "BSRC", &CLx4705::DirectSourceTake);
  Bind({kDestinationSelected}, "BSRC", &CLx4705::SourceTake);
  Bind(selecting, "BDST", &CLx4705::SelectDestination);
  Bind(selecting, "B_DP", &CLx4705::Protect);
  Bind(selecting, "B_DL", &CLx4705::Lock);
  Bind(all, "BSVO", &CLx4705::Salvo);
  Bind(all, "BCHP", &CLx4705::ToggleChop);
  Bind({kDestinationSelected}, "BLVL", &CLx4705::SelectLevel);
  Bind(routing, "BPSC", &CLx4705::PreviousSource);
  Bind(selecting, "BDFS", &CLx4705::DefaultState);
  Bind(selecting, "BHLD", &CLx4705::ToggleHold);
  Bind(routing, "BSSH", &CLx4705::ToggleSourceShift);
  Bind({kDirect, kMenu, kDestinationSelected, kNoDestination}, "BMNU", &CLx4705::MenuButton);
  Bind(all, "BPUP", &CLx4705::PageUp);
  Bind(all, "BPDN", &CLx4705::PageDown);
  Bind(selecting, "BNAL", &CLx4705::NoneOrAllLevels);
  Bind({kDestinationSelected}, "B_FS", &CLx4705::FreeSource);
  Bind(all, "BBCT", &CLx4705::ToggleBroadcast);
  Bind(all, "BREV", &CLx4705::ToggleReverse);
  // The only row for kLocked, which makes this button the way out of the locked state.
  Bind({kDirect, kDestinationSelected, kNoDestination, kLocked}, "BPLK", &CLx4705::TogglePanelLock);
  Bind(routing, "BANT", &CLx4705::ToggleAliasNames);
}

void RegisterLx4705(PanelModelRegistry& registry) {
  registry.Register("4705", [] { return std::make_unique<CLx4705>(); });
}

// --- configuration --------------------------------------------------------------------------

bool CLx4705::ParseModelLine(const std::string& keyword, std::istream& fields) {
  if (keyword == "DEF_SRCMST") {
    m_sourceMasterDefault = ReadFlag(fields);
    // Applies to the first take already; after each later take the flag is put back by
    // ResetTakeOptions or at the end of SourceTake.
    if (m_sourceMasterDefault) m_takeFlags[kRouterFlagByte] = kReverse;
  } else if (keyword == "4702_TAKE_MODE") {
    // The semi-automatic mode is an XY mode only: multi-destination takes run automatically.
    const std::int32_t index = TakeModeIndex(ReadTabField(fields));
    MutableSettings().xyTakeModeIndex = index;
    // SEMIAUTOMATIC gives index 1, stored as XY 1 and multi-destination 0; MANUAL gives 2 for
    // both.
    MutableSettings().mdTakeModeIndex = index == 1 ? 0 : index;
  } else if (keyword == "HOLD_PRESET_DEFAULT") {
    MutableSettings().holdPresetDefault = ReadFlag(fields);
    m_hold = Settings().holdPresetDefault;
  } else if (keyword == "DEFAULT_ALIAS_NAMES") {
    std::int32_t set = m_defaultAliasSet;
    // A line with no value left keeps the current set, while text that is not a number stores 0
    // and so leads to the default name table.
    fields >> set;
    m_defaultAliasSet = m_aliasSet = set;
    m_nameTable = static_cast<std::uint32_t>(m_aliasSet > 0 ? m_aliasSet : DBContext::kDefaultMnemonicTable);
  } else if (keyword == "PAGE_NAME") {
    std::int32_t page = 0;
    fields >> page;
    const std::string name = ReadTabField(fields);
    // Pages count from 1 in the configuration and from 0 in the array: page 2 fills
    // m_pageNames[1]. A page outside 1 to 4, or a missing number, which stays 0, is read and
    // dropped. Names are cut to 8 characters.
    if (page >= 1 && page <= kPageCount) m_pageNames[static_cast<std::size_t>(page - 1)] = name.substr(0, kPageNameSize);
  } else if (keyword == "USE_BREAKAWAY_ASTERISK") {
    m_useBreakawayAsterisk = ReadFlag(fields);
  } else {
    // No branch matched, and nothing has been read from the fields yet.
    return false;
  }
  return true;
}

void CLx4705::CreateDisplay() {
  auto display = std::make_unique<CLxThreeLineDisplay>(RouteBuilder());
  // Taken before the move, which leaves the local pointer null. The base owns the display from
  // then on, and Redraw does nothing until this pointer is set.
  m_threeLines = display.get();
  SetTextDisplay(std::move(display));
}

void CLx4705::AfterConfiguration() {
  m_hold = Settings().holdPresetDefault;
}

// --- helpers ----------------------------------------------------------------------------------

// The page is read under the lock the press then runs under, so a page key pressed meanwhile
// cannot move the press to another page's button. An index beyond the panel's keys is none.
void CLx4705::PassBtnPress(std::uint8_t button) {
  if (button >= kPageSize) return;
  std::lock_guard guard(PanelLock());
  // Key 5 on the third page (m_page 2) is array index 5 + 2 x 38 = 81.
  PressButton(button + PageOffset());
}

HRESULT CLx4705::PostPanelMessage(PanelUpdate update) {
  std::lock_guard guard(PanelLock());
  // Sampled before the frame handles the message, so the test below rests on the state in which
  // the message arrived, whatever the frame does to it.
  const bool downloading = IsDownloading();
  const HRESULT result = CLxPanelModel::PostPanelMessage(update);
  if (!downloading && update == PanelUpdate::kNotification) {
    // Drawn before the count, so this redraw shows the armed salvo as it stood when the message
    // came.
    Redraw();
    SalvoButtons().CountPost();
  }
  return result;
}

// Chop, broadcast and a hand-set reverse last for one take. With the source master default on,
// bytes 0 and 1 holding 2 and 1 (broadcast, chop) become 1 and 0.
void CLx4705::ResetTakeOptions() {
  m_takeFlags.fill(0);
  if (m_sourceMasterDefault) m_takeFlags[kRouterFlagByte] = kReverse;
}

CSingleLevelRoute* CLx4705::EntryLevel(const CSingleDstRoute* entry) {
  return entry ? entry->FindLevelAtSlot(entry->FirstAvailableSlot()) : nullptr;
}

std::int32_t CLx4705::SourceOf(const LxPanelButton& button) const {
  return m_sourceShift ? button.params[1] : button.params[0];
}

// --- routing ----------------------------------------------------------------------------------

int CLx4705::DirectSourceTake(LxPanelButton* button) {
  // The lamp check doubles as a permission check: any result but kHandled goes back at once with
  // no route touched. What the lamp code lights therefore decides which presses work, here and in
  // the other handlers that begin this way.
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (button->params[0] < 1) return kHandled;
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& md = builder.MDRoute();
  // Selection, latch and presets left from an earlier press are dropped first, so that the take
  // moves only this button's destination.
  md.DeselectAllMDDests();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  // params[2] is the value BuildSourceDestinationList collected from the source buttons; one below
  // 1 never became an entry there, and without an entry nothing is selected.
  if (md.FindEntry(button->params[2])) md.SelectEntry(button->params[2]);
  const std::int32_t source = SourceOf(*button);
  md.SetPresetDeviceWithTieline(source);
  builder.UpdateMDPresetLPR();
  builder.SetDirty(true);
  builder.RebuildNotifications();
  ShowOnStatusMonitor(source);
  builder.ExecuteMDTake(m_takeFlags);
  // Must follow the take, which still needs the flags.
  ResetTakeOptions();
  Redraw();
  return kHandled;
}

int CLx4705::SourceTake(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (button->params[0] < 1 && button->params[1] < 1) return kHandled;
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& md = builder.MDRoute();
  // One chosen destination goes through the XY route, which allows a take of single levels; any
  // other count goes through the multi-destination route.
  if (md.CountSelectedEntries() == 1) {
    CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry();
    if (!entry || entry->DestinationDevice() == 0) {
      Redraw();
      return kHandled;
    }
    // A second press in a row of the same button keeps the preset already loaded, as long as the
    // XY route can take, and goes straight to the take. Another button, or a route with nothing to
    // take, loads destination and source first.
    if (!builder.XYRoute().CanTake() || m_lastButton != button->index) {
      builder.SetSingleXYDestinationID(entry->DestinationDevice(), false);
      const std::int32_t source = SourceOf(*button);
      builder.SetXYPresetDevice(source, true);
      ShowOnStatusMonitor(source);
    }
    for (std::int32_t slot = 0; slot < entry->GetSlotCount(); ++slot) {
      if (entry->IsLevelSelectedAtSlot(slot)) {
        builder.XYRoute().DeselectLevelAtSlot(slot);
      } else {
        builder.XYRoute().SelectLevelAtSlotClearPreset(slot);
      }
    }
    builder.ExecuteXYTake(m_takeFlags);
    m_takeFlags.fill(0);
    // Without hold a choice of levels serves one take only; with hold it stays for the next
    // source.
    if (!m_hold) entry->SelectAllLevels();
  } else {
    md.ClearTakeLatch();
    md.SetPresetDeviceWithTieline(button->params[0]);
    builder.UpdateMDPresetLPR();
    builder.SetDirty(true);
    builder.RebuildNotifications();
    ShowOnPresetMonitor(button->params[0]);
    builder.ExecuteMDTake(m_takeFlags);
    m_takeFlags.fill(0);
  }
  // With the fill in either branch this does the work of ResetTakeOptions. The early returns above
  // leave the flags waiting for the next press.
  if (m_sourceMasterDefault) m_takeFlags[kRouterFlagByte] = kReverse;
  Redraw();
  return kHandled;
}

int CLx4705::SelectDestination(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  const std::int32_t device = button->params[0];
  if (device < 1) return kHandled;
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  // The level shown belonged to the former choice of destinations.
  m_selectedLevel = 0;
  if (const std::optional<std::int32_t> shown = md.PressDestination(device, m_hold)) m_selectedDestination = *shown;
  // The state follows the count after the press: dropping the last destination leads to
  // kNoDestination, where source buttons have no handler.
  if (md.CountSelectedEntries() > 0) {
    SetState(kDestinationSelected);
  } else {
    m_selectedDestination = -1;
    SetState(kNoDestination);
  }
  // Levels can be chosen for a single destination only, since SelectLevel returns for any other
  // count, so a breakaway on the first entry could no longer be edited here.
  if (md.CountSelectedEntries() > 1) md.GetFirstSelectedEntry()->SelectAllLevels();
  Redraw();
  return kHandled;
}

int CLx4705::Protect(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  // The result is not read here; it reaches the operator through the redraw, which reads the
  // destination's lock state and the builder's error text.
  RouteBuilder()->TryMDDestProtect();
  Redraw();
  return kHandled;
}

int CLx4705::Lock(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  RouteBuilder()->TryMDDestLock();
  Redraw();
  return kHandled;
}

int CLx4705::SelectLevel(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_selectedLevel = 0;
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  const std::int32_t level = button->params[0];
  if (level < 1 || md.CountSelectedEntries() != 1) return kHandled;
  CMultiDstRouteEntry& entry = *md.GetFirstSelectedEntry();
  // The first level press narrows the full set to that one level, later presses add or remove.
  // Pressing 2, 3, 2 selects {2}, then {2, 3}, then {3}.
  if (!entry.IsBreakaway()) {
    entry.DeselectAllLevels();
    entry.SelectLevel(level);
    entry.ClearPresetAtSlot(level);
  } else if (entry.IsLevelSelected(level)) {
    entry.DeselectLevel(level);
  } else {
    entry.SelectLevel(level);
    entry.ClearPresetAtSlot(level);
  }
  // The display follows a level only while it is selected in a breakaway. In the sequence 2, 3, 2
  // m_selectedLevel becomes 2, then 3, then 0.
  if (entry.IsBreakaway() && entry.IsLevelSelected(level)) m_selectedLevel = level;
  Redraw();
  return kHandled;
}

// Needs the presets loaded beforehand: it takes whatever the selected entries hold. The monitor
// shows the source of the first selected entry only, or 0 when that level has no preset.
void CLx4705::TakeLoadedSources() {
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRouteEntry* entry = builder.MDRoute().GetFirstSelectedEntry();
  if (const CSingleLevelRoute* level = EntryLevel(entry)) {
    ShowOnStatusMonitor(level->Presets().empty() ? 0 : level->Preset().lDevID);
  }
  builder.ExecuteMDTake(m_takeFlags);
  ResetTakeOptions();
}

int CLx4705::PreviousSource(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
  TakeLoadedSources();
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  if (md.CountSelectedEntries() == 1 && !m_hold) md.GetFirstSelectedEntry()->SelectAllLevels();
  Redraw();
  return kHandled;
}

int CLx4705::FreeSource(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  RouteBuilder()->LoadMDFreeSource();
  TakeLoadedSources();
  Redraw();
  return kHandled;
}

int CLx4705::NoneOrAllLevels(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  if (md.CountSelectedEntries() != 1) return kHandled;
  CMultiDstRouteEntry& entry = *md.GetFirstSelectedEntry();
  // Any selected level counts as some: with two of five selected the first press clears them and
  // the second selects all five.
  if (entry.CountSelectedLevels() < 1) {
    entry.SelectAllLevels();
  } else {
    entry.DeselectAllLevels();
  }
  m_selectedLevel = 0;
  Redraw();
  return kHandled;
}

// --- toggles and pages ------------------------------------------------------------------------

int CLx4705::ToggleHold(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  // Hold reaches two places: how PressDestination treats the existing choice, and whether a take
  // gives a single destination all its levels back.
  m_hold = !m_hold;
  Redraw();
  return kHandled;
}

int CLx4705::ToggleSourceShift(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_sourceShift = !m_sourceShift;
  Redraw();
  return kHandled;
}

// Chop, broadcast and reverse act whatever their lamps show.
int CLx4705::ToggleChop(LxPanelButton*) {
  m_takeFlags[kChopByte] = m_takeFlags[kChopByte] ? 0 : 1;
  Redraw();
  return kHandled;
}

int CLx4705::ToggleBroadcast(LxPanelButton*) {
  // Replaces a reverse that was set. A second press goes to no flag, not back to the reverse
  // default, which returns only after the next take.
  m_takeFlags[kRouterFlagByte] = m_takeFlags[kRouterFlagByte] == kBroadcast ? kNoRouterFlag : kBroadcast;
  Redraw();
  return kHandled;
}

int CLx4705::ToggleReverse(LxPanelButton*) {
  // Where reverse is the default, this turns it off for one take.
  m_takeFlags[kRouterFlagByte] = m_takeFlags[kRouterFlagByte] == kReverse ? kNoRouterFlag : kReverse;
  Redraw();
  return kHandled;
}

int CLx4705::PageUp(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  // The pages do not wrap: page 0 stays 0 here, and page 3 stays 3 in PageDown.
  m_page = std::max(m_page - 1, 0);
  Redraw();
  return kHandled;
}

int CLx4705::PageDown(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  m_page = std::min(m_page + 1, kPageCount - 1);
  Redraw();
  return kHandled;
}

int CLx4705::ToggleAliasNames(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (button->params[0] < 0) return kHandled;
  // One toggle serves all alias buttons, so the second press returns to the default set whichever
  // of them it is. With default 0 and a button for set 2, the name table goes to 2 and then back
  // to kDefaultMnemonicTable.
  if (m_aliasToggle) {
    m_aliasSet = m_defaultAliasSet;
    m_aliasToggle = false;
  } else {
    m_aliasToggle = true;
    m_aliasSet = button->params[0];
  }
  m_nameTable = static_cast<std::uint32_t>(m_aliasSet > 0 ? m_aliasSet : DBContext::kDefaultMnemonicTable);
  Redraw();
  return kHandled;
}

int CLx4705::TogglePanelLock(LxPanelButton* button) {
  if (const int lit = CheckLitButton(button); lit != kHandled) return lit;
  if (m_locked) {
    SetState(m_savedState);
    m_locked = false;
  } else {
    m_locked = true;
    // Cleared here because UpdateLamps only sets the lock button's lamp in kLocked; otherwise the
    // old lamps would stay on.
    Buttons().ClearAllLamps();
    Buttons().SetLampsByFunction(ConfigTag("BPLK"), kLampDestination);
    // Has to be read before the state becomes kLocked, or unlocking would return to the locked
    // state.
    m_savedState = State();
    SetState(kLocked);
  }
  Redraw();
  return kHandled;
}

// --- salvos -----------------------------------------------------------------------------------

int CLx4705::Salvo(LxPanelButton* button) {
  if (CheckLitButton(button) != kHandled) {
    // Unlike the other handlers, a refused salvo press also redraws, and it reports kDarkButton
    // whatever the check returned.
    if (button) Redraw();
    return kDarkButton;
  }
  PressSalvoButton(button->params[0]);
  Redraw();
  return kHandled;
}

// --- default state ----------------------------------------------------------------------------

int CLx4705::DefaultState(LxPanelButton*) {
  // Works whatever the lamp shows, and needs no redraw of its own since the reset ends with one.
  ResetToDefaultState();
  return kHandled;
}

void CLx4705::ResetToDefaultState() {
  m_selectedDestination = 0;
  m_selectedLevel = 0;
  m_page = 0;
  m_hold = Settings().holdPresetDefault;
  ResetTakeOptions();
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& md = builder.MDRoute();
  const std::int32_t destination = Settings().xyDestination;
  // A panel mode other than these two keeps its state and destination list; only the choices above
  // are reset.
  if (Settings().panelMode == kModeDirect) {
    SetState(kDirect);
    BuildSourceDestinationList();
    md.DeselectAllMDDests();
    md.SelectEntry(destination);
  } else if (Settings().panelMode == kModeLimitedXY) {
    BuildDestinationList();
    md.DeselectAllMDDests();
    // BuildDestinationList has just added the configured destination, so 12 is found and the panel
    // starts ready for a source. With 0 configured it waits for a destination button.
    if (md.FindEntry(destination)) {
      md.SelectEntry(destination);
      SetState(kDestinationSelected);
    } else {
      SetState(kNoDestination);
    }
  }
  Log(llmLxDebug, "Calling RebuildNotifications().");
  builder.RebuildNotifications();
  Redraw();
}

void CLx4705::BuildSourceDestinationList() {
  std::set<std::int32_t> devices;
  if (const std::vector<std::int32_t>* sources = Buttons().FindButtonsByFunction(ConfigTag("BSRC"))) {
    // The set merges duplicates: ten source buttons feeding one destination give one entry.
    for (std::int32_t index : *sources) devices.insert(Buttons().GetButton(index)->params[2]);
  }
  AddDestinations(devices);
}

void CLx4705::BuildDestinationList() {
  std::set<std::int32_t> devices;
  if (const std::vector<std::int32_t>* destinations = Buttons().FindButtonsByFunction(ConfigTag("BDST"))) {
    for (std::int32_t index : *destinations) {
      devices.insert(Buttons().GetButton(index)->params[0]);
      devices.insert(Buttons().GetButton(index)->params[1]);
    }
  }
  if (const std::vector<std::int32_t>* pairs = Buttons().FindButtonsByFunction(ConfigTag("B_SD"))) {
    for (std::int32_t index : *pairs) devices.insert(Buttons().GetButton(index)->params[1]);
  }
  // Lets the default state select the configured destination even if no button names it.
  if (Settings().xyDestination != 0) devices.insert(Settings().xyDestination);
  AddDestinations(devices);
}

// Every collected value takes a slot in ascending order (so -1 and 0, when present, use up the
// first slots); only devices become entries.
void CLx4705::AddDestinations(const std::set<std::int32_t>& devices) {
  CRouteBuilder& builder = *RouteBuilder();
  // For {-1, 0, 5, 9} the limit is 5, device 5 gets slot 2 and device 9 slot 3. The limit is set
  // before the first entry is added.
  builder.SetMultiDestLimit(static_cast<std::int32_t>(devices.size()) + 1);
  std::int32_t slot = 0;
  for (std::int32_t device : devices) {
    if (device > 0) builder.AddSystemMDDestination(device, slot, false, true);
    ++slot;
  }
  builder.UpdateMDTally();
  builder.SetDirty(true);
}

}  // namespace lx::panel
