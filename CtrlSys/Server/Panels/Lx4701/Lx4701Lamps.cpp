// What the panel shows: the lamp of every button by state, the screen pages, and the two
// messages (289) that carry them: lamps when they changed or 5 s passed, the screen when its
// page is due.
#include <unistd.h>

#include <filesystem>

#include <arpa/inet.h>

#include "Lx4701.h"
#include "PanelCodes.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace lx::panel {

namespace {

// Low nibble the colour (1 destination side, 2 source side), 0x10 available, 0x20 active.
constexpr std::int32_t kDestAvailable = 0x11;
constexpr std::int32_t kSourceAvailable = 0x12;
constexpr std::int32_t kDestActive = 0x21;
constexpr std::int32_t kSourceActive = 0x22;
constexpr std::uint8_t kScreenDisplay = 1;

std::int32_t Pick(bool on, std::int32_t active, std::int32_t available) { return on ? active : available; }

}  // namespace

// The array reference makes the compiler check the tag length: only a four-character literal plus
// its terminator fits char[5], so a mistyped shorter or longer tag does not build.
void CLx4701::SetLamp(const char (&tag)[5], std::int32_t lamp) { Buttons().SetLampsByFunction(ConfigTag(tag), lamp); }

void CLx4701::SetLamps(std::initializer_list<std::int32_t> tags, std::int32_t lamp) {
  for (std::int32_t tag : tags) Buttons().SetLampsByFunction(tag, lamp);
}

// Gathers the BCTG buttons as pointers, so a caller lights a single button by writing its lamp,
// where SetLamp works on a whole function. If no button has that function the result is empty, and
// callers loop over it without a check.
std::vector<LxPanelButton*> CLx4701::CategoryButtons() {
  std::vector<LxPanelButton*> buttons;
  if (const std::vector<std::int32_t>* indexes = Buttons().FindButtonsByFunction(ConfigTag("BCTG"))) {
    for (std::int32_t index : *indexes) buttons.push_back(Buttons().GetButton(index));
  }
  return buttons;
}

// Does nothing unless the button set reports that its lamps need sending, so a redraw may call
// this freely. The payload is three header bytes followed by one lamp byte per button in index
// order, kButtonCount + 3 bytes in all.
void CLx4701::SendLamps() {
  if (!Buttons().LampsNeedSending()) return;
  std::vector<std::uint8_t> payload{0x01, 0x00, static_cast<std::uint8_t>(kButtonCount)};
  for (std::int32_t i = 0; i < kButtonCount; ++i) {
    const LxPanelButton* button = Buttons().GetButton(i);
    // A missing button, or one whose lamp is zero or negative, still takes up a 0 byte. Skipping
    // it would shift the lamps of all later buttons by one place.
    payload.push_back(button && button->lamp > 0 ? static_cast<std::uint8_t>(button->lamp) : 0);
  }
  SendLogged(kPanelOutput, std::move(payload));
}

// `due` is the answer of the display's Show...Page calls. They have already built the page by
// then, so a false answer only holds back the message.
void CLx4701::SendScreen(bool due) {
  if (due) SendLogged(kPanelOutput, m_display->ScreenPayload(kScreenDisplay, true));
}

// Rebuilds lamps and screen from the current state. The Light... methods only fill in the button
// table; the single SendLamps at the end transmits it. Cases that return early either call
// SendLamps on their own path or have nothing to send.
void CLx4701::Redraw() {
  switch (State()) {
    case kXYSource:
    case kXYSourceEntry:
      // The display must know its first entry before ShowXYScreen builds the page, or the text
      // would start at a different slot from the lamps, which are worked out from m_xyOffset.
      m_display->SetFirstEntry(m_xyOffset);
      LightSourceSideXY();
      ShowXYScreen();
      break;
    case kXYDest:
    case kXYDestEntry:
      m_display->SetFirstEntry(m_xyOffset);
      LightDestSideXY();
      ShowXYScreen();
      break;
    case kMapSourceLevel:
    case kMapDestLevel:
      LightLevelMapping();
      ShowXYScreen();
      break;
    case kInfo:
      // Here the screen comes before the lamps, because LightInfoState reads the display's line
      // count to decide which paging lamps to light.
      ShowInfoScreen();
      LightInfoState();
      break;
    case kMDList:
      m_display->SetFirstEntry(m_mdOffset);
      LightListState();
      ShowMDScreen();
      break;
    case kMDSource:
    case kMDSourceEntry:
      m_display->SetFirstEntry(m_mdOffset);
      LightMDSourceSide();
      ShowMDScreen();
      break;
    case kMDDest:
    case kMDDestEntry:
      m_display->SetFirstEntry(m_mdOffset);
      LightMDDestSide();
      ShowMDScreen();
      break;
    case kSalvo: RedrawSalvoPage(); return;
    case kLocked:
      // While locked, BPLK is the only lamp lit, but the screen goes on showing the page family of
      // the state saved in m_savedState. The comparisons rely on the order of the state
      // enumerators: XY states first, and the MD states contiguous from kMDList to kMDDestEntry.
      // Inserting a state into those ranges changes what is shown here and in ShowInfoScreen.
      Buttons().ClearAllLamps();
      SetLamp("BPLK", kDestActive);
      SendLamps();
      if (m_savedState <= kXYDestEntry) ShowXYScreen();
      if (m_savedState >= kMDList && m_savedState <= kMDDestEntry) ShowMDScreen();
      return;
    case kMenu: RedrawMenu(); return;
    default: return;
  }
  SendLamps();
}

