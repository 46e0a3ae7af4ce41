// The multi-destination states: the list (paged, a page number keyed on the category buttons),
// its source and destination sides, and takes over the selected entries.
#include "Lx4701.h"

namespace lx::panel {

// Turns the selected button into a list slot by adding the page offset: button 3 with an offset of
// 16 is slot 19. Returns -1 without a selection, so callers test for >= 0. The cast is needed
// because Buttons() is not const.
std::int32_t CLx4701::SelectedMDSlot() const {
  const std::int32_t selected = const_cast<CLx4701*>(this)->Buttons().GetSelectedSelectionButton();
  return selected < 0 ? -1 : selected + m_mdOffset;
}

// Starts the list afresh: keyed page digits, both entries, the take latch, presets and selections
// are all dropped. m_mdOffset is kept, so the same page stays in view.
void CLx4701::EnterMDList() {
  SetState(kMDList);
  m_pageDigits = 0;
  ClearBothEntries();
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  list.ClearTakeLatch();
  list.ClearAllPresets();
  list.DeselectAllMDDests();
}

CLx4701::After CLx4701::MDPresetSource(LxPanelButton& button) {
  const std::int32_t device = button.params[0];
  // Any negative parameter is passed on as -1 and nothing goes to the preset monitor. Device 0
  // counts as a real choice here, unlike in MDAddDestination.
  SetMDPresetDevice(device < 0 ? -1 : device);
  if (device >= 0) ShowOnPresetMonitor(device);
  return After::kRedraw;
}

CLx4701::After CLx4701::MDAddDestination(LxPanelButton& button) {
  if (button.params[0] > 0) AddMDDestinationAtSelection(button.params[0]);
  return After::kRedraw;
}

CLx4701::After CLx4701::MDQuickSource(LxPanelButton& button) {
  const std::int32_t device = button.params[0];
  SetMDPresetDevice(device < 0 ? -1 : device);
  // The preset has to be set before the take that uses it. A negative parameter changes the preset
  // but takes nothing.
  return device >= 0 ? MDTake(button) : After::kRedraw;
}

CLx4701::After CLx4701::MDPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
  return After::kRedraw;
}

CLx4701::After CLx4701::MDTake(LxPanelButton&) {
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& list = builder->MDRoute();
  // With nothing to take, the key only clears an in-use refusal, and kDone is returned instead of
  // a redraw.
  if (list.CountTakeableLevels() <= 0) {
    builder->ClearInUseRefusal();
    return After::kDone;
  }
  // Must come before the deselection below, after which there may be no first selected entry to
  // show.
  if (CMultiDstRouteEntry* first = list.GetFirstSelectedEntry()) {
    ShowOnStatusMonitor(first->GetSourceDevice(first->FirstAvailableLevel()));
  }
  m_scrollMode = false;
  builder->ExecuteMDTake(m_takeFlags);
  ResetTakeOptions();
  // The selection survives a take only if it is being kept and no release after take is asked for.
  // The choice of state below depends on m_keepSelection as this leaves it.
  if (!m_keepSelection || m_releaseHoldAfterTake) {
    list.DeselectAllMDDests();
    m_keepSelection = false;
  }
  ClearBothEntries();
  // The destination side stays where it is. From the source side, a kept selection remains on
  // kMDSource for another take; otherwise the panel falls back to the list with no page digits
  // keyed.
  if (State() == kMDDest || State() == kMDDestEntry) {
    SetState(kMDDest);
  } else if (m_keepSelection) {
    SetState(kMDSource);
  } else {
    m_pageDigits = 0;
    SetState(kMDList);
  }
  return After::kRedraw;
}

CLx4701::After CLx4701::KeepSelectionToggle(LxPanelButton&) {
  m_keepSelection = !m_keepSelection;
  return After::kRedraw;
}

// On the list the save flag only flips: the list keeps no preset hold of its own.
CLx4701::After CLx4701::MDSaveToggle(LxPanelButton&) {
  m_save = !m_save;
  return After::kRedraw;
}

CLx4701::After CLx4701::MDClearPresets(LxPanelButton&) {
  m_scrollMode = false;
  EnterMDList();
  return After::kRedraw;
}

