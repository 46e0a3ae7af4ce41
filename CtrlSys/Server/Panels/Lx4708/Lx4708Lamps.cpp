// The lamp pass: every lamp recomputed for the input state from the options and the routes. A
// dark button is an inactive one (the handlers refuse it), so the pass also decides which
// buttons act until the next one. The set-up menu, text entry, salvo list and lock screens set
// their own lamps.
#include "Lx4708.h"

namespace lx::panel {

namespace {

// As a rule green marks the source side and amber the destination side; dim means available and
// bright means active. The plain green and amber further down go only to the routine that lights
// the route cells.
constexpr std::int32_t kDimAmber = 0x11;
constexpr std::int32_t kDimGreen = 0x12;
constexpr std::int32_t kBrightAmber = 0x21;
constexpr std::int32_t kBrightGreen = 0x22;
constexpr std::int32_t kBrightYellow = 0x26;
constexpr std::int32_t kGreen = 0x2;
constexpr std::int32_t kAmber = 0x1;
// Must match the values the toggle handlers store in m_takeFlags[0], or the option lamps would
// show the wrong state.
constexpr std::uint8_t kReverse = 1;
constexpr std::uint8_t kBroadcast = 2;

std::int32_t Either(bool bright, std::int32_t brightLamp, std::int32_t dimLamp) {
  return bright ? brightLamp : dimLamp;
}

}  // namespace

// The array type admits only four characters plus the terminator, so a tag of another length does
// not compile. The lamp is set by function tag, not by button position.
void CLx4708::Lamp(const char (&tag)[5], std::int32_t lamp) { Buttons().SetLampsByFunction(ConfigTag(tag), lamp); }

// The tags are four-character literals.
void CLx4708::Lamps(std::initializer_list<const char*> tags, std::int32_t lamp) {
  for (const char* tag : tags) {
    // The list holds plain pointers, so the cast restores the array type ConfigTag is given
    // elsewhere. The compiler no longer checks the length here: each tag in a list must have
    // exactly four characters.
    Buttons().SetLampsByFunction(ConfigTag(*reinterpret_cast<const char(*)[5]>(tag)), lamp);
  }
}

bool CLx4708::MessagesPending() const { return CLx470xPanel::RouteBuilder()->UserMessageCount() != 0; }

void CLx4708::StartPageLockTimer() {
  // A start of 0 means not yet running. The next lamp pass stamps the time, so the period counts
  // from that pass and not from this call.
  m_pageLockExpired = false;
  m_pageLockStart = 0;
}

void CLx4708::UpdateLamps() {
  if (m_pageLockOption) {
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512.
    const std::uint32_t now = TickCount();
    if (m_pageLockStart == 0) {
      m_pageLockStart = now;
    } else if (now - m_pageLockStart > static_cast<std::uint32_t>(m_presetTimeoutMs)) {
      // Settled before the lamps are chosen, so the page lamps already go dark in this same pass.
      m_pageLockExpired = true;
    }
  }
  switch (InputState()) {
    case kXYSource:
    case kXYSourceName:
      LightXYSourceLamps();
      break;
    case kXYDest:
    case kXYDestName:
      LightXYDestLamps();
      break;
    case kMDIdle:
      LightMDIdleLamps();
      break;
    case kMDSource:
    case kMDSourceName:
      LightMDSourceLamps();
      break;
    case kMDDest:
    case kMDDestName:
      LightMDDestLamps();
      break;
    case kSourceLevel:
      LightLevelMapLamps(true);
      break;
    case kDestLevel:
      LightLevelMapLamps(false);
      break;
    default:
      break;
  }
}

void CLx4708::LightCategoryButtons(bool source) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t index = 0; index < kButtonCount; ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    // Array places that hold no button, or one with a negative index, are passed over.
    if (!button || button->index < 0) continue;
    if (button->function == ConfigTag("BCTG")) {
      // Parameter 0 is the button's source category and parameter 1 its destination category; one
      // button can have both. A button without one for this side is not written, so it stays dark
      // only because the callers clear all lamps first.
      if (source && button->params[0] > 0) button->lamp = kDimGreen;
      if (!source && button->params[1] > 0) button->lamp = kDimAmber;
    } else if (button->function == ConfigTag("B_CS")) {
      button->lamp = source ? Either(m_categoryShiftActive, kBrightGreen, kDimGreen)
                            : Either(m_categoryShiftActive, kBrightAmber, kDimAmber);
    }
  }
}

