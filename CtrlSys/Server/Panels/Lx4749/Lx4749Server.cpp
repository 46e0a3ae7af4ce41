// The 4749's server behaviour (states 19 to 23): its own buttons work on its XY destination, a
// client panel's buttons on the destination of their group (a client's 27 buttons are three
// groups of nine, each group one entry of the multi-destination list); takes to one group or to
// all, salvos of the panel's list, the source and destination sides, and the assignment of
// sources to buttons and destinations to groups, kept in the client's Set-Up file.
#include <algorithm>

#include "Lx4749.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

// The tag parameter is a reference to exactly five chars, four letters and the terminator, so a
// literal of another length does not compile.
bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

}  // namespace

// Expands to two arguments of Bind, the handler's name as text and its member pointer cast to the
// common Handler type, so the name and the function cannot drift apart.
#define LX_SERVER_CELL(handler) #handler, static_cast<Handler>(&CLx4749::handler)

// The same tag may be bound to a different handler in each state: BTKE takes a route on the sides
// and runs a salvo in salvo selection, BLOD opens the assignment on the sides and ends it in the
// assignment state. A new state needs its own entries here.
void CLx4749::BindServerCells() {
  using L = Lamp;
  // The explicit std::int32_t gives the elements one type, from which auto deduces an
  // initializer_list.
  const auto sides = {std::int32_t{kServerSource}, std::int32_t{kServerDest}, std::int32_t{kServerCategoryPages}};
  Bind(sides, "BSRC", LX_SERVER_CELL(OnSourceServer));
  Bind(sides, "BDST", LX_SERVER_CELL(OnDestinationServer));
  Bind(sides, "B_DL", LX_SERVER_CELL(OnDestLockServer));
  Bind(sides, "B_DP", LX_SERVER_CELL(OnDestProtectServer));
  Bind(sides, "BQSR", LX_SERVER_CELL(OnQuickSourceServer));
  Bind(sides, "BTKE", LX_SERVER_CELL(OnTakeServer));
  Bind(sides, "BTAL", LX_SERVER_CELL(OnTakeAllServer));
  Bind(sides, "BLOD", LX_SERVER_CELL(OnAssignServer));
  Bind(sides, "BNSL", LX_SERVER_CELL(OnShowLevelSetServer));
  const auto salvoToo = {std::int32_t{kServerSource}, std::int32_t{kServerDest}, std::int32_t{kServerCategoryPages},
                         std::int32_t{kServerSalvo}};
  Bind(salvoToo, "BSVO", LX_SERVER_CELL(OnSalvoServer), L::kAnyLamp);
  Bind(salvoToo, "BSDM", LX_SERVER_CELL(OnSrcDstModeServer));
  Bind({kServerSource, kServerCategoryPages, kServerSalvo}, "BDMD", LX_SERVER_CELL(OnDestModeServer), L::kAnyLamp);
  Bind({kServerDest, kServerCategoryPages, kServerSalvo}, "BSMD", LX_SERVER_CELL(OnSourceModeServer), L::kAnyLamp);
  // Bound for any lamp because OnAssignButtonServer turns dark buttons away itself.
  Bind({kServerAssign}, "BSRC", LX_SERVER_CELL(OnAssignButtonServer), L::kAnyLamp);
  Bind({kServerAssign}, "BQSR", LX_SERVER_CELL(OnAssignButtonServer), L::kAnyLamp);
  Bind({kServerAssign}, "BLOD", LX_SERVER_CELL(OnAssignEndServer), L::kAnyLamp);
  Bind({kServerSalvo}, "BTKE", LX_SERVER_CELL(OnTakeSalvoServer));
  Bind({kServerSalvo}, "BCLR", LX_SERVER_CELL(OnClearSalvoServer), L::kAnyLamp);
  for (const char* up : {"BPUP", "BPVS"}) Bind({kServerSalvo}, up, LX_SERVER_CELL(OnPageUpSalvoServer));
  for (const char* down : {"BPDN", "BNXT"}) Bind({kServerSalvo}, down, LX_SERVER_CELL(OnPageDownSalvoServer));
  BindCategoryCells();
}

