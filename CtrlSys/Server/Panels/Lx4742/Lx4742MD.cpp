// Multi-destination mode: the list's slots on the selection buttons, presets on the selected
// entries and their take, slots given destinations by the operator, the list's pages typed by
// number, and the MD source and destination categories, lists and name entries.
#include "Lx4742.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kMDDisplayStep = 4;
constexpr std::int32_t kDigitZero = 10;

}  // namespace

// Every negative device is passed on as -1, the one value used here for no source. The updates
// follow the change so that they work from the new preset.
void CLx4742::MDPreset(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  builder->MDRoute().SetPresetDevice(device < 0 ? -1 : device);
  builder->UpdateMDTally();
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
}

// Uses m_selectedMDSlot, so call it before MDReleaseRule. With no slot chosen (-1) nothing is
// added to the list, but the device is still remembered as the last destination.
void CLx4742::MDAssignDestination(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  if (m_selectedMDSlot != -1) builder->AddLocalMDDestination(device, m_selectedMDSlot);
  builder->SaveLocalMDDevices();
  builder->UpdateMDTally();
  builder->SetDirty(true);
  MutableSettings().lastXYDestination = device;
}

// Hold keeps the selection for the next action unless m_releaseHoldAfterTake is set; in that case,
// or without hold, the selection, the chosen slot and the hold itself all go.
void CLx4742::MDReleaseRule() {
  if (m_mdHold && !m_releaseHoldAfterTake) return;
  RouteBuilder()->MDRoute().DeselectAllMDDests();
  m_selectedMDSlot = -1;
  m_mdHold = false;
}

bool CLx4742::MDTake() {
  CRouteBuilder* builder = RouteBuilder();
  CMultiDstRoute& md = builder->MDRoute();
  // With nothing to take it returns before changing the selection or the take options, and the
  // false result lets OnMDTake keep the typed names and the state.
  if (md.CountTakeableLevels() <= 0) {
    ClearShortErrorWhenInUse();
    return false;
  }
  if (CMultiDstRouteEntry* first = md.GetFirstSelectedEntry()) {
    ShowOnStatusMonitor(first->GetPresetDeviceAtSlot(first->FirstAvailableSlot()));
  }
  // The take is given m_takeFlags, so the options are reset and the selection released only after
  // it has run.
  builder->ExecuteMDTake(m_takeFlags);
  ResetTakeOptions();
  MDReleaseRule();
  return true;
}

// Without hold, earlier selections are dropped first, so a press leaves at most one entry
// selected. With hold, presses add entries, and a second press on a selected one removes it.
void CLx4742::OnMDSelect(LxPanelButton& button) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  if (!m_mdHold) {
    md.DeselectAllMDDests();
    m_selectedMDSlot = -1;
  }
  // The button's number counts from the start of the page: offset 16 and number 3 give slot 19.
  const std::int32_t slot = m_mdListOffset + button.params[0];
  const std::int32_t base = Base();
  if (slot >= 0 && slot < md.MultiDestLimit()) {
    CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot);
    if (!entry && base == kMDSelection2) {
      // An empty slot is chosen to receive the next destination.
      m_selectedMDSlot = slot;
    } else if (entry && md.IsSlotSelectable(slot)) {
      if (entry->IsSelected()) {
        md.DeselectEntryAtSlot(slot);
      } else {
        md.SelectEntryAtSlot(slot);
        m_selectedMDSlot = slot;
        // A newly selected entry starts without presets, so an old one is not carried into the
        // next take.
        entry->ClearAllPresets();
      }
    }
  }
  // Pressing a slot while a device list is open closes the list and goes back to the matching
  // selection state, with the category set to 0.
  if (base == kMDSelection2 || base == kMDDestList) {
    m_destName.Choose(0);
    EnterState(kMDSelection2);
  } else if (base == kMDSelection || base == kMDSourceList) {
    m_sourceName.Choose(0);
    EnterState(kMDSelection);
  }
}

void CLx4742::OnMDSource(LxPanelButton& button) {
  MDPreset(button.params[0]);
  // A button with a negative source stops after the preset: no monitor and no jump back.
  if (button.params[0] < 0) return;
  ShowOnPresetMonitor(button.params[0]);
  if (m_jumpBackAfterSrcSel) BackToPageOne();
}