// While a name is built: the scroll button, or the category buttons whose suffix extends it.
void CLx4708::LightNameBuilding(bool source, const NameBuild& build) {
  // While scrolling, the method stops after the scroll lamp, which leaves the category buttons
  // dark: the name is then changed by stepping, not by adding suffixes.
  if (m_nameScroll) {
    Lamp("BSCL", source ? kBrightGreen : kBrightAmber);
    return;
  }
  Buttons().SetSuffixLamps2(LocalDb(), build.name, build.category, source ? kDimGreen : kDimAmber);
  Lamp("BSCL", source ? kDimGreen : kDimAmber);
}

// Choosing a source: the name being built or the source categories, and the mode keys.
void CLx4708::LightSourceChoice(bool naming) {
  if (naming) {
    LightNameBuilding(true, m_source);
  } else {
    LightCategoryButtons(true);
  }
  Lamp("BSMD", kBrightGreen);
  Lamp("BDMD", kDimAmber);
  Lamp("BSDM", kBrightGreen);
}

void CLx4708::LightTakeOptionLamps(std::int32_t dim, std::int32_t bright) {
  // Both read the same flag, so at most one of these two is bright. The chop lamp is independent
  // of them.
  Lamp("BBCT", Either(m_takeFlags[0] == kBroadcast, bright, dim));
  Lamp("BREV", Either(m_takeFlags[0] == kReverse, bright, dim));
  Lamp("BCHP", Either(m_takeFlags[1] != 0, bright, dim));
}

void CLx4708::LightAliasLamp() { Lamp("BANT", Either(m_aliasNamesActive, kBrightGreen, kDimGreen)); }

// In a name state the page keys browse the category: page-down starts it while only the category
// is chosen, and both step (wrapping) while the name scrolls.
bool CLx4708::LightNamePageButtons(std::int32_t lamp) {
  // Stays null outside the four name states. The method then returns false, and the caller lights
  // the page keys for ordinary paging.
  const NameBuild* build = nullptr;
  if (State() == kXYSourceName || State() == kMDSourceName) build = &m_source;
  if (State() == kXYDestName || State() == kMDDestName) build = &m_dest;
  // False as well for a name that already has more than its category but is not scrolling. True
  // tells the caller that both page lamps are settled.
  if (!build || (!build->categoryOnly && !m_nameScroll)) return false;
  const bool source = build == &m_source;
  Lamp("BPDN", build->categoryOnly ? (source ? kDimGreen : kDimAmber) : lamp);
  // Page-up cannot start a scroll, so it is dark until one is running.
  Lamp("BPUP", build->categoryOnly ? 0 : lamp);
  return true;
}

void CLx4708::LightXYPageButtons(std::int32_t lamp) {
  if (m_pageLockExpired || LightNamePageButtons(lamp)) return;
  const std::int32_t slots = CLx470xPanel::RouteBuilder()->XYRoute().GetSlotCount();
  // Counts the level slots up to the end of this page. Cell 0 holds no level, so each page adds
  // one less than its cells: with 16 cells, offset 0 gives 15 and offset 16 gives 30. For 20 slots
  // page-down is lit on the first page and dark on the second.
  const std::int32_t shown = m_xyLevelPageOffset - m_xyLevelPageOffset / m_cellCount + m_cellCount - 1;
  Lamp("BPDN", shown < slots ? lamp : 0);
  Lamp("BPUP", m_xyLevelPageOffset > 0 ? lamp : 0);
}

void CLx4708::LightMDPageButtons(std::int32_t lamp) {
  if (m_pageLockExpired || LightNamePageButtons(lamp)) return;
  const std::int32_t slots = CLx470xPanel::RouteBuilder()->MDRoute().MultiDestLimit();
  // Here cell 0 is a destination too, so the offset needs no correction. With 64 slots and 16
  // cells, page-down is dark from offset 48 on.
  Lamp("BPDN", m_mdPageOffset + m_cellCount < slots ? lamp : 0);
  Lamp("BPUP", m_mdPageOffset >= m_cellCount ? lamp : 0);
}

