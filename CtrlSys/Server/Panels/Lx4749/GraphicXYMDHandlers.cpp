// The handlers of the graphic panels' states 0 to 18 (the menu is in GraphicXYMDMenu.cpp).
#include <algorithm>
#include <cstdint>

#include "GraphicXYMDPanel.h"
#include "ScreenModel.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

bool Between(std::int32_t state, std::initializer_list<std::int32_t> states) {
  return std::find(states.begin(), states.end(), state) != states.end();
}

}  // namespace

// Shared steps ------------------------------------------------------------------------------------

void CGraphicXYMDPanel::ResetTakeFlags() {
  // Slot 0 falls back to 1, not 0, when m_sourceMasterDefault is set. That is the value OnReverse
  // toggles, so on such a panel a press of that key switches the flag off until the next reset.
  m_takeFlags.fill(0);
  if (m_sourceMasterDefault) m_takeFlags[0] = 1;
}

// A category of -1 means none is chosen. The stack of suffix lengths is not emptied here, which is
// why RemoveLastSuffix bounds the length it erases.
void CGraphicXYMDPanel::ClearCategories() {
  m_sourceCategory = m_destCategory = -1;
  m_sourceDescriptor.clear();
  m_destDescriptor.clear();
}

void CGraphicXYMDPanel::MDRefresh() {
  CRouteBuilder& builder = *RouteBuilder();
  builder.UpdateMDTally();
  builder.UpdateMDPresetLPR();
  builder.SetDirty(true);
  builder.RebuildNotifications();
}

// A held selection survives this call unless m_releaseHoldAfterTake is set, and then the hold
// itself ends too. Assigning a destination comes through here as well as a take, so both end the
// selection in the same way.
void CGraphicXYMDPanel::MDRelease() {
  if (m_mdHold && !m_releaseHoldAfterTake) return;
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_mdSlotToAssign = -1;
  m_mdHold = false;
}

// Device -1 removes the preset. The contracted flag goes along with each preset, so a change of
// m_levelsContracted reaches the route with the next call.
void CGraphicXYMDPanel::PresetXY(std::int32_t device) { RouteBuilder()->SetXYPresetDevice(device, m_levelsContracted); }

void CGraphicXYMDPanel::PresetMD(std::int32_t device) {
  RouteBuilder()->MDRoute().SetPresetDevice(device);
  MDRefresh();
}

void CGraphicXYMDPanel::SetXYDestination(std::int32_t device) {
  CRouteBuilder& builder = *RouteBuilder();
  // The destination has to be set first, because the slot count read next is that of the new
  // route. With the list at slot 16 and a new destination of 8 slots, both starts go back to 0.
  // The device is then saved in the local file.
  builder.SetSingleXYDestinationID(device, m_manualLevelSelect);
  if (builder.XYRoute().GetSlotCount() < m_levelListStart) m_levelListStart = m_vfdFirstLevel = 0;
  m_xyDestination = device;
  SaveLocalConfig();
}

// Copies the panel's two hold flags into the route objects, which keep their own. A handler that
// changes m_manualLevelSelect or m_presetHold for the XY route calls this afterwards, or the route
// goes on with the old setting.
void CGraphicXYMDPanel::ApplyHoldFlags() {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  m_manualLevelSelect ? xy.EnableManualLevelSelect() : xy.DisableManualLevelSelect();
  RouteBuilder()->SetPresetHold(m_presetHold);
}

// Follows the first available slot of the route. Without a level there the monitor keeps what it
// shows; a level without a preset gives 0, as negative device numbers are raised to 0.
void CGraphicXYMDPanel::StatusMonitorOfLevel(const CSingleDstRoute& route) {
  const std::int32_t slot = route.FirstAvailableSlot();
  if (!route.FindLevelAtSlot(slot)) return;
  ShowOnStatusMonitor(std::max(route.GetPresetDeviceAtSlot(slot), 0));
}

// Steps 3 to 5 of the XY take: take, reselect the levels unless held, and keep the flags only for
// a retry.
void CGraphicXYMDPanel::TakeXYNow() {
  CRouteBuilder& builder = *RouteBuilder();
  builder.ExecuteXYTake(m_takeFlags);
  if (!m_manualLevelSelect) builder.XYRoute().SelectAllLevels();
  if (builder.GetShortErrorType() != kInUseSemiautomatic) ResetTakeFlags();
}

// Returns whether a take was sent. On false the take handlers return early and leave state and
// page alone. The status monitor is served before the take, since it reads the preset that is
// about to be taken.
bool CGraphicXYMDPanel::XYTakeCore() {
  CRouteBuilder& builder = *RouteBuilder();
  if (builder.XYRoute().CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();  // a second TAKE dismisses "In use." and "Retry ?"
    return false;
  }
  StatusMonitorOfLevel(builder.XYRoute());
  TakeXYNow();
  return true;
}

bool CGraphicXYMDPanel::MDTakeCore() {
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& md = builder.MDRoute();
  if (md.CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();
    return false;
  }
  // The first selected entry must be read here, because MDRelease below may deselect the whole
  // list. Unlike the XY take, the flags are reset whatever the take reports.
  if (const CMultiDstRouteEntry* entry = md.GetFirstSelectedEntry()) StatusMonitorOfLevel(*entry);
  builder.ExecuteMDTake(m_takeFlags);
  ResetTakeFlags();
  MDRelease();
  return true;
}

// XY selection ------------------------------------------------------------------------------------

void CGraphicXYMDPanel::OnSourceXY(LxPanelButton& button) {
  // A negative first parameter makes this a key that clears the preset. m_lastSource is kept in
  // step, because OnSelectionLevelAssign uses it as the source device of a new mapping.
  const std::int32_t source = button.params[0];
  if (source < 0) {
    PresetXY(-1);
    m_lastSource = 0;
  } else {
    PresetXY(source);
    ShowOnPresetMonitor(source);
    m_lastSource = source;
    if (m_jumpBackAfterSourceSelection) ReturnToPageOne();
  }
  Redraw();
}

// Remembers the device in m_xyDestination, to which EnterStartState returns when
// m_defaultDestination is negative.
void CGraphicXYMDPanel::OnDestinationXY(LxPanelButton& button) {
  RouteBuilder()->SetSingleXYDestinationID(button.params[0], m_manualLevelSelect);
  m_xyDestination = button.params[0];
  if (m_jumpBackAfterDestSelection) ReturnToPageOne();
  Redraw();
}

