// The graphic panels' pages whose buttons show the route themselves: the level and
// multi-destination entry buttons with their paging keys, the suffix and level-assign pages, the
// info page and the armed salvo. Each page's rule set starts from every lamp dark, so a button
// left dark there is inert too.
#include <algorithm>
#include <optional>

#include "GraphicXYMDPanel.h"
#include "PanelCodes.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kPresetMapped = 0x26;  // a level with a preset mapping, or an entry that can take
constexpr std::uint8_t kMappedAvailable = 0x16;
constexpr std::uint8_t kEntryError = 0x25;
constexpr std::uint8_t kEntryErrorLow = 0x15;
constexpr const char* kNoName = "********";
constexpr const char* kNoDestinationLevel = "________";

bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

template <typename Visit>
void ForEachButton(CButtonArray& buttons, std::int32_t count, Visit visit) {
  for (std::int32_t index = 0; index < buttons.Count() && index < count; ++index) {
    LxPanelButton* button = buttons.GetButton(index);
    if (button && button->index >= 0) visit(*button);
  }
}

}  // namespace

std::int32_t CGraphicXYMDPanel::SelectionButtonCount() {
  std::int32_t count = 0;
  ForEachButton(Buttons(), m_shape.entryButtons, [&](const LxPanelButton& button) { count += Is(button, "BSEL"); });
  return count;
}

// Page-down while levels (or entries) follow the window of selection buttons, page-up while the
// window does not start at the first; both dark without a selection button on the page. A
// display window that pages on its own (no paging divider, or one that pages only the display)
// pages by its own size instead, and the multi-destination list pages there only when it is longer.
void CGraphicXYMDPanel::ShowListPagingLamps(bool md) {
  const std::int32_t total = md ? RouteBuilder()->MDRoute().MultiDestLimit() : RouteBuilder()->XYRoute().GetSlotCount();
  const bool byWindow = PagesByWindow();
  const std::int32_t shown = byWindow ? m_shape.displayWindow : SelectionButtonCount();
  std::int32_t start = md ? m_mdListStart : m_levelListStart;
  if (byWindow && !md && m_pagingDivider) start = m_vfdFirstLevel;
  ForEachButton(Buttons(), Traits().buttonCount, [&](LxPanelButton& button) {
    const bool down = Is(button, "BPDN") || Is(button, "BNXT");
    const bool up = Is(button, "BPUP") || Is(button, "BPVS");
    if (!down && !up) return;
    bool more = shown > 0 && (down ? start + shown < total : start >= shown);
    if (byWindow && md) more = total > shown;
    button.lamp = more ? ButtonLamp(button, false) : kLampDark;
  });
}

// A level of the XY route at slot (first parameter + the list's start): its lamp by selection and
// preset mapping, its source status, preset (or the level its source comes from) and name.
void CGraphicXYMDPanel::ShowLevelButton(LxPanelButton& button) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const std::int32_t slot = m_levelListStart + button.params[0];
  for (int line = 0; line < LabelCell::kLines; ++line) m_labels.SetCellLine(button.index, line, {});
  CSingleLevelRoute* level = route.FindLevelAtSlot(slot);
  const bool mapped = level && route.GetMappedLevelAtSlot(slot) != 0 && !level->MappedPresets().empty();
  if (route.IsLevelSelectedAtSlot(slot)) {
    button.lamp = mapped ? kPresetMapped : ButtonLamp(button, true);
  } else if (route.IsLevelAvailableAtSlot(slot)) {
    button.lamp = mapped ? kMappedAvailable : ButtonLamp(button, false);
  } else {
    button.lamp = kLampDark;
  }
  if (route.DestinationDevice() <= 0 || route.GetSlotCount() == 0 || !level) return;
  m_labels.SetCellLine(button.index, 2, route.GetLevelNameAtSlot(slot));
  const std::int32_t destinationLevel = route.GetDestLevelAtSlot(slot);
  if (destinationLevel <= 0) {
    m_labels.SetCellLine(button.index, 0, kNoDestinationLevel);
    m_labels.SetCellLine(button.index, 1, kNoDestinationLevel);
    return;
  }
  m_labels.SetCellLine(button.index, 0, route.GetStatusTextAtSlot(slot));
  if (route.GetPresetDeviceAtSlot(slot) > 0) {
    m_labels.SetCellLine(button.index, 1, route.GetPresetNameAtSlot(slot));
    return;
  }
  const std::int32_t sourceLevel = route.GetSourceLevelAtSlot(slot);
  if (sourceLevel > 0 && sourceLevel != destinationLevel) {
    m_labels.Cell(button.index)->marker1 = 1;
    const std::string name = RouteBuilder()->GetLevelName(sourceLevel);
    if (name.size() <= static_cast<std::size_t>(LabelCell::kLineWidth)) m_labels.SetCellLine(button.index, 1, name);
  }
}