// The list pages wrap, so both lamps are lit whenever there is more than one page.
void CLx4708::LightMDListPageButtons(std::int32_t lamp) {
  if (m_pageLockExpired) return;
  const bool morePages = m_cellCount < CLx470xPanel::RouteBuilder()->MDRoute().MultiDestLimit();
  Lamp("BPDN", morePages ? lamp : 0);
  Lamp("BPUP", morePages ? lamp : 0);
}

void CLx4708::LightXYSourceLamps() {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  // Starting from dark means that each button not lit below is refused until the next pass.
  Buttons().ClearAllLamps();
  const bool secondary = HasXYSecondaryPreset();
  // One of these two is always lit. The first needs both contracted levels and a secondary preset.
  if (m_levelContract && secondary) {
    Lamp("BLVR", kDimGreen);
  } else {
    Lamp("BLCT", kDimGreen);
  }
  LightAliasLamp();
  Lamp("BPLK", kDimAmber);
  Lamps({"BCLR", "BSRC", "B_FS", "BDFS", "BSVO", "BMNU"}, kDimGreen);
  Lamp("BMDE", kBrightGreen);
  LightSourceChoice(State() == kXYSourceName);
  const std::int32_t takeable = xy.CountTakeableLevels();
  // Level mapping is offered only with something to take and no secondary preset, as on the
  // destination side.
  if (takeable > 0 && !secondary) Lamp("B_LA", kDimGreen);
  if (xy.DestinationDevice() != 0) {
    Lamp("BPSC", kDimGreen);
    Lamp("BHLD", Either(m_xyHold, kBrightGreen, kDimGreen));
  }
  if (xy.HasCurrentSource()) {
    LxLockProtRel operation = lprLxLock;
    if (xy.GetSourceLprState(&operation)) Lamp("BLCK", kDimGreen);
    // Set again before each query, because the call gets a pointer and may have changed the value.
    operation = lprLxProtect;
    if (xy.GetSourceLprState(&operation)) Lamp("BPCT", kDimGreen);
    operation = lprLxLock;
    // The destination's lock and protect need both the panel's option and the route's consent;
    // those for the source above depend on the route alone.
    if (m_enableDestLock && xy.GetDestLprState(&operation)) Lamp("B_DL", kDimAmber);
    operation = lprLxProtect;
    if (m_enableDestProtect && xy.GetDestLprState(&operation)) Lamp("B_DP", kDimAmber);
  }
  if (takeable > 0) {
    Lamp("BGTK", kDimGreen);
  } else {
    // The lamp pass thus also clears an old refusal, without waiting for another take press.
    ClearStaleTakeError(takeable);
  }
  if (xy.CanTake() && !xy.ArePresetsUnlocked()) Lamp("BPRL", kDimGreen);
  Lamp("BCPS", kDimGreen);
  if (xy.HasInfoMessage() || MessagesPending()) Lamp("BINF", kDimGreen);
  LightTakeOptionLamps(kDimGreen, kBrightGreen);
  m_screens->routes.LightXYCellLamps(kGreen);
  LightXYPageButtons(kDimGreen);
}