void CGraphicXYMDPanel::OnSourceDestXY(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  // Both numbers must be positive, otherwise the press does nothing. The destination is set before
  // the source, because the preset is laid on the route of the current destination.
  if (source <= 0 || destination <= 0) return;
  CRouteBuilder& builder = *RouteBuilder();
  builder.SetSingleXYDestinationID(destination, false);
  PresetXY(source);
  // Without m_immediateTake the press ends as a preset waiting for TAKE. If nothing can be taken,
  // an earlier in-use refusal is dismissed, as XYTakeCore does.
  if (builder.XYRoute().CountTakeableLevels() > 0) {
    ShowOnStatusMonitor(source);
    m_lastSource = source;
    if (m_immediateTake) TakeXYNow();
  } else {
    builder.ClearInUseRefusal();
  }
  if (m_jumpBackAfterSourceSelection) ReturnToPageOne();
  Redraw();
}

// On a route not in breakaway the press replaces the selection with this one level. In breakaway
// it adds or removes the level and leaves the others. The source category is dropped in both
// cases, so a source spelled for the former selection is not carried on.
void CGraphicXYMDPanel::OnSelectionXY(LxPanelButton& button) {
  // A negative selectionLimit means no limit. The button whose index equals the limit still counts
  // as a selection button.
  if (m_shape.selectionLimit >= 0 && button.index > m_shape.selectionLimit) return;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_levelListStart + button.params[0];
  xy.ClearTakeLatchAtSlot(slot);
  if (!xy.IsBreakaway()) {
    xy.DeselectAllLevels();
    xy.SelectLevelAtSlotClearPreset(slot);
  } else if (xy.IsLevelSelectedAtSlot(slot)) {
    xy.DeselectLevelAtSlot(slot);
  } else {
    xy.SelectLevelAtSlotClearPreset(slot);
  }
  m_sourceCategory = -1;
  m_sourceDescriptor.clear();
  Redraw();
}

// The same key enters and leaves level assignment. The state is saved on entry alone; saving it
// again inside the assignment would lose the page to return to. A level picked by an unfinished
// assignment is forgotten first.
void CGraphicXYMDPanel::OnLevelAssign(LxPanelButton& button) {
  m_assignSourceLevel = 0;
  if (CheckLitButton(&button) != kHandled) return;
  if (Between(State(), {kLevelAssignSource, kLevelAssignDest})) {
    SetState(m_savedState);
  } else {
    m_savedState = State();
    SetState(kLevelAssignSource);
  }
  Redraw();
}

// Needs two presses. The first takes the source level, and the slot's preset as source device if
// it has one; the second takes the destination level and adds the mapping. With m_lastSource 12
// and no preset at the slot, a press on a slot mapped to level 1 and then one with destination
// level 3 gives AddPresetMapping(12, 1, 3).
void CGraphicXYMDPanel::OnSelectionLevelAssign(LxPanelButton& button) {
  if (m_shape.selectionLimit >= 0 && button.index > m_shape.selectionLimit) return;
  CRouteBuilder& builder = *RouteBuilder();
  CSingleDstRoute& xy = builder.XYRoute();
  const std::int32_t slot = m_levelListStart + button.params[0];
  if (State() == kLevelAssignSource) {
    m_assignSourceLevel = xy.GetMappedLevelAtSlot(slot);
    const std::int32_t preset = xy.GetPresetDeviceAtSlot(slot);
    if (preset > 0) m_lastSource = preset;
    SetState(kLevelAssignDest);
  } else {
    builder.AddPresetMapping(m_lastSource, m_assignSourceLevel, xy.GetDestLevelAtSlot(slot));
    SetState(m_savedState);
  }
  Redraw();
}

void CGraphicXYMDPanel::OnLevelExpander(LxPanelButton&) {
  // The flag changes before PresetXY, which passes it on. Presetting the same device again is what
  // spreads it over the single levels; without a preset there is nothing to repeat.
  m_levelsContracted = false;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = xy.GetFirstSelectedSlot();
  if (xy.FindLevelAtSlot(slot)) {
    const std::int32_t preset = xy.GetPresetDeviceAtSlot(slot);
    if (preset > 0) PresetXY(preset);
  }
  Redraw();
}

void CGraphicXYMDPanel::OnLevelsContract(LxPanelButton&) {
  m_levelsContracted = true;
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  if (xy.FindLevelAtSlot(xy.FirstAvailableSlot())) {
    PresetXY(xy.DestinationDevice());  // the route rebuilds its levels in their groups
    // The destination's own number was preset just to make the route regroup, so it is removed
    // again before it could be taken as a source.
    xy.ClearSelectedPresets();
  }
  Redraw();
}

// Multi-destination -------------------------------------------------------------------------------

void CGraphicXYMDPanel::OnSourceMD(LxPanelButton& button) {
  // A negative parameter clears the preset, as for XY. PresetMD also refreshes tallies and
  // notifications, so nothing more than a redraw is needed here.
  const std::int32_t source = button.params[0];
  if (source < 0) {
    PresetMD(-1);
  } else {
    PresetMD(source);
    ShowOnPresetMonitor(source);
    if (m_jumpBackAfterSourceSelection) ReturnToPageOne();
  }
  Redraw();
}

void CGraphicXYMDPanel::OnDestinationMD(LxPanelButton& button) {
  // A slot must have been chosen by OnSelectionMD; -1 means none was. When the user may not define
  // destinations, the press changes no entry but still releases the selection.
  if (m_mdSlotToAssign == -1) return;
  if (m_userMDDefinable) AddMDDestinationAt(button.params[0], m_mdSlotToAssign);
  MDRelease();
  if (m_jumpBackAfterDestSelection) ReturnToPageOne();
  Redraw();
}

void CGraphicXYMDPanel::OnSourceDestMD(LxPanelButton& button) {
  const std::int32_t source = button.params[0];
  const std::int32_t destination = button.params[1];
  // Besides two positive devices this needs a chosen slot. The destination is stored in that slot
  // and saved even if no take follows, and the tally is updated before the takeable levels are
  // counted, so the count sees the new entry.
  if (source <= 0 || destination <= 0 || m_mdSlotToAssign == -1) return;
  CRouteBuilder& builder = *RouteBuilder();
  PresetMD(source);
  builder.AddLocalMDDestination(destination, m_mdSlotToAssign);
  builder.SaveLocalMDDevices();
  builder.UpdateMDTally();
  builder.SetDirty(true);
  m_xyDestination = destination;
  if (builder.MDRoute().CountTakeableLevels() == 0) {
    builder.ClearInUseRefusal();
    return;
  }
  ShowOnPresetMonitor(source);
  if (m_immediateTake) {
    builder.ExecuteMDTake(m_takeFlags);
    ResetTakeFlags();
    MDRelease();
    ClearCategories();
    SetState(kMD);
    if (m_jumpBackAfterSourceSelection) ReturnToPageOne();
  }
  Redraw();
}