bool CLx4749::Flag(const char* keyword) const {
  // find rather than operator[], so that asking for a keyword adds no entry; a keyword that is not
  // in the map reads as off.
  const auto found = m_flags.find(keyword);
  return found != m_flags.end() && found->second;
}

// Client groups ------------------------------------------------------------------------------------

CLx4749::ClientGroup CLx4749::FindButtonGroup(std::int32_t index) const {
  // Three outcomes, which callers tell apart by own and client: a button of this panel sets own, a
  // button in a client's three groups sets client, group and slot, anything else leaves both
  // unset.
  ClientGroup found;
  if (index >= 0 && index < kButtons) {
    found.own = true;
    return found;
  }
  for (const auto& [id, record] : ExpansionRecords()) {
    if (index < record.firstButton || index >= record.endButton) continue;
    // With firstButton 100, button 111 gives (111 - 100) / 9 = 1, so group 1 and slot 101; buttons
    // 100 to 108 share slot 100. The slot is the client's first button plus the group number, not
    // the first button of the group.
    const std::int32_t group = (index - record.firstButton) / kClientGroupButtons;
    if (group >= kClientGroups) return found;  // a button past the client's three groups
    found.client = &record;
    found.group = group;
    found.slot = record.firstButton + group;
    return found;
  }
  return found;
}

// The group's entry of the multi-destination list while its destination is not locked.
CMultiDstRouteEntry* CLx4749::UsableEntry(const ClientGroup& group) const {
  // Null also for the panel's own buttons, which have no client and work on the XY route instead.
  // An entry without a destination or without slots counts as unusable too.
  if (!group.client) return nullptr;
  CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().FindEntryAtSlot(group.slot);
  if (!entry || entry->DestinationDevice() <= 0 || entry->GetSlotCount() == 0) return nullptr;
  // The slot count was tested just above, so there is a slot to ask. Only a lock rules the entry
  // out here, a protect does not.
  return entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot()) == lprLxLock ? nullptr : entry;
}

std::int32_t CLx4749::XYPresetSource() const {
  const CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  // A negative device becomes 0, so callers have one value for "no source".
  return std::max(xy.GetPresetDeviceAtSlot(xy.FirstAvailableSlot()), 0);
}

bool CLx4749::XYReady() const { return RouteBuilder()->XYRoute().CountTakeableLevels() > 0; }

void CLx4749::PresetGroup(CMultiDstRouteEntry& entry, const ClientGroup& group, std::int32_t source) {
  CRouteBuilder& builder = *RouteBuilder();
  // The entry stays selected after the preset; TakeGroup removes the selection once its take has
  // run.
  builder.MDRoute().SelectEntryAtSlot(group.slot);
  entry.SetPresetDevice(source, true);
  builder.UpdateMDTally();
  NoteLastSource(source);
}

// One MD take of the group's slot, with the take flags used up.
bool CLx4749::TakeGroup(const ClientGroup& group) {
  CRouteBuilder& builder = *RouteBuilder();
  // With nothing to take the flags are kept for a later take, and the false result keeps callers
  // from going back to the side page.
  if (builder.MDRoute().CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();
    return false;
  }
  builder.ExecuteMDTake(group.slot, m_takeFlags);
  // The flags hold for one take; left set, they would apply to the next one as well.
  m_takeFlags.fill(0);
  builder.MDRoute().DeselectAllMDDests();
  return true;
}

// Common end of a source choice, an assignment and a take to all: it drops the chosen category and
// the entered name and redraws, so its callers need no Redraw of their own.
void CLx4749::FinishServerChoice() {
  m_selectedCategory = 0;
  m_destChosen = true;
  ForgetName();
  Redraw();
}

// The selection handlers -------------------------------------------------------------------------