void CLx4708::LightXYDestLamps() {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  Buttons().ClearAllLamps();
  LightAliasLamp();
  Lamps({"BPLK", "BDFS", "BSVO", "BMNU"}, kDimAmber);
  Lamp("BSRC", kDimGreen);
  Lamp("B_FS", kDimGreen);
  Lamp("BMDE", kBrightGreen);
  Lamp("BSMD", kDimGreen);
  Lamp("BDMD", kBrightAmber);
  Lamp("BSDM", kBrightAmber);
  if (State() == kXYDestName) {
    Lamp("BCLR", kDimAmber);
    LightNameBuilding(false, m_dest);
  } else {
    LightCategoryButtons(false);
  }
  const std::int32_t takeable = xy.CountTakeableLevels();
  if (takeable > 0) {
    Lamp("BGTK", kDimAmber);
    if (!HasXYSecondaryPreset()) Lamp("B_LA", kDimAmber);
  } else {
    ClearStaleTakeError(takeable);
  }
  // Without a destination there is nothing to lock, protect or hold, so all of these stay dark.
  // Unlike in source mode, the general lock and protect keys here follow the destination's state,
  // together with its own two keys.
  if (xy.DestinationDevice() != 0) {
    Lamp("BPSC", kDimAmber);
    LxLockProtRel operation = lprLxLock;
    if (m_enableDestLock && xy.GetDestLprState(&operation)) {
      Lamp("BLCK", kDimAmber);
      Lamp("B_DL", kDimAmber);
    }
    operation = lprLxProtect;
    if (m_enableDestProtect && xy.GetDestLprState(&operation)) {
      Lamp("BPCT", kDimAmber);
      Lamp("B_DP", kDimAmber);
    }
    Lamp("BHLD", Either(m_xyHold, kBrightAmber, kDimAmber));
  }
  if (xy.HasInfoMessage() || MessagesPending()) Lamp("BINF", kDimAmber);
  if (xy.CanTake() && !xy.ArePresetsUnlocked()) Lamp("BPRL", kDimAmber);
  Lamp("BCPS", kDimAmber);
  LightTakeOptionLamps(kDimAmber, kBrightAmber);
  m_screens->routes.LightXYCellLamps(kAmber);
  LightXYPageButtons(kDimAmber);
}

void CLx4708::LightMDIdleLamps() {
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  Lamp("BLPS", kDimGreen);
  const std::int32_t takeable = md.CountTakeableLevels();
  if (takeable > 0) {
    Lamp("BGTK", kDimGreen);
  } else {
    ClearStaleTakeError(takeable);
  }
  LightAliasLamp();
  // The cell lamps come before the LitCellSlot test further down, which takes the chosen cell from
  // the buttons. After ClearAllLamps alone it would have no cell to find.
  m_screens->routes.LightMDCellLamps(kGreen);
  m_screens->routes.LightCategoryPageButtons();
  // In the idle state there is something to clear only while a page number is being typed.
  if (m_typedPageNumber != 0) Lamp("BCLR", kDimGreen);
  LightMDListPageButtons(kDimGreen);
  Lamps({"BDFS", "BSVO", "BMNU"}, kDimGreen);
  if (const std::int32_t slot = LitCellSlot(); slot >= 0 && md.FindEntryAtSlot(slot)) {
    Lamp("BMDE", kBrightAmber);
  }
  Lamp("BPLK", kDimAmber);
  if (md.HasInfoMessage() || MessagesPending()) Lamp("BINF", kDimGreen);
  LightTakeOptionLamps(kDimGreen, kBrightGreen);
}

void CLx4708::LightMDSourceLamps() {
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  LightAliasLamp();
  // Lit early for the same reason: the slot looked up below depends on the cell lamps.
  m_screens->routes.LightMDCellLamps(kGreen);
  LightMDPageButtons(kDimGreen);
  Lamp("BPLK", kDimAmber);
  Lamps({"BCLR", "BSRC", "B_FS", "BDFS", "BSVO", "BMNU", "BLPS"}, kDimGreen);
  const std::int32_t slot = LitCellSlot();
  // The slot must be on the page, hold an entry and be selectable. The destination lock and
  // protect then follow the options and the presence of a current source; no lock state is queried
  // as it is on the XY side.
  if (slot >= 0 && md.FindEntryAtSlot(slot) && md.IsSlotSelectable(slot)) {
    Lamp("BMDE", kBrightAmber);
    if (md.HasCurrentSource()) {
      if (m_enableDestLock) Lamp("B_DL", kDimGreen);
      if (m_enableDestProtect) Lamp("B_DP", kDimGreen);
    }
  }
  if (md.HasAnyDestination()) Lamp("BPSC", kDimGreen);
  LightSourceChoice(State() == kMDSourceName);
  const std::int32_t takeable = md.CountTakeableLevels();
  if (takeable > 0) {
    Lamp("BGTK", kDimGreen);
    // Saving is offered only while there is something to take.
    Lamp("BSAV", kDimGreen);
  } else {
    ClearStaleTakeError(takeable);
  }
  Lamp("BHLD", Either(m_mdHold, kBrightGreen, kDimGreen));
  if (md.HasCurrentSource()) {
    Lamp("BLCK", kDimGreen);
    Lamp("BPCT", kDimGreen);
  }
  if (md.HasInfoMessage() || MessagesPending()) Lamp("BINF", kDimGreen);
  if (md.CanTake() && !md.ArePresetsUnlocked()) Lamp("BPRL", kDimGreen);
  Lamp("BCPS", kDimGreen);
  LightTakeOptionLamps(kDimGreen, kBrightGreen);
}