// Sends the screen without asking whether it is due, unlike the other pages, which go through
// SendScreen. The lamps still pass the check in SendLamps.
void CLx4701::ShowDownloadScreen() {
  m_display->ShowDownloading();
  Buttons().ClearAllLamps();
  SendLamps();
  SendLogged(kPanelOutput, m_display->ScreenPayload(kScreenDisplay, true));
}

// Builds the XY page for the current state. The two mapping flags come from State(), so they are
// both false when this is called while the panel is locked.
void CLx4701::ShowXYScreen() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  bool breakaway = false;
  if (m_breakawayAsterisk) {
    // The source on the first available level is the reference, and one differing level is enough
    // to mark a breakaway. With sources 12, 12 and 15 on three levels, the third sets the flag.
    // Slots without a level are skipped, and with m_breakawayAsterisk off the flag stays false.
    const std::int32_t first = route.GetSourceDevice(route.FirstAvailableLevel());
    for (std::int32_t slot = 0; slot < route.GetSlotCount(); ++slot) {
      if (route.FindLevelAtSlot(slot) && route.GetSourceDevice(route.GetDestLevelAtSlot(slot)) != first) breakaway = true;
    }
  }
  SendScreen(m_display->ShowXYPage(State() == kMapSourceLevel, State() == kMapDestLevel, breakaway));
}

void CLx4701::ShowMDScreen() { SendScreen(m_display->ShowMDPage()); }

// State() is already kInfo here, so the page is chosen by the state the panel came from. A saved
// state outside these three cases sends no screen.
void CLx4701::ShowInfoScreen() {
  if (m_savedState >= kMDList && m_savedState <= kMDDestEntry) {
    SendScreen(m_display->ShowMDMessagesPage(m_mdOffset));
  } else if (m_savedState <= kXYDestEntry) {
    SendScreen(m_display->ShowXYMessagesPage(m_xyOffset));
  } else if (m_savedState == kSalvo) {
    SendScreen(m_display->ShowUserMessagesPage());
  }
}

// m_takeFlags[0] holds one value at a time, so BBCT (2) and BREV (1) are never active together,
// while m_takeFlags[1] switches BCHP independently. An option that is not chosen still gets the
// available lamp, to show that it can be pressed.
void CLx4701::LightTakeOptions(std::int32_t lamp, std::int32_t activeLamp) {
  SetLamp("BBCT", Pick(m_takeFlags[0] == 2, activeLamp, lamp));
  SetLamp("BREV", Pick(m_takeFlags[0] == 1, activeLamp, lamp));
  SetLamp("BCHP", Pick(m_takeFlags[1] != 0, activeLamp, lamp));
}

// Only ever lights the lamp. With no text and no user messages it leaves BINF as it was, so it
// depends on the caller having cleared all lamps first.
void CLx4701::LightInfoLamp(bool hasText, std::int32_t lamp) {
  if (hasText || RouteBuilder()->UserMessageCount() != 0) SetLamp("BINF", lamp);
}