void CLx4749::OnSourceServer(LxPanelButton& button) {
  const ClientGroup group = FindButtonGroup(button.index);
  const std::int32_t source = button.params[0];
  if (group.own) {
    RouteBuilder()->SetXYPresetDevice(source, false);
    ShowOnPresetMonitor(source);
  } else if (CMultiDstRouteEntry* entry = UsableEntry(group)) {
    // With 12 preset on the entry, a press on source 12 clears it, while a press on source 15 goes
    // to PresetGroup and replaces it.
    if (entry->GetPresetDeviceAtSlot(entry->FirstAvailableSlot()) == source) {
      entry->ClearTakeLatch();  // a second press takes the preset away
      entry->ClearAllPresets();
      NoteLastSource(0);
    } else {
      PresetGroup(*entry, group, source);
    }
  }
  // Runs even when the group had no usable entry, so a press on a locked group still closes the
  // category selection.
  FinishServerChoice();
}

void CLx4749::OnDestinationServer(LxPanelButton& button) {
  // A button without a destination changes nothing, not even the display.
  if (button.params[0] <= 0) return;
  RouteBuilder()->SetSingleXYDestinationID(button.params[0], false);
  m_destChosen = true;
  // Comes after the new destination is set: a source preset for the previous destination must not
  // stay ready for a take to the new one.
  ResetServerSelection();
  Redraw();
}

// Shared by the choice of a destination and by EnterServerSide, so both start with all levels
// selected and nothing preset. PageText may show another text in place of the one set here.
void CLx4749::ResetServerSelection() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  xy.SelectAllLevels();
  xy.ClearAllPresets();
  ResetTakeFlags();
  m_pageText = "CatLists";
}

void CLx4749::LockOrProtectServer(const LxPanelButton& button, bool lock) {
  CRouteBuilder& builder = *RouteBuilder();
  // The entry is looked up directly below and not through UsableEntry, which gives nothing for a
  // locked destination and would put it out of reach of these two keys.
  const ClientGroup group = FindButtonGroup(button.index);
  if (group.own) {
    lock ? builder.TryXYDestLock() : builder.TryXYDestProtect();
  } else if (group.client && builder.MDRoute().FindEntryAtSlot(group.slot)) {
    // The MD lock and protect calls are given no slot, so the selection names the destination.
    // Other entries are deselected first to keep them out of it, and the selection is dropped
    // again afterwards.
    builder.MDRoute().DeselectAllMDDests();
    builder.MDRoute().SelectEntryAtSlot(group.slot);
    lock ? builder.TryMDDestLock() : builder.TryMDDestProtect();
    builder.MDRoute().DeselectAllMDDests();
  }
  Redraw();
}

void CLx4749::OnDestLockServer(LxPanelButton& button) { LockOrProtectServer(button, true); }
void CLx4749::OnDestProtectServer(LxPanelButton& button) { LockOrProtectServer(button, false); }

void CLx4749::OnQuickSourceServer(LxPanelButton& button) {
  const ClientGroup group = FindButtonGroup(button.index);
  // Preset and take in one press. OnTakeServer gets the same button and so finds the same group
  // again from its index.
  if (group.own) {
    RouteBuilder()->SetXYPresetDevice(button.params[0], false);
    OnTakeServer(button);
  } else if (CMultiDstRouteEntry* entry = UsableEntry(group)) {
    PresetGroup(*entry, group, button.params[0]);
    OnTakeServer(button);
  }
  // A locked client group is not taken but its choice is still finished; a button outside every
  // group has no effect at all.
  if (group.own || group.client) FinishServerChoice();
}

// The takes ----------------------------------------------------------------------------------------