// A multi-destination entry at slot (first parameter + the list's start): selected, selectable,
// takeable or in error by its lamp; a locked or protected destination says who holds it.
void CGraphicXYMDPanel::ShowMDEntryButton(LxPanelButton& button) {
  CRouteBuilder& builder = *RouteBuilder();
  CMultiDstRoute& list = builder.MDRoute();
  const std::int32_t slot = m_mdListStart + button.params[0];
  for (int line = 0; line < LabelCell::kLines; ++line) m_labels.SetCellLine(button.index, line, {});
  button.lamp = kLampDark;
  CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
  if (!entry) return;
  const bool selected = entry->IsSelected();
  const bool canTake = entry->CanTake();
  if (selected) {
    button.lamp = canTake ? kPresetMapped : ButtonLamp(button, true);
  } else if (list.IsSlotSelectable(slot)) {
    button.lamp = canTake ? kMappedAvailable : ButtonLamp(button, false);
  }
  if (entry->HasError()) button.lamp = selected ? kEntryError : kEntryErrorLow;
  CSingleLevelRoute* first = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
  const LxLockProtRel held = first ? first->DestLprState() : lprLxRelease;
  if (held == lprLxLock || held == lprLxProtect) {
    button.lamp = selected ? kEntryError : kEntryErrorLow;
    if (selected) {
      m_labels.SetCellLine(button.index, 0, held == lprLxProtect ? "PROTECT" : "LOCKED");
      ShowOwnerOnButton(m_labels, button.index, first->GetUserNameText(first->DestLprUser()));
      return;
    }
  }
  if (entry->DestinationDevice() <= 0) return;
  ShowEntryTexts(button.index, *entry);
  const std::int32_t firstSource = entry->GetSourceDevice(entry->GetDestLevelAtSlot(entry->FirstAvailableSlot()));
  bool mappedLevel = false;
  bool mixedSources = false;
  for (std::int32_t s = 0; s < entry->GetSlotCount(); ++s) {
    if (!entry->IsLevelAvailableAtSlot(s)) continue;
    const std::int32_t sourceLevel = entry->GetSourceLevelAtSlot(s);
    mappedLevel = mappedLevel || (sourceLevel > 0 && sourceLevel != entry->GetDestLevelAtSlot(s));
    mixedSources = mixedSources || entry->GetSourceDevice(entry->GetDestLevelAtSlot(s)) != firstSource;
  }
  LabelCell* cell = m_labels.Cell(button.index);
  cell->marker1 = mappedLevel ? 1 : 0;
  cell->marker2 = mixedSources ? 1 : 0;
}

// An entry's status, preset and (by the shape) destination or first source, "********" for a
// missing status or name.
void CGraphicXYMDPanel::ShowEntryTexts(std::int32_t button, const CMultiDstRouteEntry& entry) {
  const std::string* status = entry.GetStatusText();
  const std::string* preset = entry.GetPresetNameText();
  std::string bottom;
  if (m_shape.entryNamesDestination) {
    if (const std::string* name = entry.GetDestDeviceNameText()) bottom = *name;
  } else {
    bottom = RouteBuilder()->GetDeviceName(entry.GetSourceDevice(entry.GetDestLevelAtSlot(entry.FirstAvailableSlot())), 0);
  }
  m_labels.SetCellLine(button, 0, status && !status->empty() ? *status : kNoName);
  m_labels.SetCellLine(button, 1, preset ? *preset : std::string());
  m_labels.SetCellLine(button, 2, bottom.empty() ? kNoName : bottom);
}