void CLx4708::LightMDDestLamps() {
  CMultiDstRoute& md = CLx470xPanel::RouteBuilder()->MDRoute();
  Buttons().ClearAllLamps();
  Lamps({"BPLK", "BCLR", "BSVO", "BDFS", "BMNU", "BLPS"}, kDimAmber);
  Lamp("BSRC", kDimGreen);
  Lamp("B_FS", kDimGreen);
  Lamp("BSMD", kDimGreen);
  Lamp("BDMD", kBrightAmber);
  Lamp("BSDM", kBrightAmber);
  m_screens->routes.LightMDCellLamps(kAmber);
  LightMDPageButtons(kDimAmber);
  // No take lamp is lit in this mode, so the count serves only to clear an old refusal.
  ClearStaleTakeError(md.CountTakeableLevels());
  if (md.HasAnyDestination()) {
    Lamp("BPSC", kDimAmber);
  } else {
    Lamp("BNAL", kDimAmber);
  }
  // With the hold on, the destination cannot be redefined: the category and name buttons stay
  // dark, and only the bright hold key shows why.
  if (m_mdHold) {
    Lamp("BHLD", kBrightAmber);
  } else {
    const std::int32_t slot = LitCellSlot();
    // Tests for a user-definable slot, where source mode tests for a selectable one, because here
    // the entry's own destination is being changed.
    if (slot >= 0 && md.FindEntryAtSlot(slot) && md.IsSlotUserDefinable(slot)) {
      Lamp("BMDE", kBrightAmber);
      if (State() == kMDDest) LightCategoryButtons(false);
      if (md.HasAnyDestination()) {
        if (m_enableDestLock) Lamp("B_DL", kDimAmber);
        if (m_enableDestProtect) Lamp("B_DP", kDimAmber);
      }
      if (State() == kMDDestName) LightNameBuilding(false, m_dest);
    }
    Lamp("BHLD", kDimAmber);
  }
  if (md.HasInfoMessage() || MessagesPending()) Lamp("BINF", kDimAmber);
  if (md.CanTake() && !md.ArePresetsUnlocked()) Lamp("BPRL", kDimAmber);
  Lamp("BCPS", kDimAmber);
  LightTakeOptionLamps(kDimAmber, kBrightAmber);
}

void CLx4708::LightLevelMapLamps(bool sourceLevel) {
  CSingleDstRoute& xy = CLx470xPanel::RouteBuilder()->XYRoute();
  Buttons().ClearAllLamps();
  // Without a destination there are no levels to map, and only the lamp set at the end is lit.
  if (xy.DestinationDevice() != 0) {
    Lamp("B_LA", sourceLevel ? kBrightGreen : kDimGreen);
    LightXYPageButtons(sourceLevel ? kDimGreen : kDimAmber);
    for (std::int32_t cell = 1; cell < m_cellCount; ++cell) {
      const std::int32_t slot = LevelSlotForCell(cell);
      if (!xy.FindLevelAtSlot(slot)) continue;
      // The first step offers levels that have a name, the second those that are available, so the
      // two steps can light different cells of the same page.
      if (sourceLevel && !xy.GetLevelNameAtSlot(slot).empty()) Buttons().SetSelectionButtonLamp(cell, kDimGreen);
      if (!sourceLevel && xy.IsLevelAvailableAtSlot(slot)) Buttons().SetSelectionButtonLamp(cell, kDimAmber);
    }
  }
  // Lit in both steps and also without a destination, so this screen is never wholly dark.
  Buttons().SetLampRange(0, 0, kBrightYellow);
}

}  // namespace lx::panel