// Button i stands for slot m_xyOffset + i, so with an offset of 8, button 3 shows slot 11. A
// selected level wins over a merely available one, and every other button is explicitly switched
// off.
void CLx4701::LightXYLevelSelections(std::int32_t lamp, std::int32_t selectedLamp) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  for (std::int32_t i = 0; i < kPageSize; ++i) {
    const std::int32_t slot = m_xyOffset + i;
    std::int32_t state = kLampOff;
    if (route.IsLevelSelectedAtSlot(slot)) {
      state = selectedLamp;
    } else if (route.IsLevelAvailableAtSlot(slot)) {
      state = lamp;
    }
    Buttons().SetSelectionButtonLamp(i, state);
  }
}

// The paging keys have two meanings. In scroll mode during an entry they step through the scroll,
// and a key goes dark at its end unless scrolling is continuous. Otherwise they page through the
// level slots.
void CLx4701::LightXYPages(std::int32_t lamp) {
  const bool entry = State() == kXYSourceEntry || State() == kXYDestEntry;
  if (m_scrollMode && entry) {
    if (m_continuousScrolling || !ScrollAtEnd(1)) SetLamp("BPDN", lamp);
    if (m_continuousScrolling || !ScrollAtEnd(-1)) SetLamp("BPUP", lamp);
    return;
  }
  if (m_xyOffset > 0) SetLamp("BPUP", lamp);
  // The comparison is strict, so a page that ends exactly on the last slot leaves BPDN dark: with
  // offset 0 and exactly kPageSize slots there is nothing further to show.
  if (m_xyOffset + kPageSize < RouteBuilder()->XYRoute().GetSlotCount()) SetLamp("BPDN", lamp);
}

// Lights the category keys in one of three ways. Outside an entry, each key is judged by its own
// parameter; during an entry in scroll mode only BSCL is lit, as active; during a keyed entry the
// lamps follow from what the entry holds so far.
void CLx4701::LightCategoryEntry(const Entry& entry, bool sourceSide, std::int32_t lamp, std::int32_t activeLamp) {
  const bool entering = State() == kXYSourceEntry || State() == kXYDestEntry || State() == kMDSourceEntry ||
                        State() == kMDDestEntry;
  if (!entering) {
    for (LxPanelButton* button : CategoryButtons()) {
      // params[0] serves the source side and params[1] the destination side. A value of zero or
      // less leaves the key dark, so the same key may be lit on one side and not on the other.
      if (button->params[sourceSide ? 0 : 1] > 0) button->lamp = lamp;
    }
    return;
  }
  if (m_scrollMode) {
    SetLamp("BSCL", activeLamp);
    return;
  }
  Buttons().SetSuffixLamps2(LocalDb(), entry.descriptor, entry.category, lamp);
  SetLamp("BSCL", lamp);
}

// The lock and protect buttons of a route with a current source, each under its enable: lit so
// that they can be pressed, and active while the state they toggle holds. On the destination side
// BLCK and BPCT act on the destination, as B_DL and B_DP do.
template <class Route>
void CLx4701::LightLockProtect(const Route& route, bool destSide) {
  // The routes answer what a lock or protect key would do: a release where the state holds.
  const auto holds = [&route](bool (Route::*query)(LxLockProtRel*) const, LxLockProtRel operation) {
    (route.*query)(&operation);
    return operation == lprLxRelease;
  };
  const bool destLocked = holds(&Route::GetDestLprState, lprLxLock);
  const bool destProtected = holds(&Route::GetDestLprState, lprLxProtect);
  const bool sourceLocked = holds(&Route::GetSourceLprState, lprLxLock);
  const bool sourceProtected = holds(&Route::GetSourceLprState, lprLxProtect);
  // B_DL and B_DP keep the destination colours on both sides, because they act on the destination
  // whichever side is showing.
  if (m_enableDestLock) SetLamp("B_DL", Pick(destLocked, kDestActive, kDestAvailable));
  if (m_enableDestProtect) SetLamp("B_DP", Pick(destProtected, kDestActive, kDestAvailable));
  // The enable follows the side as well as the state does. With only source locking enabled, BLCK
  // is lit on the source side and stays dark on the destination side.
  if (destSide) {
    if (m_enableDestLock) SetLamp("BLCK", Pick(destLocked, kDestActive, kDestAvailable));
    if (m_enableDestProtect) SetLamp("BPCT", Pick(destProtected, kDestActive, kDestAvailable));
  } else {
    if (m_enableSourceLock) SetLamp("BLCK", Pick(sourceLocked, kSourceActive, kSourceAvailable));
    if (m_enableSourceProtect) SetLamp("BPCT", Pick(sourceProtected, kSourceActive, kSourceAvailable));
  }
}