void CGraphicXYMDPanel::ShowSelectLevelButton(LxPanelButton& button, bool source) {
  m_labels.SetCellLine(button.index, 0, " SELECT ");
  m_labels.SetCellLine(button.index, 1, source ? " SOURCE " : "  DEST  ");
  m_labels.SetCellLine(button.index, 2, " LEVEL  ");
  button.lamp = LitLamp(kAmber);
}

// The display window's keys: its toggle (low) and the paging divider (high while configured).
void CGraphicXYMDPanel::ShowWindowKeys(bool toggle, bool divider) {
  ForEachButton(Buttons(), m_labels.Count(), [&](LxPanelButton& button) {
    if (Is(button, "BTDS") && toggle) {
      m_labels.SetCellLine(button.index, 0, m_displayMode ? "  Hide  " : "  Show  ");
      m_labels.SetCellLine(button.index, 1, {});
      m_labels.SetCellLine(button.index, 2, " Display");
      button.lamp = ButtonLamp(button, false);
    } else if (Is(button, "BVSP") && divider) {
      m_labels.SetCellLine(button.index, 0, "Paging");
      m_labels.SetCellLine(button.index, 1, m_pageVfdOnly ? "LCD" : "SELECT");
      m_labels.SetCellLine(button.index, 2, m_pageVfdOnly ? "DISPLAY" : "BUTTONS");
      button.lamp = m_pagingDivider ? ButtonLamp(button, true) : kLampDark;
    }
  });
}

void CGraphicXYMDPanel::ShowAliasButton(LxPanelButton& button) {
  m_labels.SetCellLine(button.index, 0, "SHOWING");
  const bool ownName = !m_defaultAliasText.empty() && m_defaultAliasText.size() <= 8;
  m_labels.SetCellLine(button.index, 1, m_aliasToggle ? "SYSTEM" : (ownName ? m_defaultAliasText : "DEFAULT"));
  m_labels.SetCellLine(button.index, 2, "NAMES");
  button.lamp = ButtonLamp(button, m_aliasToggle);
}

// The buttons that show the route over their configured labels: levels and entries on the main
// and level-assign pages, the alias key on the main pages, the select-level key while assigning.
void CGraphicXYMDPanel::ShowRouteButtons() {
  if (!m_shape.pageRuleSets) return;
  const std::int32_t state = State();
  const bool xy = state == kXY;
  const bool md = state == kMD;
  const bool assigning = state == kLevelAssignSource || state == kLevelAssignDest;
  const bool suffix = state == kXYSourceSuffix || state == kXYDestSuffix || state == kMDSourceSuffix ||
                      state == kMDDestSuffix;
  if (m_shape.displayWindow > 0) ShowWindowKeys(xy || md || state == kInfo, xy || md || suffix);
  if (!xy && !md && !assigning) return;
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  ForEachButton(Buttons(), m_labels.Count(), [&](LxPanelButton& button) {
    if (Is(button, "BSEL")) {
      if (md) {
        ShowMDEntryButton(button);
        return;
      }
      ShowLevelButton(button);
      // While assigning, every level with a destination level is a choice.
      const std::int32_t slot = m_levelListStart + button.params[0];
      if (assigning && route.GetDestLevelAtSlot(slot) > 0) button.lamp = ButtonLamp(button, false);
    } else if (Is(button, "BANT") && !assigning) {
      ShowAliasButton(button);
    } else if (Is(button, "BXYD") && assigning) {
      ShowSelectLevelButton(button, state == kLevelAssignSource);
    }
  });
}