void CGraphicXYMDPanel::OnSelectionMD(LxPanelButton& button) {
  if (m_shape.selectionLimit >= 0 && button.index > m_shape.selectionLimit) return;
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& md = builder.MDRoute();
  // Without the hold each press starts a new selection, so pressing a selected entry selects it
  // afresh. With the hold, presses collect entries and a second press on one removes it.
  if (!m_mdHold) {
    md.DeselectAllMDDests();
    m_mdSlotToAssign = -1;
  }
  const std::int32_t slot = m_mdListStart + button.params[0];
  if (CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot); entry && md.IsSlotSelectable(slot)) {
    if (entry->IsSelected()) {
      md.DeselectEntryAtSlot(slot);
    } else {
      md.SelectEntryAtSlot(slot);
      // The slot chosen last is the one a following destination press fills, however many entries
      // are selected.
      m_mdSlotToAssign = slot;
      // On these panels the XY route moves along to the entry's destination, provided the entry
      // has a level at its first available slot.
      if (m_shape.selectionFollowsXY && entry->FindLevelAtSlot(entry->FirstAvailableSlot())) {
        builder.SetSingleXYDestinationID(entry->DestinationDevice(), m_manualLevelSelect);
      }
    }
    // A newly selected entry starts without presets, so a preset from an earlier selection cannot
    // go out with the next take.
    if (entry->IsSelected()) entry->ClearAllPresets();
  }
  m_sourceCategory = -1;
  m_sourceDescriptor.clear();
  SetState(kMD);
  Redraw();
}

// Pages the entry list by one of two starts: the display's when the divider pages the display
// alone, else that of the buttons. Without debounced paging the list wraps. With a limit of 64 and
// a step of 4, paging down from 60 reaches 64 and returns to 0, and paging up from 0 gives -4 and
// goes to 60.
void CGraphicXYMDPanel::PageMDList(bool down) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  if (m_shape.debouncedPaging) {
    if (!PagingDebounceElapsed()) return;
    m_mdListStart += down ? EntriesPerPage() : -EntriesPerPage();  // the button window has no bounds
  } else {
    const bool vfdWindow = m_pagingDivider && m_pageVfdOnly;
    const std::int32_t step = PagesByWindow() ? m_shape.displayWindow : EntriesPerPage();
    std::int32_t& start = vfdWindow ? m_vfdFirstEntry : m_mdListStart;
    start += down ? step : -step;
    if (down && start >= limit) start = 0;
    // The lower bound of 0 matters when one page is larger than the whole list, where limit minus
    // step would be negative.
    if (!down && start < 0) start = std::max(limit - step, 0);
  }
  Redraw();
}

void CGraphicXYMDPanel::OnPageDownMD(LxPanelButton&) { PageMDList(true); }
void CGraphicXYMDPanel::OnPageUpMD(LxPanelButton&) { PageMDList(false); }

// Moves the display by its four lines, independently of the entry buttons, and wraps at the limit.
// These two keys are debounced whatever the shape says about the other paging keys.
void CGraphicXYMDPanel::OnVfdPageDown(LxPanelButton&) {
  if (!PagingDebounceElapsed()) return;
  m_vfdFirstEntry += 4;
  if (m_vfdFirstEntry >= RouteBuilder()->MDRoute().MultiDestLimit()) m_vfdFirstEntry = 0;
  Redraw();
}

void CGraphicXYMDPanel::OnVfdPageUp(LxPanelButton&) {
  if (!PagingDebounceElapsed()) return;
  m_vfdFirstEntry -= 4;
  if (m_vfdFirstEntry < 0) m_vfdFirstEntry = std::max(RouteBuilder()->MDRoute().MultiDestLimit() - 4, 0);
  Redraw();
}

// Chooses which start PageMDList moves. The choice has an effect there just while m_pagingDivider
// is set.
void CGraphicXYMDPanel::OnVfdPagingDivider(LxPanelButton&) {
  m_pageVfdOnly = !m_pageVfdOnly;
  Redraw();
}

void CGraphicXYMDPanel::OnMDPagingMode(LxPanelButton& button) {
  if (button.params[2] <= 0) return;
  m_savedState = State();
  SetState(kMDPageNumber);
  // The page size is taken while the list's own page is still shown. OnPageNumberDigitMD
  // multiplies by this stored value after the panel has gone to the digit page.
  m_entriesPerPage = EntriesPerPage();
  m_pageHistory.push_back(m_page);
  GoToPage(button.params[2]);
  m_typedPage = 0;
  Redraw();
}

void CGraphicXYMDPanel::OnPageNumberDigitMD(LxPanelButton& button) {
  if (button.params[2] <= 0) return;
  // Parameter 10 stands for the digit 0, because 0 and below mark a key without a digit. Digits
  // are appended in decimal, and the modulo keeps the typed number bounded.
  const std::int32_t digit = button.params[2] == 10 ? 0 : button.params[2] % 10;
  m_typedPage = (m_typedPage * 10 + digit) % kTypedDigits;
  // Pages count from 1, and the product is formed in 64 bits so that it cannot overflow. With 8
  // entries a page and a limit of 64, page 3 starts at entry 16; page 9 would start at 64 and is
  // refused, which puts both the list and the typed number back to 0.
  const std::int64_t start = (static_cast<std::int64_t>(m_typedPage) - 1) * m_entriesPerPage;
  if (start < 0 || start >= RouteBuilder()->MDRoute().MultiDestLimit()) {
    m_mdListStart = 0;
    m_typedPage = 0;
    return;
  }
  m_mdListStart = static_cast<std::int32_t>(start);
  Redraw();
}

void CGraphicXYMDPanel::OnClearPageNumberMD(LxPanelButton&) {
  m_typedPage = 0;
  Redraw();
}

// The state is restored even when the history is empty, so the digit state can always be left. The
// salvos are registered after the page change, because they belong to the page now shown.
void CGraphicXYMDPanel::OnBackPageNumber(LxPanelButton&) {
  if (!m_pageHistory.empty()) {
    GoToPage(m_pageHistory.back());
    m_pageHistory.pop_back();
    RegisterPageSalvos();
  }
  SetState(m_savedState);
  Redraw();
}

// Categories, lists and suffixes ------------------------------------------------------------------