void CLx4749::OnTakeServer(LxPanelButton& button) {
  CRouteBuilder& builder = *RouteBuilder();
  // Own buttons take the XY route, client buttons their group's entry. A client group with no
  // entry in the list only gets the redraw.
  const ClientGroup group = FindButtonGroup(button.index);
  if (group.own) {
    if (XYReady()) {
      // The preset source is read before the take, while it is still the preset of the XY route.
      ShowOnStatusMonitor(XYPresetSource());
      m_listFromCurrent = false;
      builder.ExecuteXYTake(m_takeFlags);
      m_takeFlags.fill(0);
      m_selectedCategory = 0;
      m_destChosen = true;
      ForgetName();
      if (UsesPages()) BackToSide();
    } else {
      builder.ClearInUseRefusal();
    }
  } else if (group.client && builder.MDRoute().FindEntryAtSlot(group.slot)) {
    if (builder.MDRoute().CountTakeableLevels() > 0) {
      if (TakeGroup(group) && UsesPages()) BackToSide();
    } else {
      builder.ClearInUseRefusal();
      // Example: source 40 is preset on the XY route and the list has nothing to take; with the
      // flag on, the press presets 40 on this group and takes it there.
      if (XYReady() && Flag("QUICK_PRESET_TAKE")) QuickPresetTakeGroup(group);
    }
  }
  Redraw();
}

// The XY preset source, taken straight to a client group that had nothing preset.
void CLx4749::QuickPresetTakeGroup(const ClientGroup& group) {
  const std::int32_t source = XYPresetSource();
  if (CMultiDstRouteEntry* entry = RouteBuilder()->MDRoute().FindEntryAtSlot(group.slot); entry && source > 0) {
    PresetGroup(*entry, group, source);
    if (TakeGroup(group) && UsesPages()) BackToSide();
  }
  // The XY preset is used up by this press whether or not the group had an entry or the take went
  // through.
  RouteBuilder()->XYRoute().ClearAllPresets();
  m_selectedCategory = 0;
  m_listFromCurrent = false;
  m_destChosen = true;
  ForgetName();
}

// The XY preset source to every client group whose destination is not locked, one take each.
void CLx4749::OnTakeAllServer(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  // Read once before the loop and used for each group; the XY presets are cleared only after the
  // last one.
  const std::int32_t source = XYPresetSource();
  if (!XYReady() || source <= 0) {
    builder.ClearInUseRefusal();
    Redraw();
    return;
  }
  for (const auto& [id, record] : ExpansionRecords()) {
    for (std::int32_t g = 0; g < kClientGroups; ++g) {
      // The first button of each group is enough to find it: for firstButton 100 these are 100,
      // 109 and 118, giving slots 100, 101 and 102.
      const ClientGroup group = FindButtonGroup(record.firstButton + g * kClientGroupButtons);
      CMultiDstRouteEntry* entry = UsableEntry(group);
      if (!entry) continue;
      // Preset and take are paired for each group, and a completed take deselects the list, so the
      // next group starts without this one selected.
      PresetGroup(*entry, group, source);
      TakeGroup(group);
    }
  }
  if (UsesPages()) BackToSide();
  builder.XYRoute().ClearAllPresets();
  m_listFromCurrent = false;
  FinishServerChoice();
}

// Salvos: a position in the panel's list, 0 for none, never past either end; TAKE runs the
// salvo at the position and nothing without one.
void CLx4749::OnSalvoServer(LxPanelButton&) {
  m_salvoIndex = 0;
  m_selectedCategory = 0;
  ForgetName();
  m_showLevelSetNames = false;
  // The key opens salvo selection and, pressed again, leaves it: to the side page when category
  // pages are in use, otherwise to the state saved on entry.
  if (State() != kServerSalvo) {
    m_savedState = State();
    SetState(kServerSalvo);
  } else if (UsesPages()) {
    BackToSide();
  } else {
    SetState(m_savedState);
    m_savedState = kServerSalvo;
  }
  Redraw();
}

void CLx4749::OnTakeSalvoServer(LxPanelButton&) {
  // The position counts from 1, so position 3 runs element 2. The test covers position 0 and an
  // empty list before the index is formed.
  if (m_salvoIndex >= 1 && m_salvoIndex <= static_cast<std::int32_t>(m_salvoList.size())) {
    RouteBuilder()->ExecuteSalvo(m_salvoList[static_cast<std::size_t>(m_salvoIndex - 1)].salvoId);
  } else {
    Log(llmLxErrors, "TAKE with no salvo chosen runs nothing.");
  }
  // After a TAKE a salvo has to be chosen again, so a second press does not repeat the first.
  m_salvoIndex = 0;
  Redraw();
}