// The lamps both XY sides share; `destSide` picks the colour and the destination-side rules.
void CLx4701::LightXYRoute(bool destSide) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t available = destSide ? kDestAvailable : kSourceAvailable;
  const std::int32_t active = destSide ? kDestActive : kSourceActive;
  // Everything below only adds lamps to a dark panel, and conditions that fail simply set nothing.
  // Without this clear, lamps of the previous state would stay on.
  Buttons().ClearAllLamps();
  SetLamp("BDST", kDestAvailable);
  // Comes after the general BDST lamp, which would otherwise overwrite what this call sets on
  // those buttons.
  Buttons().LightDestButtonsForDevice(route.DestinationDevice(), 0);
  SetLamp("BPLK", kDestAvailable);
  SetLamps({ConfigTag("BSRC"), ConfigTag("BQSR"), ConfigTag("B_FS"), ConfigTag("BDFS"), ConfigTag("BSVO"), ConfigTag("BMNU"), ConfigTag("BCPS")}, kSourceAvailable);
  if (Settings().panelMode == ConfigTag("NRML")) SetLamp("BMDE", kSourceActive);
  SetLamp("BSMD", destSide ? kSourceAvailable : kSourceActive);
  SetLamp("BDMD", destSide ? kDestActive : kDestAvailable);
  SetLamp("BSDM", active);
  if (State() == kXYSourceEntry || State() == kXYDestEntry) SetLamp("BCLR", available);
  // The third argument means "source side", the opposite sense of `destSide`, hence the negation.
  // LightLockProtect further down takes `destSide` as it is.
  LightCategoryEntry(destSide ? m_dest : m_source, !destSide, available, active);
  // B_LA is nested under the take condition: it needs takeable levels and also that no single XY
  // level is current.
  if (route.CountTakeableLevels() > 0) {
    SetLamp("BTKE", available);
    if (!CurrentXYLevel()) SetLamp("B_LA", kSourceAvailable);
  }
  // A device of zero or less means that no destination is chosen, so preset, hold and save have
  // nothing to work on and stay dark.
  if (route.DestinationDevice() > 0) {
    SetLamp("BPSC", available);
    SetLamp("BHLD", Pick(m_hold, active, available));
    SetLamp("BSAV", Pick(m_save, active, available));
  }
  if (route.HasCurrentSource()) LightLockProtect(route, destSide);
  if (route.CanTake() && !route.ArePresetsUnlocked()) SetLamp("BPRL", available);
  LightInfoLamp(route.HasInfoMessage(), available);
  LightTakeOptions(available, active);
  LightXYLevelSelections(available, active);
  LightXYPages(available);
}

// Adds the lamps found only on the source side. LightXYRoute has to run first, since it clears the
// whole panel.
void CLx4701::LightSourceSideXY() {
  LightXYRoute(false);
  SetLamp("BANT", Pick(m_aliasToggled, kSourceActive, kSourceAvailable));
  // Exactly one of the two tags is lit: BLVR when the preset level mode is 1 and a level is
  // current, BLCT in all other cases.
  SetLamps({m_presetLevelMode == 1 && CurrentXYLevel() ? ConfigTag("BLVR") : ConfigTag("BLCT")}, kSourceAvailable);
}

void CLx4701::LightDestSideXY() { LightXYRoute(true); }

// `freeLamp` is for slots below the list limit that hold no entry. The destination side passes a
// lit lamp, because pressing such a slot there makes MDEntrySelect add an entry; the list and the
// source side pass kLampOff. An entry that is neither selected nor selectable is dark as well.
void CLx4701::LightMDSelections(std::int32_t lamp, std::int32_t selectedLamp, std::int32_t freeLamp) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  for (std::int32_t i = 0; i < kPageSize; ++i) {
    const std::int32_t slot = m_mdOffset + i;
    const CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
    std::int32_t state = kLampOff;
    if (entry && entry->IsSelected()) {
      state = selectedLamp;
    } else if (entry && list.IsSlotSelectable(slot)) {
      state = lamp;
    } else if (!entry && slot < list.MultiDestLimit()) {
      state = freeLamp;
    }
    Buttons().SetSelectionButtonLamp(i, state);
  }
}