void CGraphicXYMDPanel::EnterCategoryPage(LxPanelButton& button, std::int32_t state) {
  // The caller must have set the category already, as its name is read below for the spelling
  // screen. The current page goes on the history so that the back key finds it. A panel without a
  // spelling screen skips the message.
  SetState(state);
  m_pageHistory.push_back(m_page);
  GoToPage(button.params[2]);
  const bool source = state == kXYSourceSuffix || state == kMDSourceSuffix;
  if (CScreenModel* screen = SpellingScreen()) {
    screen->SetMessageText(CategoryName(source ? m_sourceCategory : m_destCategory).substr(0, LabelCell::kLineWidth));
  }
}

void CGraphicXYMDPanel::ShowSpelledDescriptor(const std::string& descriptor) {
  if (CScreenModel* screen = SpellingScreen()) screen->MakeLabelField(descriptor);
}

// Parameter 0 is a source category, 1 a destination category, 2 a suffix page and 3 the list
// colour; values below 1 mean none for the first three. A source category wins if both are given.
// Parameters 4, 0, 7 open page 7 to spell a source of category 4, while 4, 0, 0 show that category
// as a list.
void CGraphicXYMDPanel::OnCategoryXY(LxPanelButton& button) {
  const bool withPage = button.params[2] >= 1;
  if (button.params[0] >= 1) {
    m_savedState = State();
    m_sourceCategory = button.params[0];
    withPage ? EnterCategoryPage(button, kXYSourceSuffix) : SetState(kXYSourceList);
  } else if (button.params[1] >= 1) {
    m_destDescriptor.clear();
    m_savedState = State();
    m_destCategory = button.params[1];
    withPage ? EnterCategoryPage(button, kXYDestSuffix) : SetState(kXYDestList);
  } else {
    return;
  }
  m_listColour = button.params[3];
  m_xyListPage = 0;
  Redraw();
}

// Works as for XY, except that a destination category is ignored unless the user may define the
// list. The descriptor is emptied on entry, so spelling starts from nothing.
void CGraphicXYMDPanel::OnCategoryMD(LxPanelButton& button) {
  const bool withPage = button.params[2] >= 1;
  if (button.params[0] >= 1) {
    m_savedState = State();
    m_sourceCategory = button.params[0];
    m_sourceDescriptor.clear();
    withPage ? EnterCategoryPage(button, kMDSourceSuffix) : SetState(kMDSourceList);
  } else if (button.params[1] >= 1 && m_userMDDefinable) {
    m_savedState = State();
    m_destCategory = button.params[1];
    m_destDescriptor.clear();
    withPage ? EnterCategoryPage(button, kMDDestSuffix) : SetState(kMDDestList);
    m_mdListPage = 0;
  } else {
    return;
  }
  m_listColour = button.params[3];
  Redraw();
}

// Turns a button and a page into a position in the category. The back key takes one place among
// the device buttons, so buttons after it move down by one. With listBack 7 and listTake 30, a
// source page holds 29 devices, and button 8 on page 1 is position 8 + 29 - 1 = 36.
std::int32_t CGraphicXYMDPanel::ListIndex(std::int32_t button, std::int32_t page, bool sourceList) const {
  const std::int64_t perPage = (sourceList ? m_shape.listTake : m_shape.listNext) - 1;
  const std::int64_t index = button + page * perPage - (button > m_shape.listBack ? 1 : 0);
  return index >= 0 && index <= INT32_MAX ? static_cast<std::int32_t>(index) : -1;  // -1: no device
}

// Looks up the category's index first and then the device at the position. The callers pass type 1
// for sources and 2 for destinations. A missing database, a failed call, a negative position or a
// negative device all come back as 0, which callers treat as an empty button.
std::int32_t CGraphicXYMDPanel::DeviceAtListIndex(std::int32_t category, std::int32_t listIndex,
                                                  std::int32_t type) const {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t categoryIndex = -1;
  std::int32_t device = 0;
  if (!db || listIndex < 0 || FAILED(db->GetIndexForCategory(category, &categoryIndex)) || categoryIndex < 0 ||
      FAILED(db->GetDeviceByIndex(categoryIndex, listIndex, type, &device))) {
    return 0;
  }
  return std::max(device, 0);
}

// Returns true when the press was used up by the list's own keys and false when it is a device
// position. The take pointer may be null for a destination list, because it is called for source
// lists alone; there the TAKE position is an ordinary device button.
bool CGraphicXYMDPanel::ListControl(LxPanelButton& button, std::int32_t* listPage, bool sourceList,
                                    bool (CGraphicXYMDPanel::*take)()) {
  const std::int32_t index = button.index;
  if (index == m_shape.listBack) {
    // Back on the first page leaves the list for the state it was opened from; on later pages it
    // goes one page back.
    if (*listPage == 0) {
      SetState(m_savedState);
    } else {
      --*listPage;
    }
  } else if (sourceList && index == m_shape.listTake) {
    // The list closes after a take that was really sent. With nothing to take it stays open.
    if ((this->*take)() && m_jumpBackAfterTake) ReturnFromList();
  } else if (index == m_shape.listNext) {
    ++*listPage;  // no upper bound: pages past the last device show empty buttons
  } else if (index > m_shape.listNext) {
    // Buttons past the list's own are no list position.
  } else {
    return false;
  }
  return true;
}

void CGraphicXYMDPanel::ReturnFromList() {
  SetState(m_savedState);
  ReturnToPageOne();
}

void CGraphicXYMDPanel::OnSourceCategoryListXY(LxPanelButton& button) {
  if (!ListControl(button, &m_xyListPage, true, &CGraphicXYMDPanel::XYTakeCore)) {
    // Positions past the category's last device give 0 and change nothing, but the redraw below
    // still runs.
    const std::int32_t source = DeviceAtListIndex(m_sourceCategory, ListIndex(button.index, m_xyListPage, true), 1);
    if (source > 0) {
      PresetXY(source);
      ShowOnPresetMonitor(source);
      m_lastSource = source;
      if (m_jumpBackAfterSourceSelection) ReturnFromList();
    }
  }
  Redraw();
}

void CGraphicXYMDPanel::OnDestCategoryListXY(LxPanelButton& button) {
  if (!ListControl(button, &m_xyListPage, false, nullptr)) {
    const std::int32_t destination =
        DeviceAtListIndex(m_destCategory, ListIndex(button.index, m_xyListPage, false), 2);
    if (destination > 0) {
      RouteBuilder()->SetSingleXYDestinationID(destination, m_manualLevelSelect);
      m_xyDestination = destination;
      if (m_jumpBackAfterDestSelection) ReturnFromList();
    }
  }
  Redraw();
}