void CLx4749::OnPageUpSalvoServer(LxPanelButton&) {
  // A press that comes too soon is dropped without a redraw.
  if (!PagingDebounceElapsed()) return;
  m_salvoIndex = std::max(m_salvoIndex - 1, 0);
  Redraw();
}

void CLx4749::OnPageDownSalvoServer(LxPanelButton&) {
  if (!PagingDebounceElapsed()) return;
  // With five salvos the position goes 4, 5 and then stays at 5; with an empty list it stays at 0.
  m_salvoIndex = std::min(m_salvoIndex + 1, static_cast<std::int32_t>(m_salvoList.size()));
  Redraw();
}

void CLx4749::OnClearSalvoServer(LxPanelButton& button) {
  // CLEAR goes back to the destination side only if salvo selection was opened from there,
  // otherwise to the source side. Both ways pass through EnterServerSide, which also clears the XY
  // presets.
  if (m_savedState == kServerDest) {
    EnterServerSide(true);
    Redraw();
  } else {
    OnSourceModeServer(button);
  }
}

// The sides ----------------------------------------------------------------------------------------

void CLx4749::EnterServerSide(bool destination) {
  m_destSide = destination;
  SetState(destination ? kServerDest : kServerSource);
  // Read after SetState, so it holds the new side. The assignment relies on it: with category
  // pages OnAssignServer does not save the state itself.
  m_savedState = State();
  m_selectedCategory = 0;
  m_destChosen = true;
  ForgetName();
  m_salvoIndex = 0;
  ResetServerSelection();
  LeaveSideChange(destination);
}

void CLx4749::OnDestModeServer(LxPanelButton&) {
  EnterServerSide(true);
  Redraw();
}

void CLx4749::OnSourceModeServer(LxPanelButton&) {
  EnterServerSide(false);
  Redraw();
}

void CLx4749::OnSrcDstModeServer(LxPanelButton&) {
  // With the category pages the side they were opened from counts, not only the state.
  const bool onDestSide = State() == kServerDest || (UsesPages() && m_destSide);
  EnterServerSide(!onDestSide);
  Redraw();
}

void CLx4749::OnShowLevelSetServer(LxPanelButton&) {
  // While this is on, PageText shows "LevelSet" ahead of any page name; opening or leaving salvo
  // selection turns it off.
  m_showLevelSetNames = !m_showLevelSetNames;
  Redraw();
}

// Assignment -----------------------------------------------------------------------------------------

void CLx4749::OnAssignServer(LxPanelButton&) {
  // With category pages the value saved earlier is kept, and EndAssignment works out the side from
  // it.
  if (!UsesPages()) m_savedState = State();
  SetState(kServerAssign);
  Redraw();
}

void CLx4749::OnAssignButtonServer(LxPanelButton& button) {
  if (button.lamp == kLampDark) return;  // the assignment needs a lit button
  // The saved state decides what is assigned. It has to be tested before either call, since
  // EndAssignment may overwrite it.
  if (m_savedState == kServerSource) {
    AssignSourceToButton(button);
  } else {
    AssignDestinationToGroup(button);
  }
  // Comes after the assignment, so that the button's new values are in place when the Set-Up is
  // saved.
  SaveClientSetUp(button.index);
}

void CLx4749::AssignSourceToButton(LxPanelButton& button) {
  // Without a takeable source the assignment stays open, so another button can be pressed; it is
  // not ended as in the destination case.
  if (!XYReady()) {
    RouteBuilder()->ClearInUseRefusal();
    return;
  }
  // Must be read before EndAssignment, which clears the XY presets.
  const std::int32_t source = XYPresetSource();
  button.params[0] = source;
  // A category colour of 0 or less is stored as 1.
  if (Flag("INHERIT_CATEGORY_COLOR")) button.params[3] = std::max(m_categoryColour, 1);
  button.labels[1] = RouteBuilder()->GetDeviceName(source, 0);
  EndAssignment();
}