void CLx4701::LightListState() {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  SetLamp("BANT", Pick(m_aliasToggled, kSourceActive, kSourceAvailable));
  LightMDSelections(kSourceAvailable, kSourceActive, kLampOff);
  // Previews the next digit with the same arithmetic as PageDigit and lights only keys that would
  // reach a page of the list. With 1 already keyed, key 2 gives page 12 and an offset of 11 *
  // kPageSize, which must be below the limit. The zero key as first digit gives a negative offset
  // and stays dark. Change both places together.
  for (LxPanelButton* button : CategoryButtons()) {
    const std::int32_t key = button->params[3];
    const std::int32_t digits = m_pageDigits * 10 + (key == kDigitZeroKey ? 0 : key);
    const std::int32_t offset = digits * kPageSize - kPageSize;
    if (key > 0 && offset >= 0 && offset < list.MultiDestLimit()) button->lamp = kSourceAvailable;
  }
  if (m_pageDigits) SetLamp("BCLR", kSourceAvailable);
  // Both keys are lit whatever the page, because paging wraps round at either end of the list. A
  // list that fits on one page needs neither.
  if (list.MultiDestLimit() > kPageSize) {
    SetLamp("BPUP", kSourceAvailable);
    SetLamp("BPDN", kSourceAvailable);
  }
  SetLamps({ConfigTag("BDFS"), ConfigTag("BSVO"), ConfigTag("BMNU")}, kSourceAvailable);
  if (Settings().panelMode == ConfigTag("NRML")) SetLamp("BMDE", kDestActive);
  SetLamp("BPLK", kDestAvailable);
  LightInfoLamp(list.HasInfoMessage(), kSourceAvailable);
  LightTakeOptions(kSourceAvailable, kSourceActive);
}

void CLx4701::LightMDSourceSide() {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  SetLamps({ConfigTag("BSRC"), ConfigTag("BQSR"), ConfigTag("B_FS"), ConfigTag("BDFS"), ConfigTag("BSVO"), ConfigTag("BMNU"), ConfigTag("BCPS"), ConfigTag("BCLR")}, kSourceAvailable);
  // BCLR was lit with the group above and is taken back here unless a source entry is under way,
  // so this line must stay after that call.
  if (State() != kMDSourceEntry) SetLamp("BCLR", kLampOff);
  SetLamp("BDST", kDestAvailable);
  SetLamp("BPLK", kDestAvailable);
  SetLamp("BDMD", kDestAvailable);
  SetLamps({ConfigTag("BSMD"), ConfigTag("BSDM")}, kSourceActive);
  if (Settings().panelMode == ConfigTag("NRML")) SetLamp("BMDE", kSourceActive);
  SetLamp("BANT", Pick(m_aliasToggled, kSourceActive, kSourceAvailable));
  LightCategoryEntry(m_source, true, kSourceAvailable, kSourceActive);
  LightMDSelections(kSourceAvailable, kSourceActive, kLampOff);
  if (list.CountTakeableLevels() > 0) SetLamp("BTKE", kSourceAvailable);
  // On the multi-destination sides BHLD shows m_keepSelection, whereas the XY sides show m_hold
  // under the same tag.
  SetLamp("BHLD", Pick(m_keepSelection, kSourceActive, kSourceAvailable));
  if (list.HasAnyDestination()) SetLamp("BPSC", kSourceAvailable);
  // Must follow LightMDSelections, which sets the selection lamps tested here. Lock and protect
  // are offered only when a selection button is lit on the visible page and the list has a
  // selected entry.
  if (Buttons().AnySelectionButtonLit() && list.GetFirstSelectedEntry()) LightLockProtect(list, false);
  if (list.CanTake() && !list.ArePresetsUnlocked()) SetLamp("BPRL", kSourceAvailable);
  LightInfoLamp(list.HasInfoMessage(), kSourceAvailable);
  LightTakeOptions(kSourceAvailable, kSourceActive);
}