void CLx4742::OnMDDestination(LxPanelButton& button) {
  if (m_selectedMDSlot == -1) return;
  if (m_userMDDefinable) MDAssignDestination(button.params[0]);
  MDReleaseRule();
  if (m_jumpBackAfterDstSel) BackToPageOne();
}

void CLx4742::OnMDSourceDest(LxPanelButton& button) {
  if (button.params[0] <= 0 || button.params[1] <= 0 || m_selectedMDSlot == -1) return;
  MDPreset(button.params[0]);
  MDAssignDestination(button.params[1]);
  CRouteBuilder* builder = RouteBuilder();
  if (builder->MDRoute().CountTakeableLevels() <= 0) {
    ClearShortErrorWhenInUse();
    return;
  }
  ShowOnPresetMonitor(button.params[0]);
  // Without immediate take the preset and the destination stay in place for a later take.
  if (!m_srcDstImmediateTake) return;
  builder->ExecuteMDTake(m_takeFlags);
  ResetTakeOptions();
  MDReleaseRule();
  ClearBothNames();
  m_display->ClearMessageText();
  const std::int32_t base = Base();
  EnterState(base == kMDSelection2 || base == kMDDestList ? kMDSelection2 : kMDSelection);
  if (m_jumpBackAfterSrcSel) BackToPageOne();
}

void CLx4742::OnMDQuickSource(LxPanelButton& button) {
  MDPreset(button.params[0]);
  if (button.params[0] >= 0) OnMDTake(button);
}

void CLx4742::OnMDTake(LxPanelButton&) {
  if (!MDTake()) return;
  ClearBothNames();
  const std::int32_t base = Base();
  EnterState(base == kMDSelection2 || base == kMDDestList ? kMDSelection2 : kMDSelection);
  if (m_jumpBackAfterTake) BackToPageOne();
}

void CLx4742::OnMDDestLock(LxPanelButton&) { RouteBuilder()->TryMDDestLock(); }
void CLx4742::OnMDDestProtect(LxPanelButton&) { RouteBuilder()->TryMDDestProtect(); }
void CLx4742::OnMDPresetRelease(LxPanelButton&) { RouteBuilder()->TryMDPresetRelease(); }
void CLx4742::OnMDFreeSource(LxPanelButton&) { RouteBuilder()->LoadMDFreeSource(); }

void CLx4742::OnMDPreviousSource(LxPanelButton&) {
  bool status = false;
  RouteBuilder()->LoadMDPreviousSource(&status);
}

void CLx4742::OnMDHold(LxPanelButton&) { m_mdHold = !m_mdHold; }
void CLx4742::OnMDSavePreset(LxPanelButton&) { m_savePreset = !m_savePreset; }

void CLx4742::OnMDClearPreset(LxPanelButton&) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  md.DeselectAllMDDests();
  m_selectedMDSlot = -1;
}

void CLx4742::OnMDPageDown(LxPanelButton&) { m_mdListOffset += SelectionButtonCount(); }
// Stops at the start of the list: offset 5 with 16 buttons gives 0, not -11.
void CLx4742::OnMDPageUp(LxPanelButton&) { m_mdListOffset = std::max(0, m_mdListOffset - SelectionButtonCount()); }

void CLx4742::OnMDDisplayPageDown(LxPanelButton&) {
  m_mdDisplayFirst += kMDDisplayStep;
  // Wraps round: with a limit of 10 the first entry runs 0, 4, 8 and back to 0, while paging up
  // from 0 goes to 10 - 4 = 6.
  if (m_mdDisplayFirst >= RouteBuilder()->MDRoute().MultiDestLimit()) m_mdDisplayFirst = 0;
  m_display->SetFirstEntry(m_mdDisplayFirst);
}

void CLx4742::OnMDDisplayPageUp(LxPanelButton&) {
  m_mdDisplayFirst -= kMDDisplayStep;
  if (m_mdDisplayFirst < 0) m_mdDisplayFirst = std::max(0, RouteBuilder()->MDRoute().MultiDestLimit() - kMDDisplayStep);
  m_display->SetFirstEntry(m_mdDisplayFirst);
}