void CGraphicXYMDPanel::OnSourceCategoryListMD(LxPanelButton& button) {
  if (!ListControl(button, &m_mdListPage, true, &CGraphicXYMDPanel::MDTakeCore)) {
    const std::int32_t source = DeviceAtListIndex(m_sourceCategory, ListIndex(button.index, m_mdListPage, true), 1);
    if (source > 0) {
      PresetMD(source);
      ShowOnPresetMonitor(source);
      if (m_jumpBackAfterSourceSelection) ReturnFromList();
    }
  }
  Redraw();
}

// Slot -1 adds nothing, yet the rest still runs: the list is saved, the tally renewed and the
// device remembered as the XY destination.
void CGraphicXYMDPanel::AddMDDestinationAt(std::int32_t device, std::int32_t slot) {
  CRouteBuilder& builder = *RouteBuilder();
  if (slot != -1) builder.AddLocalMDDestination(device, slot);
  builder.SaveLocalMDDevices();
  builder.UpdateMDTally();
  builder.SetDirty(true);
  m_xyDestination = device;
}

void CGraphicXYMDPanel::AssignMDDestination(std::int32_t device) {
  // The slot must be used before MDRelease, which may set it to -1.
  AddMDDestinationAt(device, m_mdSlotToAssign);
  MDRelease();
}

void CGraphicXYMDPanel::OnDestCategoryListMD(LxPanelButton& button) {
  if (!ListControl(button, &m_mdListPage, false, nullptr)) {
    const std::int32_t destination =
        DeviceAtListIndex(m_destCategory, ListIndex(button.index, m_mdListPage, false), 2);
    if (destination > 0) {
      AssignMDDestination(destination);
      if (m_jumpBackAfterDestSelection) ReturnFromList();
    }
  }
  Redraw();
}

// Text and length are added together or not at all, so a failed lookup leaves both as they were.
// Suffixes may have several characters: "CAM" and then "12" give "CAM12" with lengths 3 and 2.
void CGraphicXYMDPanel::AppendSuffix(std::string* descriptor, std::int32_t suffixId) {
  ILxLocalDB6Itf* db = LocalDb();
  std::string text;
  if (!db || FAILED(db->GetSuffixByID(suffixId, &text)) || text.empty()) return;
  *descriptor += text;
  m_suffixLengths.push_back(text.size());
}

// Removes a whole suffix, not one character: "CAM12" with a last length of 2 becomes "CAM". False
// means there was nothing to remove, and the clear handlers then leave preset and screen alone.
bool CGraphicXYMDPanel::RemoveLastSuffix(std::string* descriptor) {
  if (m_suffixLengths.empty()) return false;
  // One stack serves both descriptors, so a length may be longer than what this one holds.
  descriptor->erase(descriptor->size() - std::min(m_suffixLengths.back(), descriptor->size()));
  m_suffixLengths.pop_back();
  return true;
}

std::int32_t CGraphicXYMDPanel::DeviceByDescriptor(std::int32_t category, const std::string& descriptor) const {
  ILxLocalDB6Itf* db = LocalDb();
  if (!db) return 0;
  std::int32_t categoryIndex = -1;
  std::int32_t device = 0;
  // Each database call has its own try block, so the log line tells which step threw. An exception
  // ends here as 0, the same answer as a descriptor without a device, and does not reach the
  // button handler.
  try {
    if (FAILED(db->GetIndexForCategory(category, &categoryIndex)) || categoryIndex == -1) return 0;
  } catch (...) {
    Log(llmLxErrors,
        lx::CaughtExceptionLine("CGraphicXYMDPanel::DeviceByDescriptor() calling GetIndexForCategory() on LocalDB"));
    return 0;
  }
  try {
    if (FAILED(db->GetDeviceByDescriptor(categoryIndex, descriptor, &device))) return 0;
  } catch (...) {
    Log(llmLxErrors,
        lx::CaughtExceptionLine("CGraphicXYMDPanel::DeviceByDescriptor() calling GetDeviceBySelectionIndex()"));
    return 0;
  }
  return std::max(device, 0);
}

void CGraphicXYMDPanel::SelectXYSourceByDescriptor() {
  if (m_clearPresetMapping) RouteBuilder()->ClearPresetMappings();
  const std::int32_t source = DeviceByDescriptor(m_sourceCategory, m_sourceDescriptor);
  // A descriptor that names no device removes the preset. Otherwise a half-spelled name would
  // leave the previous source ready to be taken.
  if (source == 0) {
    PresetXY(-1);
    m_lastSource = 0;
    return;
  }
  PresetXY(source);
  ShowOnPresetMonitor(source);
  m_lastSource = source;
}

void CGraphicXYMDPanel::SelectXYDestByDescriptor() {
  const std::int32_t destination = DeviceByDescriptor(m_destCategory, m_destDescriptor);
  // A half-spelled destination empties the route but leaves m_xyDestination and the saved file at
  // the last real one, because SetXYDestination runs just for a device that was found.
  if (destination == 0) {
    m_levelListStart = m_vfdFirstLevel = 0;
    RouteBuilder()->SetSingleXYDestinationID(0, m_manualLevelSelect);
    return;
  }
  SetXYDestination(destination);
}

void CGraphicXYMDPanel::SelectMDSourceByDescriptor() {
  // Mappings are dropped before the lookup, so they go even when the new spelling matches nothing.
  if (m_clearPresetMapping) RouteBuilder()->MDRoute().ResetPresetLevels();
  const std::int32_t source = DeviceByDescriptor(m_sourceCategory, m_sourceDescriptor);
  if (source == 0) {
    PresetMD(-1);
    return;
  }
  PresetMD(source);
  ShowOnPresetMonitor(source);
}

void CGraphicXYMDPanel::SelectMDDestByDescriptor() {
  const std::int32_t destination = DeviceByDescriptor(m_destCategory, m_destDescriptor);
  // No match leaves the entry list untouched, since the assignment saves the list and releases the
  // selection. Spelling goes on until a device is found.
  if (destination == 0) return;
  AssignMDDestination(destination);
  if (m_jumpBackAfterDestSelection) ReturnFromList();
}