void CLx4701::LightMDDestSide() {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  SetLamps({ConfigTag("BDST"), ConfigTag("BPLK"), ConfigTag("BSVO"), ConfigTag("BDFS"), ConfigTag("BMNU")}, kDestAvailable);
  // In kMDDest the clear key is always lit; during a destination entry it is lit only once
  // m_suffixLengths holds something to take back.
  if (State() == kMDDest || !m_suffixLengths.empty()) SetLamp("BCLR", kDestAvailable);
  SetLamps({ConfigTag("BSRC"), ConfigTag("BQSR"), ConfigTag("B_FS"), ConfigTag("BSMD")}, kSourceAvailable);
  SetLamps({ConfigTag("BDMD"), ConfigTag("BSDM")}, kDestActive);
  if (Settings().panelMode == ConfigTag("NRML")) SetLamp("BMDE", kDestActive);
  LightMDSelections(kDestAvailable, kDestActive, kDestAvailable);
  if (list.CountTakeableLevels() > 0) SetLamp("BTKE", kDestAvailable);
  const std::int32_t slot = SelectedMDSlot();
  const CMultiDstRouteEntry* selected = slot >= 0 ? list.FindEntryAtSlot(slot) : nullptr;
  // A selected entry may have no destination yet: MDEntrySelect adds one with device 0 when a free
  // slot is pressed. Such an entry gets BNAL instead of the preset, lock and protect lamps.
  if (selected && selected->DestinationDevice() > 0) {
    SetLamp("BPSC", kDestAvailable);
    LightLockProtect(list, true);
  } else if (selected) {
    SetLamp("BNAL", kDestAvailable);
  }
  SetLamp("BHLD", Pick(m_keepSelection, kDestActive, kDestAvailable));
  // The category keys light only if the selected slot may be defined by the user; without a
  // selection, or on a fixed slot, no destination can be keyed.
  if (slot >= 0 && list.IsSlotUserDefinable(slot)) LightCategoryEntry(m_dest, false, kDestAvailable, kDestActive);
  LightInfoLamp(list.HasInfoMessage(), kDestAvailable);
  if (list.CanTake() && !list.ArePresetsUnlocked()) SetLamp("BPRL", kDestAvailable);
  SetLamp("BCPS", kDestAvailable);
  LightTakeOptions(kDestAvailable, kDestActive);
}

void CLx4701::LightInfoState() {
  Buttons().ClearAllLamps();
  SetLamp("BCLR", kDestAvailable);
  SetLamp("BINF", kDestAvailable);
  const std::int32_t count = m_display->LineCount();
  // With kPageSize + 1 lines and offset 0 one line is still hidden, so BPDN lights; with exactly
  // kPageSize lines it stays dark.
  if (m_infoOffset + kPageSize < count) SetLamp("BPDN", kDestAvailable);
  if (m_infoOffset >= kPageSize) SetLamp("BPUP", kDestAvailable);
}

// Serves both steps of the mapping. The source step lights slots that have a level name, the
// destination step those whose level is available. Neither state is an entry state, so
// LightXYPages takes its plain paging branch even in scroll mode.
void CLx4701::LightLevelMapping() {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  Buttons().ClearAllLamps();
  const bool first = State() == kMapSourceLevel;
  const std::int32_t lamp = first ? kSourceAvailable : kDestAvailable;
  SetLamp("BCPS", lamp);
  SetLamp("B_LA", first ? kSourceActive : kSourceAvailable);
  LightXYPages(kSourceAvailable);
  for (std::int32_t i = 0; i < kPageSize; ++i) {
    const std::int32_t slot = m_xyOffset + i;
    const bool lit = first ? !route.GetLevelNameAtSlot(slot).empty() : route.IsLevelAvailableAtSlot(slot);
    Buttons().SetSelectionButtonLamp(i, lit ? lamp : kLampOff);
  }
}

// Sends both its screen and its lamps, which is why Redraw returns straight after calling it.
void CLx4701::RedrawSalvoPage() {
  CRouteBuilder* builder = RouteBuilder();
  Buttons().ClearAllLamps();
  SetLamp("BSVO", kSourceActive);
  SetLamps({ConfigTag("BCPS"), ConfigTag("BMNU"), ConfigTag("BDFS")}, kSourceAvailable);
  if (m_salvoOffset > 0) SetLamp("BPUP", kSourceAvailable);
  if (m_salvoOffset + kPageSize <= builder->GetSalvoRowCount()) SetLamp("BPDN", kSourceAvailable);
  for (std::int32_t i = 0; i < kPageSize; ++i) {
    const SalvoEntry* salvo = builder->GetSalvoByIndex(m_salvoOffset + i);
    std::int32_t lamp = kLampOff;
    // A selected salvo wins over an available one. A row counts as available if it has a positive
    // id or a name; a missing or blank row stays dark.
    if (salvo && salvo->selected) {
      lamp = kSourceActive;
    } else if (salvo && (salvo->salvoId > 0 || !salvo->name.empty())) {
      lamp = kSourceAvailable;
    }
    Buttons().SetSelectionButtonLamp(i, lamp);
  }
  if (builder->CanTakeSalvo()) SetLamp("BTKE", kSourceAvailable);
  // On this page BINF reports pending salvo actions, not route or user messages as LightInfoLamp
  // does.
  if (builder->HasPendingActions()) SetLamp("BINF", kSourceAvailable);
  SendScreen(m_display->ShowSalvoPage(m_salvoOffset));
  SendLamps();
}