void CLx4749::AssignDestinationToGroup(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const ClientGroup group = FindButtonGroup(button.index);
  // An assignment needs a level on the XY route, a client group and a destination. If one is
  // missing nothing is added, but the assignment still ends.
  if (xy.FindLevelAtSlot(xy.FirstAvailableSlot()) && group.client && xy.DestinationDevice() > 0) {
    CRouteBuilder& builder = *RouteBuilder();
    // Stored under the group's slot, the key by which the selection, lock and take handlers look
    // the entry up.
    builder.AddSystemMDDestination(xy.DestinationDevice(), group.slot, true, true);
    builder.UpdateMDTally();
    builder.SetDirty(true);
  }
  EndAssignment();
}

void CLx4749::OnAssignEndServer(LxPanelButton&) { EndAssignment(); }

void CLx4749::EndAssignment() {
  if (UsesPages()) {
    // Saved source gives the source side, saved destination the destination side, and saved
    // category pages leave m_destSide as it was.
    m_destSide = !(m_savedState == kServerSource || (m_savedState == kServerCategoryPages && !m_destSide));
    BackToSide();
  } else {
    // The state is restored first, because the next line overwrites the saved value.
    SetState(m_savedState);
    m_savedState = kServerAssign;
  }
  m_listFromCurrent = false;
  m_salvoIndex = 0;
  // A preset left over from the assignment would otherwise be ready for the next TAKE.
  RouteBuilder()->XYRoute().ClearAllPresets();
  FinishServerChoice();
}

// Lamps ----------------------------------------------------------------------------------------------

void CLx4749::ComputeLamps() {
  // Three ways: the 4709 states and the server states have their own rules, everything else goes
  // to the base class.
  if (m_behaviour == k4709Behaviour && State() >= k4709Source) {
    Compute4709Lamps();
    return;
  }
  if (m_behaviour != kServerBehaviour || State() < kServerSource || State() > kServerSalvo) {
    CGraphicXYMDPanel::ComputeLamps();
    return;
  }
  CButtonArray& buttons = Buttons();
  // All lamps are cleared first, so a button skipped in the loop does not keep a lamp from the
  // previous state.
  buttons.ClearAllLamps();
  for (std::int32_t index = 0; index < buttons.Count(); ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (!button || button->index < 0) continue;
    const ClientGroup group = FindButtonGroup(index);
    if (State() == kServerAssign) {
      button->lamp = AssignPageLamp(*button, group);
    } else if (State() == kServerSalvo) {
      button->lamp = SalvoPageLamp(*button, group);
    } else {
      button->lamp = SidePageLamp(*button, group);
    }
  }
}

std::uint8_t CLx4749::AssignPageLamp(const LxPanelButton& button, const ClientGroup& group) const {
  if (Is(button, "BLOD")) return ButtonLamp(button, true);
  // Only client source buttons are lit. As OnAssignButtonServer refuses dark buttons, this also
  // keeps the panel's own buttons from being assigned.
  if ((Is(button, "BSRC") || Is(button, "BQSR")) && group.client) return ButtonLamp(button, false);
  return kLampDark;
}

std::uint8_t CLx4749::SalvoPageLamp(const LxPanelButton& button, const ClientGroup& group) const {
  const std::int32_t count = static_cast<std::int32_t>(m_salvoList.size());
  const std::uint8_t low = ButtonLamp(button, false);
  if (Is(button, "BCLR")) return low;
  if (Is(button, "BSVO")) return ButtonLamp(button, true);
  if (Is(button, "BDMD")) return m_destSide ? 0x21 : 0x11;
  if (Is(button, "BSDM")) return m_destSide ? 0x21 : 0x22;
  if (Is(button, "BSMD")) return m_destSide ? 0x12 : 0x22;
  // TAKE lights only among the panel's own buttons and only with a salvo chosen.
  if (Is(button, "BTKE")) return group.own && m_salvoIndex >= 1 ? low : kLampDark;
  if (Is(button, "BPDN") || Is(button, "BNXT")) {
    // Dark at the end of the list: with five salvos at position 5, and with an empty list at
    // position 0, where the up keys are dark as well.
    return m_salvoIndex >= count ? kLampDark : (Is(button, "BPDN") ? 0x12 : low);
  }
  if (Is(button, "BPUP") || Is(button, "BPVS")) return m_salvoIndex < 1 ? kLampDark : (Is(button, "BPUP") ? 0x12 : low);
  return kLampDark;
}