// Suffix pages: clear, clear preset and back; hold while the manual level selection is on; TAKE
// (source side) with anything to take; a suffix key only where it still leads to a device.
void CGraphicXYMDPanel::ComputeSuffixPageLamps(bool source, bool md) {
  CRouteBuilder& builder = *RouteBuilder();
  const bool xyDestination = builder.XYRoute().DestinationDevice() > 0;
  const bool anyTake = builder.XYRoute().CountTakeableLevels() > 0 || builder.MDRoute().CountTakeableLevels() > 0;
  const std::string& descriptor = source ? m_sourceDescriptor : m_destDescriptor;
  const std::int32_t category = source ? m_sourceCategory : m_destCategory;
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    const std::uint8_t low = ButtonLamp(button, false);
    if (Is(button, "BCLR") || Is(button, "BCPS") || Is(button, "BTNB")) {
      button.lamp = low;
    } else if (Is(button, "BHLD")) {
      if (md) button.lamp = ButtonLamp(button, m_mdHold);
      if (!md && xyDestination) button.lamp = ButtonLamp(button, m_manualLevelSelect);
    } else if (Is(button, "BTKE") && source) {
      button.lamp = anyTake ? low : kLampDark;
    } else if (Is(button, "BCTG")) {
      button.lamp = CButtonArray::IsSuffixDeadEnd(LocalDb(), descriptor, category, button) ? kLampDark : low;
    }
  });
  if (m_shape.displayWindow > 0) ShowListPagingLamps(false);
}

// Page-number entry: BACK, CLEAR once a number is typed, and the digits that still lead to a
// page of the list; all else dark. The digits light in the colour of the page's last category
// key.
void CGraphicXYMDPanel::ComputePageEntryLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  std::optional<std::uint8_t> digitLamp;
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    if (Is(button, "BTNB") || (Is(button, "BCLR") && m_typedPage != 0)) {
      button.lamp = ButtonLamp(button, false);
    } else if (Is(button, "BCTG")) {
      digitLamp = ButtonLamp(button, false);
    }
  });
  if (!digitLamp || m_entriesPerPage <= 0) return;  // without selection keys no page is reachable
  const std::int64_t pages = RouteBuilder()->MDRoute().MultiDestLimit() / m_entriesPerPage;
  const std::int64_t typed = static_cast<std::int64_t>(m_typedPage) * 10;
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    const std::int32_t digit = button.params[2];
    if (!Is(button, "BCTG") || digit < 1 || digit > 10) return;
    const bool reachable = digit == 10 ? m_typedPage != 0 && typed <= pages : typed + digit <= pages;
    if (reachable) button.lamp = *digitLamp;
  });
}

// Level assignment: info high; level-assign and clear-preset keys with an XY destination; the
// level keys and their paging (drawn with the route buttons after the labels).
void CGraphicXYMDPanel::ComputeLevelAssignLamps(bool source) {
  const bool xyDestination = RouteBuilder()->XYRoute().DestinationDevice() > 0;
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    if (Is(button, "BINF")) {
      button.lamp = ButtonLamp(button, true);
    } else if (Is(button, "B_LA") && xyDestination) {
      button.lamp = ButtonLamp(button, source);
    } else if (Is(button, "BCPS") && xyDestination) {
      button.lamp = ButtonLamp(button, false);
    }
  });
  ShowListPagingLamps(false);
}

void CGraphicXYMDPanel::ComputeInfoLamps() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    if (Is(button, "BINF")) button.lamp = ButtonLamp(button, true);
    if (m_shape.displayWindow > 0 && Is(button, "BTDS")) button.lamp = ButtonLamp(button, false);
  });
}

// The armed salvo: its button high and the other salvos low, TAKE while the salvo can be taken,
// info while something is pending, and the keys that leave the state.
void CGraphicXYMDPanel::ComputeSalvoArmedLamps() {
  CRouteBuilder& builder = *RouteBuilder();
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  ForEachButton(buttons, Traits().buttonCount, [&](LxPanelButton& button) {
    const std::uint8_t low = ButtonLamp(button, false);
    if (Is(button, "BSVO")) {
      button.lamp = ButtonLamp(button, button.index == m_armedSalvo);
    } else if (Is(button, "BINF")) {
      button.lamp = builder.HasPendingActions() ? low : kLampDark;
    } else if (Is(button, "BTKE")) {
      button.lamp = builder.CanTakeSalvo() ? low : kLampDark;
    } else if (Is(button, "BCLR") || Is(button, "BDFS") || Is(button, "BMNU") || Is(button, "BPLK") ||
               Is(button, "BTNB") || (m_shape.salvoArmedNavigation && (Is(button, "BGNT") || Is(button, "BNGT")))) {
      button.lamp = low;
    }
  });
}

}  // namespace lx::panel