void CLx4701::LightIlluminationPattern(std::int32_t even, std::int32_t odd) {
  // Pairs of buttons from 26 on in both colours, so the levels show on each.
  for (std::int32_t first = 26; first < kButtonCount; first += 4) {
    Buttons().SetLampRange(first, first + 1, even);
    Buttons().SetLampRange(first + 2, first + 3, odd);
  }
}

// Builds the page for m_menuPage and sends it if due. A page not handled here leaves `due` false,
// so nothing is sent.
void CLx4701::ShowMenuScreen() {
  const PanelIllumination& levels = Settings().illumination;
  bool due = false;
  switch (m_menuPage) {
    case kMainPage: due = m_display->ShowMenuPage(); break;
    case kVersionsPage: {
      std::string server;
      CModuleVersionInfo().GetInternalName(server);
      const std::vector<LxVersionInfo> versions = GetVersionInfo();
      // The first two entries supply the part numbers by position, so GetVersionInfo must return
      // at least two, in this order.
      due = m_display->ShowSoftwarePage(server, versions[0].tbsPartNumber, versions[1].tbsPartNumber);
      break;
    }
    case kUserPage: due = m_display->ShowUserPage(static_cast<std::uint32_t>(Params().userId), Params().userName); break;
    case kPanelIdPage: {
      char host[256] = {};
      // The buffer starts zeroed and the call is given one byte less than its size, so the name
      // stays terminated even if it is cut short.
      gethostname(host, sizeof host - 1);
      in_addr address{};
      // inet_ntop expects network byte order and the value is copied without conversion, so
      // Params().ipAddress must already be in that order.
      address.s_addr = Params().ipAddress;
      char ip[INET_ADDRSTRLEN] = {};
      inet_ntop(AF_INET, &address, ip, sizeof ip);
      // stem drops both the directory and the extension: /etc/panels/unit7.cfg would show as
      // unit7.
      const std::string file = std::filesystem::path(ConfigPath()).stem().string();
      due = m_display->ShowPanelIDPage(static_cast<std::uint32_t>(Params().panelId), m_keyedNumber, !m_pinAccepted,
                                       m_pin.Refused(), Params().panelName, file.c_str(), host, ip);
      break;
    }
    case kIlluminationPage: due = m_display->ShowIlluminationPage(levels.upper, levels.lower, m_illuminationItem); break;
    case kForceReleasePage:
      due = m_display->ShowForceReleasePage(Settings().releaseMode == ConfigTag("FREL"), m_pin.Refused());
      break;
    case kPinPage: due = m_display->ShowPINPage(static_cast<std::uint32_t>(m_pin.Typed())); break;
    default: break;
  }
  SendScreen(due);
}