// The source and destination sides: a client button shows the route of its group's entry.
std::uint8_t CLx4749::SidePageLamp(const LxPanelButton& button, const ClientGroup& group) const {
  CRouteBuilder& builder = *RouteBuilder();
  const CSingleDstRoute& xy = builder.XYRoute();
  const bool pages = State() == kServerCategoryPages;
  const std::uint8_t low = ButtonLamp(button, false);
  const bool destRemove = Flag("SERVER_PANEL_DEST_REMOVE");
  const CMultiDstRouteEntry* entry = group.client ? builder.MDRoute().FindEntryAtSlot(group.slot) : nullptr;
  // A client entry is itself a route, so the tests below serve both kinds. The pointer is null for
  // a client group without an entry and for a button in no group.
  const CSingleDstRoute* route = group.own ? &xy : entry;
  if (Is(button, "BBCT")) return pages ? kLampDark : ButtonLamp(button, m_takeFlags[0] == 2);
  if (Is(button, "BCHP")) return pages ? kLampDark : ButtonLamp(button, m_takeFlags[1] != 0);
  if (Is(button, "BSVO") || Is(button, "BMNU") || Is(button, "BCLR") || Is(button, "BNXT") || Is(button, "BPVS")) {
    return low;
  }
  if (Is(button, "BPUP") || Is(button, "BPDN")) return pages ? kLampDark : 0x11;
  if (Is(button, "BCTG")) return CategoryKeyLamp(button);
  if (Is(button, "BDMD")) return m_destSide ? 0x21 : 0x11;
  if (Is(button, "BSDM")) return m_destSide ? 0x21 : 0x22;
  if (Is(button, "BSMD")) return m_destSide ? 0x12 : 0x22;
  if (Is(button, "BNSL")) return ButtonLamp(button, m_showLevelSetNames);
  if (Is(button, "BTAL")) return XYReady() ? low : kLampDark;
  // The test for a positive number keeps a button without a destination from matching a route that
  // has none.
  if (Is(button, "BDST")) return ButtonLamp(button, button.params[0] > 0 && button.params[0] == xy.DestinationDevice());
  if (Is(button, "BSRC") || Is(button, "BQSR")) {
    if (button.params[0] < 0) return kLampDark;
    // A group without a route still shows its source buttons low; only buttons in no group go
    // dark.
    if (!route || route->GetSlotCount() == 0) return group.own || group.client ? low : kLampDark;
    const std::int32_t slot = route->FirstAvailableSlot();
    // The preset outranks the current source: a button for source 12 shows 0x26 while 12 is
    // preset, even if 12 is also on the destination now.
    if (button.params[0] > 0 && button.params[0] == route->GetPresetDeviceAtSlot(slot)) return 0x26;
    return ButtonLamp(button, button.params[0] > 0 && button.params[0] == route->GetSourceDevice(route->GetDestLevelAtSlot(slot)));
  }
  if (Is(button, "BLOD")) return AssignKeyLamp(button);
  if (Is(button, "BTKE")) {
    if (group.own) return XYReady() && !destRemove && (!pages || UsesPages()) ? low : kLampDark;
    if (!entry) return kLampDark;
    if (entry->CanTake()) return low;
    const bool locked = entry->GetSlotCount() > 0 && entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot()) == lprLxLock;
    // Same conditions as the quick take in OnTakeServer, and the lamp also stays dark for a locked
    // destination.
    return XYReady() && Flag("QUICK_PRESET_TAKE") && !locked && (!pages || UsesPages()) ? low : kLampDark;
  }
  if (Is(button, "B_DL") || Is(button, "B_DP")) {
    if (!route || route->DestinationDevice() <= 0 || route->GetSlotCount() == 0 || (group.own && destRemove)) {
      return kLampDark;
    }
    const LxLockProtRel held = route->GetDestLprStateAtSlot(route->FirstAvailableSlot());
    // The route holds one state at a time, so at most one of the two keys is bright.
    return ButtonLamp(button, held == (Is(button, "B_DL") ? lprLxLock : lprLxProtect));
  }
  return kLampDark;
}