CLx4701::After CLx4701::MDEntrySelect(LxPanelButton& button) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  const std::int32_t slot = m_mdOffset + button.params[0];
  // Unless the selection is kept, everything is deselected first, so the toggle below always ends
  // in selected. With it kept, a second press on an entry takes that entry out again.
  if (!m_keepSelection) list.DeselectAllMDDests();
  CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
  if (entry && list.IsSlotSelectable(slot)) {
    entry->Select(!entry->IsSelected());
    if (entry->IsSelected()) entry->ClearAllPresets();
  }
  const bool destSide = State() == kMDDest || State() == kMDDestEntry;
  // Pressing an empty slot on the destination side places an entry with device 0 there, to be
  // given its destination afterwards. On the source side an empty slot adds nothing.
  if (!entry && destSide) {
    RouteBuilder()->RemoveMDEntryAtIndex(slot);
    RouteBuilder()->AddLocalMDDestination(0, slot);
  }
  if (destSide) {
    ClearEntry(m_dest);
    SetState(kMDDest);
  } else {
    ClearEntry(m_source);
    SetState(kMDSource);
  }
  return After::kRedraw;
}

CLx4701::After CLx4701::MDRemoveEntry(LxPanelButton&) {
  const std::int32_t slot = SelectedMDSlot();
  if (slot >= 0) RouteBuilder()->RemoveMDEntryAtIndex(slot);
  return After::kRedraw;
}

CLx4701::After CLx4701::MDPageBack(LxPanelButton&) {
  // While scrolling through an entry, the paging keys belong to the scroll, so the list page must
  // not move.
  if (!(m_scrollMode && (State() == kMDSourceEntry || State() == kMDDestEntry))) m_mdOffset -= kPageSize;
  return After::kRedraw;
}

CLx4701::After CLx4701::MDPageForward(LxPanelButton&) {
  if (!(m_scrollMode && (State() == kMDSourceEntry || State() == kMDDestEntry))) m_mdOffset += kPageSize;
  return After::kRedraw;
}

CLx4701::After CLx4701::MDListPageBack(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  m_pageDigits = 0;
  m_mdOffset -= kPageSize;
  // Going back from the first page wraps to the last full page: with a limit of three pages the
  // offset becomes two pages. max keeps it at 0 for a list shorter than one page.
  if (m_mdOffset < 0) m_mdOffset = std::max(limit - kPageSize, 0);
  return After::kRedraw;
}

CLx4701::After CLx4701::MDListPageForward(LxPanelButton&) {
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  m_pageDigits = 0;
  m_mdOffset += kPageSize;
  if (m_mdOffset >= limit) m_mdOffset = 0;
  return After::kRedraw;
}

CLx4701::After CLx4701::PageDigit(LxPanelButton& button) {
  const std::int32_t key = button.params[3];
  if (key <= 0) return After::kRedraw;
  // Digits build up a page number counted from 1: 1 and then 2 gives 12, an offset of 11 *
  // kPageSize. A number outside the list resets both the digits and the page, so the next key
  // starts afresh.
  m_pageDigits = m_pageDigits * 10 + (key == kDigitZeroKey ? 0 : key);
  const std::int32_t offset = m_pageDigits * kPageSize - kPageSize;
  if (offset < 0 || offset >= RouteBuilder()->MDRoute().MultiDestLimit()) {
    m_mdOffset = 0;
    m_pageDigits = 0;
    return After::kDone;
  }
  m_mdOffset = offset;
  return After::kRedraw;
}

CLx4701::After CLx4701::PageDigitsClear(LxPanelButton&) {
  m_pageDigits = 0;
  return After::kRedraw;
}

CLx4701::After CLx4701::ToMDList(LxPanelButton&) {
  EnterMDList();
  return After::kRedraw;
}

CLx4701::After CLx4701::ToMDDest(LxPanelButton&) {
  SetState(kMDDest);
  ClearBothEntries();
  m_keepSelection = false;
  return After::kRedraw;
}

CLx4701::After CLx4701::MDSideToggle(LxPanelButton&) {
  // Only kMDSource leads to the destination side; every other state, kMDSourceEntry included, goes
  // to the source side. A kept selection is given up only on the way to the destinations.
  if (State() == kMDSource) {
    SetState(kMDDest);
    m_keepSelection = false;
  } else {
    SetState(kMDSource);
  }
  ClearBothEntries();
  return After::kRedraw;
}

}  // namespace lx::panel