// Lights the keys that belong to the current menu page. It only fills in the lamp table;
// RedrawMenu sends it.
void CLx4701::RedrawMenuPage() {
  Buttons().ClearAllLamps();
  SetLamp("BMNU", kSourceActive);
  switch (m_menuPage) {
    case kMainPage:
      for (std::int32_t i : {0, 1, 2, 3, 4, 5, 7}) Buttons().SetSelectionButtonLamp(i, kSourceAvailable);
      break;
    case kVersionsPage:
    case kUserPage: Buttons().SetSelectionButtonLamp(7, kSourceAvailable); break;
    case kPanelIdPage:
      Buttons().SetSelectionButtonLamp(6, kSourceAvailable);
      // Until the PIN is accepted, button 5 is offered in place of button 7, and the category keys
      // used for digits stay dark.
      if (m_pinAccepted) {
        Buttons().SetSelectionButtonLamp(7, kSourceAvailable);
        Buttons().SetCategoryLamps(kSourceAvailable);
      } else {
        Buttons().SetSelectionButtonLamp(5, kSourceAvailable);
      }
      break;
    case kIlluminationPage:
      Buttons().SetSelectionButtonLamp(0, Pick(m_illuminationItem == 0, kSourceActive, kSourceAvailable));
      Buttons().SetSelectionButtonLamp(1, Pick(m_illuminationItem == 1, kSourceActive, kSourceAvailable));
      // Item 0 shows the pattern in the two available lamps and item 1 in the two active ones, so
      // the level being adjusted is seen in both colours. Keys set after the pattern keep their
      // own lamp.
      if (m_illuminationItem == 0) LightIlluminationPattern(kSourceAvailable, kDestAvailable);
      if (m_illuminationItem == 1) LightIlluminationPattern(kSourceActive, kDestActive);
      Buttons().SetSelectionButtonLamp(6, kSourceAvailable);
      Buttons().SetSelectionButtonLamp(7, kSourceAvailable);
      if (CanAdjust(false)) SetLamp("BPDN", kSourceAvailable);
      if (CanAdjust(true)) SetLamp("BPUP", kSourceAvailable);
      break;
    case kForceReleasePage:
      Buttons().SetSelectionButtonLamp(0, kSourceAvailable);
      Buttons().SetSelectionButtonLamp(7, kSourceAvailable);
      break;
    case kPinPage:
      Buttons().SetSelectionButtonLamp(6, kSourceAvailable);
      Buttons().SetSelectionButtonLamp(7, kSourceAvailable);
      Buttons().SetCategoryLamps(kSourceAvailable);
      break;
    default: break;
  }
}

void CLx4701::RedrawLocalSalvoPage() {
  CRouteBuilder* builder = RouteBuilder();
  Buttons().ClearAllLamps();
  SetLamp("BMNU", kSourceActive);
  if (m_menuPage == kLocalSalvoPage) {
    const CLxLocalSalvoMgr::State state = m_localSalvos.GetState();
    // Buttons 0, 4 and 7 are lit in every state. Recording or paused adds 1, and recorded adds 2
    // and 3, so idle shows just the basic three.
    std::vector<std::int32_t> lit{0, 4, 7};
    if (state == CLxLocalSalvoMgr::kRecording || state == CLxLocalSalvoMgr::kPaused) lit.push_back(1);
    if (state == CLxLocalSalvoMgr::kRecorded) lit.insert(lit.end(), {2, 3});
    for (std::int32_t i : lit) Buttons().SetSelectionButtonLamp(i, kSourceAvailable);
    const bool canStart = state == CLxLocalSalvoMgr::kIdle || state == CLxLocalSalvoMgr::kRecorded;
    SendScreen(m_display->ShowSalvoRecordPage(canStart, state == CLxLocalSalvoMgr::kPaused));
    return;
  }
  // The save and erase pages share the code from here on and differ only in which rows may be
  // pressed and which screen is shown.
  const bool erase = m_menuPage == kEraseSalvoPage;
  SetLamp("BCLR", kSourceAvailable);
  if (m_localSalvoOffset > 0) SetLamp("BPUP", kSourceAvailable);
  if (m_localSalvoOffset + kPageSize <= builder->GetSalvoRowCount()) SetLamp("BPDN", kSourceAvailable);
  for (std::int32_t i = 0; i < kPageSize; ++i) {
    const std::int32_t row = m_localSalvoOffset + i;
    const SalvoEntry* salvo = builder->GetSalvoByIndex(row);
    // Saving accepts any local salvo row, even an unnamed one; erasing needs a name, since a blank
    // row has nothing to erase. The entry is read only for a local row on the erase page.
    if (IsLocalSalvoRow(row) && (!erase || !salvo->name.empty())) Buttons().SetSelectionButtonLamp(i, kSourceAvailable);
  }
  SendScreen(erase ? m_display->ShowEraseSalvoPage(m_localSalvoOffset)
                   : m_display->ShowSaveSalvoPage(m_localSalvoOffset));
}

void CLx4701::RedrawMenu() {
  if (m_menuPage == kLocalSalvoPage || m_menuPage == kSaveSalvoPage || m_menuPage == kEraseSalvoPage) {
    RedrawLocalSalvoPage();
  } else {
    RedrawMenuPage();
    ShowMenuScreen();
  }
  // Both branches leave their lamps unsent, so this one call transmits them after the screen.
  SendLamps();
}

}  // namespace lx::panel