// ASSIGN: on the source side while the XY route has something to take; on the destination side
// unless destination assignments are off, or a destination may be removed and none is named; on
// the category pages also while there is something to take.
std::uint8_t CLx4749::AssignKeyLamp(const LxPanelButton& button) const {
  const std::uint8_t low = ButtonLamp(button, false);
  const bool named = m_selectedCategory > 0 && !m_descriptor.empty();
  // Returns before the flags are read: they concern destinations and have no say on the source
  // side.
  if (State() == kServerSource) return XYReady() ? low : kLampDark;
  // Comes before the flag test, so on the category pages a takeable source lights the key even
  // with destination assignments disabled.
  if (State() == kServerCategoryPages && XYReady()) return low;
  if (Flag("DISABLE_DESTINATION_ASSIGNMENTS")) return kLampDark;
  if (named) return low;
  if (Flag("SERVER_PANEL_DEST_REMOVE")) return kLampDark;
  // On category pages opened from the source side, with nothing to take and no name, the key ends
  // up dark.
  return State() == kServerDest || m_destSide ? low : kLampDark;
}

// The text display: the XY level on the sides, the chosen salvo in salvo selection.
bool CLx4749::ShowsRouteText() const {
  if (m_behaviour == kServerBehaviour) return State() >= kServerSource && State() <= kServerCategoryPages;
  if (m_behaviour == k4709Behaviour) return State() == k4709Source || State() == k4709Dest || State() == k4709Level;
  return CGraphicXYMDPanel::ShowsRouteText();
}

// The server's page text: "LevelSet" while level-set names show, with category pages "CatPages"
// until a page is shown and then its name.
std::string CLx4749::PageText() const {
  std::string text = m_pageText;
  if (m_behaviour == kServerBehaviour && m_showLevelSetNames) {
    text = "LevelSet";
  } else if (m_behaviour == kServerBehaviour && UsesPages()) {
    text = m_shownPage < 1 ? "CatPages" : m_shownPageName;
  }
  // Cut and then padded to exactly one line, so a short name is filled up with blanks.
  text = text.substr(0, LabelCell::kLineWidth);
  text.resize(LabelCell::kLineWidth, ' ');
  return text;
}

void CLx4749::AfterRedraw() {
  if ((State() == kServerSalvo || State() == k4709Salvo) && m_behaviour != kLcdBehaviour && Display()) {
    CLxFourLineDisplay& display = *Display();
    display.Clear();
    display.WriteText("SALVO   ", 0);
    // At position 0 only the heading is shown. A chosen salvo's name follows the eight heading
    // characters, cut to 24.
    if (m_salvoIndex >= 1 && m_salvoIndex <= static_cast<std::int32_t>(m_salvoList.size())) {
      display.WriteText(m_salvoList[static_cast<std::size_t>(m_salvoIndex - 1)].mnemonic.substr(0, 24), 8);
    }
    SendDisplay();
  }
  // Sent after the panel's own lamps and text are done, in the server states up to and including
  // kServerSetup.
  if (m_behaviour == kServerBehaviour && State() >= kServerSource && State() <= kServerSetup) UpdateClientPanels();
  // In the LCD behaviour the expansions' buttons take their lamps by the master's page rules:
  // each expansion is sent them with every redraw.
  if (m_behaviour == kLcdBehaviour) SendExpansionLamps(kRemotePanelTextLength, kRemotePanelAttributeLength);
}

}  // namespace lx::panel