// Parameter 2 is the suffix to append, and a negative one is ignored. The device is looked up
// after each key, so the preset follows the spelling without a separate confirmation. The other
// three suffix handlers work in the same way on their own descriptor.
void CGraphicXYMDPanel::OnSourceSuffixXY(LxPanelButton& button) {
  if (button.params[2] < 0) return;
  AppendSuffix(&m_sourceDescriptor, button.params[2]);
  ShowSpelledDescriptor(m_sourceDescriptor);
  SelectXYSourceByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnDestSuffixXY(LxPanelButton& button) {
  if (button.params[2] < 0) return;
  AppendSuffix(&m_destDescriptor, button.params[2]);
  ShowSpelledDescriptor(m_destDescriptor);
  SelectXYDestByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnSourceSuffixMD(LxPanelButton& button) {
  if (button.params[2] < 0) return;
  AppendSuffix(&m_sourceDescriptor, button.params[2]);
  ShowSpelledDescriptor(m_sourceDescriptor);
  SelectMDSourceByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnDestSuffixMD(LxPanelButton& button) {
  if (button.params[2] < 0) return;
  AppendSuffix(&m_destDescriptor, button.params[2]);
  ShowSpelledDescriptor(m_destDescriptor);
  SelectMDDestByDescriptor();
  Redraw();
}

// The lookup is repeated on the shortened descriptor, so the preset goes back to the device that
// text names, or is removed if it names none.
void CGraphicXYMDPanel::OnClearSourceSuffixXY(LxPanelButton&) {
  if (!RemoveLastSuffix(&m_sourceDescriptor)) return;
  ShowSpelledDescriptor(m_sourceDescriptor);
  SelectXYSourceByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnClearDestSuffixXY(LxPanelButton&) {
  if (!RemoveLastSuffix(&m_destDescriptor)) return;
  ShowSpelledDescriptor(m_destDescriptor);
  SelectXYDestByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnClearSourceSuffixMD(LxPanelButton&) {
  if (!RemoveLastSuffix(&m_sourceDescriptor)) return;
  ShowSpelledDescriptor(m_sourceDescriptor);
  SelectMDSourceByDescriptor();
  Redraw();
}

void CGraphicXYMDPanel::OnClearDestSuffixMD(LxPanelButton&) {
  if (!RemoveLastSuffix(&m_destDescriptor)) return;
  ShowSpelledDescriptor(m_destDescriptor);
  SelectMDDestByDescriptor();
  Redraw();
}

// The page goes back just when the pressed button passes the lamp check, but the state and the
// categories are reset in either case. The history is left alone if the check fails.
void CGraphicXYMDPanel::BackFromCategory(LxPanelButton& button) {
  if (CheckLitButton(&button) == kHandled) OnBack(button);
  SetState(m_savedState);
  ClearCategories();
  if (CScreenModel* screen = SpellingScreen()) screen->ClearMessageText();
  Redraw();
}

void CGraphicXYMDPanel::OnBackCategoryXY(LxPanelButton& button) { BackFromCategory(button); }
void CGraphicXYMDPanel::OnBackCategoryMD(LxPanelButton& button) { BackFromCategory(button); }

// Takes -------------------------------------------------------------------------------------------

void CGraphicXYMDPanel::OnTakeXY(LxPanelButton&) {
  // With nothing to take, the panel stays where it is. After a take it returns to the plain XY
  // state, which also leaves a source or destination category behind.
  if (!XYTakeCore()) return;
  ClearCategories();
  SetState(kXY);
  if (m_jumpBackAfterTake) ReturnToPageOne();
  Redraw();
}

// Stays on the suffix page and keeps the categories; emptying the descriptors lets the next name
// be spelled at once. With the jump-back option, the TAKE button itself is handed on, so its own
// lamp decides whether the page goes back.
void CGraphicXYMDPanel::OnTakeXYCategory(LxPanelButton& button) {
  if (!XYTakeCore()) return;
  m_sourceDescriptor.clear();
  m_destDescriptor.clear();
  if (m_jumpBackAfterTake) OnBackCategoryXY(button);
  Redraw();
}

void CGraphicXYMDPanel::OnTakeMD(LxPanelButton&) {
  if (!MDTakeCore()) return;
  ClearCategories();
  SetState(kMD);
  if (m_jumpBackAfterTake) ReturnToPageOne();
  Redraw();
}

void CGraphicXYMDPanel::OnTakeMDCategory(LxPanelButton& button) {
  if (!MDTakeCore()) return;
  m_sourceDescriptor.clear();
  m_destDescriptor.clear();
  if (m_jumpBackAfterTake) OnBackCategoryMD(button);
  Redraw();
}

// Preset and take in one press. OnTakeXY returns without drawing when nothing can be taken, so the
// redraw at the end is needed to show the new preset.
void CGraphicXYMDPanel::OnQuickSourceXY(LxPanelButton& button) {
  if (button.params[0] < 0) {
    PresetXY(-1);
    m_lastSource = 0;
  } else {
    PresetXY(button.params[0]);
    m_lastSource = button.params[0];
    OnTakeXY(button);
  }
  Redraw();
}

void CGraphicXYMDPanel::OnQuickSourceMD(LxPanelButton& button) {
  if (button.params[0] < 0) {
    PresetMD(-1);
  } else {
    PresetMD(button.params[0]);
    OnTakeMD(button);
  }
  Redraw();
}

void CGraphicXYMDPanel::OnTakeSalvo(LxPanelButton& button) {
  RouteBuilder()->ExecuteSalvo(0);
  EndSalvoState(button);
}

// Serves both the take and the cancelling of an armed salvo. The armed state is read before
// SetState replaces it, because m_savedState is set from it afterwards.
void CGraphicXYMDPanel::EndSalvoState(LxPanelButton& button) {
  if (CheckLitButton(&button) != kHandled) return;
  const std::int32_t armedState = State();
  SetState(m_stateBeforeSalvo);
  m_savedState = armedState;
  Redraw();
}

// Pages, navigation and modes ---------------------------------------------------------------------

void CGraphicXYMDPanel::OnBack(LxPanelButton&) {
  if (m_pageHistory.empty()) return;
  GoToPage(m_pageHistory.back());
  m_pageHistory.pop_back();
  RegisterPageSalvos();
  Redraw();
}

void CGraphicXYMDPanel::OnNavigate(LxPanelButton& button) {
  // The lists start from the top on the new page. With homePageClearsHistory, going to page 1
  // forgets the way there, so the back key then does nothing; otherwise the page being left is
  // added to the history.
  m_mdListStart = m_levelListStart = 0;
  if (m_shape.homePageClearsHistory && button.params[0] == 1) {
    m_pageHistory.clear();
  } else {
    m_pageHistory.push_back(m_page);
  }
  GoToPage(button.params[0]);
  RegisterPageSalvos();
  Redraw();
}

void CGraphicXYMDPanel::OnDefaultState(LxPanelButton&) {
  ResetTakeFlags();
  ClearCategories();
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_mdSlotToAssign = -1;
  // The holds return to the configured defaults, one setting serving both the XY and the
  // multi-destination hold. ApplyHoldFlags must follow to bring the route objects into line.
  m_presetHold = Settings().savePresetDefault;
  m_manualLevelSelect = m_mdHold = Settings().holdPresetDefault;
  ApplyHoldFlags();
  EnterStartState();
  Log(llmLxDebug, "Calling RebuildNotifications().");
  RouteBuilder()->RebuildNotifications();
  Redraw();
}

void CGraphicXYMDPanel::EnterStartState() {
  const std::int32_t start = Settings().displayMode == ConfigTag("D_XY") ? kXY : kMD;
  SetState(start);
  m_savedState = start;
  ReturnToPageOne();
  // A default of 1 or more is used as it is, a negative one brings back the last destination, and
  // 0 means none. With a last destination of 35, a default of 33 gives 33, -1 gives 35, and 0
  // passes -1 to the route and stores 0.
  std::int32_t destination = -1;
  if (m_defaultDestination >= 1) destination = m_defaultDestination;
  if (m_defaultDestination < 0 && m_xyDestination > 0) destination = m_xyDestination;
  m_xyDestination = std::max(destination, 0);
  RouteBuilder()->SetSingleXYDestinationID(destination, false);
  RegisterPageSalvos();
}

// All XY levels are selected again on leaving, so a partial selection made there is not waiting on
// return. No entry slot is chosen yet, so a destination press does nothing until one is.
void CGraphicXYMDPanel::EnterMDMode() {
  RouteBuilder()->XYRoute().SelectAllLevels();
  ClearCategories();
  SetState(kMD);
  m_mdListStart = m_vfdFirstEntry = 0;
  m_mdSlotToAssign = -1;
}

void CGraphicXYMDPanel::EnterXYMode() {
  SetState(kXY);
  m_sourceCategory = -1;
  m_sourceDescriptor.clear();
  m_levelListStart = m_vfdFirstLevel = 0;
  // The categories' descriptor for the source was just emptied, so the lengths of its suffixes go
  // with it.
  m_suffixLengths.clear();
}

// From a state other than kXY the key leads to XY. With m_jumpToMDSelection, a single selected
// entry hands its destination to the XY route; with none or several there is no clear choice and
// the destination stays. EnterXYMode leaves the entry selection alone, so it can still be counted
// here.
void CGraphicXYMDPanel::OnXYMDMode(LxPanelButton&) {
  if (State() == kXY) {
    EnterMDMode();
  } else {
    EnterXYMode();
    CMultiDstRoute& md = RouteBuilder()->MDRoute();
    if (m_jumpToMDSelection && md.CountSelectedEntries() == 1) {
      SetXYDestination(md.GetFirstSelectedEntry()->DestinationDevice());
    }
  }
  Redraw();
}

// Steps by the display window or by the page's entry buttons, and with a paging divider the window
// has a start of its own. The start is not bounded here; ShowListPagingLamps works from the same
// starts to decide whether a page key is lit.
void CGraphicXYMDPanel::PageLevelList(bool down) {
  const int sign = down ? 1 : -1;
  if (m_shape.debouncedPaging) {
    if (!PagingDebounceElapsed()) return;
    m_levelListStart += sign * EntriesPerPage();
  } else if (PagesByWindow()) {
    (m_pagingDivider ? m_vfdFirstLevel : m_levelListStart) += sign * m_shape.displayWindow;
  } else {
    m_levelListStart += sign * EntriesPerPage();
  }
  Redraw();
}

void CGraphicXYMDPanel::OnPageDownXY(LxPanelButton&) { PageLevelList(true); }
void CGraphicXYMDPanel::OnPageUpXY(LxPanelButton&) { PageLevelList(false); }

void CGraphicXYMDPanel::OnInfo(LxPanelButton&) {
  m_infoScroll = 0;
  m_savedState = State();
  SetState(kInfo);
  Redraw();
}

void CGraphicXYMDPanel::OnInfoClose(LxPanelButton&) {
  SetState(m_savedState);
  Redraw();
}

void CGraphicXYMDPanel::OnInfoScrollDown(LxPanelButton&) {
  m_infoScroll += m_shape.infoScrollStep;
  Redraw();
}

void CGraphicXYMDPanel::OnInfoScrollUp(LxPanelButton&) {
  m_infoScroll -= m_shape.infoScrollStep;
  Redraw();
}

// The first press shows the alias set given by the button, the next returns to the panel's default
// set. A negative parameter means no set, and the press is ignored.
void CGraphicXYMDPanel::OnAliasNamesToggle(LxPanelButton& button) {
  if (button.params[0] < 0) return;
  if (m_aliasToggle) {
    m_aliasSet = m_defaultAliasSet;
    m_aliasToggle = false;
  } else {
    m_aliasToggle = true;
    m_aliasSet = button.params[0];
  }
  ApplyAliasSet(m_aliasSet);
  Redraw();
}

void CGraphicXYMDPanel::OnToggleDisplay(LxPanelButton&) {
  m_displayMode = !m_displayMode;
  Redraw();
}

// Lock, preset, salvo and take-flag buttons -------------------------------------------------------

void CGraphicXYMDPanel::OnBroadcast(LxPanelButton&) {
  // Broadcast and reverse share slot 0 as the values 2 and 1, so choosing one replaces the other:
  // from reverse, a press here gives 2 and another gives 0. Chop has slot 1 to itself and combines
  // with either. The choice lasts until ResetTakeFlags.
  m_takeFlags[0] = m_takeFlags[0] == 2 ? 0 : 2;
  Redraw();
}

void CGraphicXYMDPanel::OnReverse(LxPanelButton&) {
  m_takeFlags[0] = m_takeFlags[0] == 1 ? 0 : 1;
  Redraw();
}

void CGraphicXYMDPanel::OnChop(LxPanelButton&) {
  m_takeFlags[1] = m_takeFlags[1] == 0 ? 1 : 0;
  Redraw();
}

void CGraphicXYMDPanel::OnDestLockXY(LxPanelButton&) {
  RouteBuilder()->TryXYDestLock();
  Redraw();
}

void CGraphicXYMDPanel::OnDestProtectXY(LxPanelButton&) {
  RouteBuilder()->TryXYDestProtect();
  Redraw();
}

void CGraphicXYMDPanel::OnPresetReleaseXY(LxPanelButton&) {
  RouteBuilder()->TryXYPresetRelease();
  Redraw();
}

void CGraphicXYMDPanel::OnFreeSourceXY(LxPanelButton&) {
  RouteBuilder()->LoadXYFreeSource(false);
  Redraw();
}

void CGraphicXYMDPanel::OnPreviousSourceXY(LxPanelButton&) {
  bool status = false;
  CRouteBuilder& builder = *RouteBuilder();
  // Read before the first load, because that call changes the presets the question is about.
  const bool tielinePreset = builder.XYRoute().IsTielinePreset();
  builder.LoadXYPreviousSource(&status, false);
  // A tieline preset on grouped levels has its preset devices' previous sources preset as well.
  if (m_levelsContracted && tielinePreset) builder.LoadXYPreviousSource(&status, false, true);
  Redraw();
}

// While this hold is on, TakeXYNow leaves the level selection as the user made it instead of
// selecting all levels again.
void CGraphicXYMDPanel::OnHoldPresetXY(LxPanelButton&) {
  m_manualLevelSelect = !m_manualLevelSelect;
  ApplyHoldFlags();
  Redraw();
}

void CGraphicXYMDPanel::OnSavePresetXY(LxPanelButton&) {
  m_presetHold = !m_presetHold;
  ApplyHoldFlags();
  Redraw();
}

void CGraphicXYMDPanel::OnClearPresetXY(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  CSingleDstRoute& xy = builder.XYRoute();
  // Both holds end first, and the route is told, before the latch, mappings and presets are
  // cleared. All levels are selected at the end, so the next source goes to the whole destination.
  m_presetHold = m_manualLevelSelect = false;
  ApplyHoldFlags();
  xy.ClearTakeLatch();
  builder.ClearPresetMappings();
  xy.ClearAllPresets();
  xy.SelectAllLevels();
  m_sourceCategory = -1;
  m_sourceDescriptor.clear();
  Redraw();
}

// Holds, level selection and categories stay as they are here; emptying the descriptors lets
// spelling start again on the same page.
void CGraphicXYMDPanel::OnClearPresetXYCategory(LxPanelButton&) {
  CRouteBuilder& builder = *RouteBuilder();
  builder.XYRoute().ClearTakeLatch();
  builder.ClearPresetMappings();
  builder.XYRoute().ClearAllPresets();
  m_sourceDescriptor.clear();
  m_destDescriptor.clear();
  Redraw();
}

void CGraphicXYMDPanel::OnDestLockMD(LxPanelButton&) {
  RouteBuilder()->TryMDDestLock();
  Redraw();
}

void CGraphicXYMDPanel::OnDestProtectMD(LxPanelButton&) {
  RouteBuilder()->TryMDDestProtect();
  Redraw();
}

void CGraphicXYMDPanel::OnPresetReleaseMD(LxPanelButton&) {
  RouteBuilder()->TryMDPresetRelease();
  Redraw();
}

void CGraphicXYMDPanel::OnFreeSourceMD(LxPanelButton&) {
  RouteBuilder()->LoadMDFreeSource();
  Redraw();
}

void CGraphicXYMDPanel::OnPreviousSourceMD(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
  Redraw();
}

// Turning the hold off does not deselect anything by itself. The entries stay selected until the
// next entry press, or a call of MDRelease, clears them.
void CGraphicXYMDPanel::OnHoldPresetMD(LxPanelButton&) {
  m_mdHold = !m_mdHold;
  Redraw();
}

void CGraphicXYMDPanel::OnSavePresetMD(LxPanelButton&) {
  m_presetHold = !m_presetHold;
  Redraw();
}

void CGraphicXYMDPanel::ClearMDPresets() {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  md.DeselectAllMDDests();
}

void CGraphicXYMDPanel::OnClearPresetMD(LxPanelButton&) {
  ClearMDPresets();
  m_mdSlotToAssign = -1;
  Redraw();
}

// Keeps m_mdSlotToAssign, unlike the handler above, so a destination spelled next still goes into
// the slot chosen earlier.
void CGraphicXYMDPanel::OnClearPresetMDCategory(LxPanelButton&) {
  RouteBuilder()->ClearPresetMappings();
  m_sourceDescriptor.clear();
  m_destDescriptor.clear();
  ClearMDPresets();
  Redraw();
}

// Mappings finished earlier are cleared as well, not just the one being made.
void CGraphicXYMDPanel::OnCancelLevelAssign(LxPanelButton&) {
  SetState(m_savedState);
  m_assignSourceLevel = 0;
  RouteBuilder()->ClearPresetMappings();
  Redraw();
}

// The state to return to must be read before SetState. m_armedSalvo holds the button index, by
// which the lamps mark the armed key and OnSalvoArmed recognises a second press.
void CGraphicXYMDPanel::ArmSalvo(std::int32_t button, std::int32_t armedState) {
  m_stateBeforeSalvo = State();
  SetState(armedState);
  RouteBuilder()->SelectSalvoByIndex(button);
  m_menuListStart = 0;
  m_armedSalvo = button;
}

void CGraphicXYMDPanel::OnSalvo(LxPanelButton& button) {
  ArmSalvo(button.index, kSalvoArmed);
  // Rereads the panel's local file, which also holds the panel-local salvos.
  LoadLocalConfig();
  Redraw();
}

// A second press on the armed button leaves the state without running the salvo. Another salvo
// button moves the arming to itself and keeps m_stateBeforeSalvo, so leaving still leads to the
// state before the first one.
void CGraphicXYMDPanel::OnSalvoArmed(LxPanelButton& button) {
  if (button.index == m_armedSalvo) {
    EndSalvoState(button);
    return;
  }
  m_armedSalvo = button.index;
  RouteBuilder()->SelectSalvoByIndex(button.index);
  Redraw();
}

// The return state has its own member because m_savedState may already be in use, for example by
// an open list or the info page. Locking blanks the labels and writes UNLOCK and PANEL on the
// pressed button, and pressing again restores the former state.
void CGraphicXYMDPanel::OnPanelLock(LxPanelButton& button) {
  if (m_panelLocked) {
    SetState(m_lockReturnState);
    m_panelLocked = false;
  } else {
    m_panelLocked = true;
    m_lockButton = button.index;
    m_labels.ClearCells();
    m_labels.SetCellLine(button.index, 0, "UNLOCK");
    m_labels.SetCellLine(button.index, 2, "PANEL");
    m_lockReturnState = State();
    SetState(kPanelLocked);
  }
  Redraw();
}

}  // namespace lx::panel