void CLx4742::OnMDCategory(LxPanelButton& button) {
  // A source category wins when the button has both; a destination category opens only with
  // m_userMDDefinable set.
  if (button.params[0] > 0) {
    OpenCategory(m_sourceName, button.params[0], button.params[2], button.params[3], kMDSourceList, kMDSourceName);
  } else if (button.params[1] > 0 && m_userMDDefinable) {
    m_mdListPage = 0;
    OpenCategory(m_destName, button.params[1], button.params[2], button.params[3], kMDDestList, kMDDestName);
  }
}

void CLx4742::OnMDPagingMode(LxPanelButton& button) {
  if (button.params[2] <= 0) return;
  SaveStateAndEnter(kMDPageEntry);
  // Counted before the page changes, because typed page numbers refer to the page being left, not
  // to the one with the digits.
  m_selectionButtonCount = SelectionButtonCount();
  PushPage();
  SelectPageAndSalvos(button.params[2]);
  m_typedPageNumber = 0;
}

void CLx4742::OnPageNumberDigit(LxPanelButton& button) {
  if (button.params[2] <= 0) return;
  // Zero is coded as 10, since values of 0 or less mean no digit.
  const std::int32_t digit = button.params[2] == kDigitZero ? 0 : button.params[2];
  const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
  // Past the list the number starts again: a typed number never grows beyond the list's pages.
  const std::int64_t typed = static_cast<std::int64_t>(m_typedPageNumber) * 10 + digit;
  // Pages count from 1: with 16 buttons, typing 3 gives (3 - 1) * 16 = 32. A leading 0 gives -16
  // and starts again; with a limit of 128, typing 1 then 2 gives 176 and does the same.
  const std::int64_t offset = (typed - 1) * m_selectionButtonCount;
  if (m_selectionButtonCount <= 0 || offset < 0 || offset >= limit) {
    m_typedPageNumber = 0;
    m_mdListOffset = 0;
    return;
  }
  m_typedPageNumber = static_cast<std::int32_t>(typed);
  m_mdListOffset = static_cast<std::int32_t>(offset);
}

void CLx4742::OnPageNumberClear(LxPanelButton&) { m_typedPageNumber = 0; }

void CLx4742::OnPageNumberBack(LxPanelButton&) {
  // The page is restored only if one was pushed; the state goes back in either case.
  if (!m_pageHistory.empty()) {
    const std::int32_t page = m_pageHistory.back();
    m_pageHistory.pop_back();
    SelectPageAndSalvos(page);
  }
  ReturnToPreviousState();
}

void CLx4742::OnMDSourceList(LxPanelButton& button) {
  const ListPick pick = PickFromList(button, true, &m_mdListPage, m_sourceName.Category());
  if (pick.leave) {
    ReturnToPreviousState();
    if (StackingMaster()) SelectPageAndSalvos(1);
  } else if (pick.take) {
    MDTake();
    if (m_jumpBackAfterTake) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  } else if (pick.device > 0) {
    MDPreset(pick.device);
    ShowOnPresetMonitor(pick.device);
    if (m_jumpBackAfterSrcSel) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  }
}

void CLx4742::OnMDDestinationList(LxPanelButton& button) {
  const ListPick pick = PickFromList(button, false, &m_mdListPage, m_destName.Category());
  if (pick.leave) {
    ReturnToPreviousState();
    if (StackingMaster()) SelectPageAndSalvos(1);
  } else if (pick.device > 0) {
    MDAssignDestination(pick.device);
    MDReleaseRule();
    if (m_jumpBackAfterDstSel) {
      ReturnToPreviousState();
      BackToPageOne();
    }
  }
}

void CLx4742::OnMDSourceNameBackspace(LxPanelButton&) { Backspace(true, &CLx4742::SelectMDSourceByName); }
void CLx4742::OnMDDestNameBackspace(LxPanelButton&) { Backspace(false, &CLx4742::SelectMDDestinationByName); }

void CLx4742::OnMDNameTake(LxPanelButton& button) {
  MDTake();
  // The typed names go even when there was nothing to take, unlike OnMDTake, which then keeps
  // them.
  EmptyTypedNames();
  if (m_jumpBackAfterTake) OnMDNameBack(button);
}

void CLx4742::OnMDNameBack(LxPanelButton&) { NameBack(); }

void CLx4742::OnMDNameClearPreset(LxPanelButton&) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  md.ResetPresetLevels();
  EmptyTypedNames();
  md.ClearTakeLatch();
  md.ClearAllPresets();
  md.DeselectAllMDDests();
}

}  // namespace lx::panel
