// The faces single buttons show in several states: a level of the XY destination, an entry of
// the multi-destination list, the XY status, the selected entry, the lock and protect keys, and
// whether a navigate button leads to the current devices.
#include <algorithm>

#include "Lx4742.h"

namespace lx::panel {

namespace {

// The Lit values mark what can be chosen or is merely shown; the Active ones mark a selected level
// or entry. Each Active value is used with its Lit partner, picked by the selected flag.
constexpr std::uint8_t kAmberLit = 0x11;
constexpr std::uint8_t kRedLit = 0x15;
constexpr std::uint8_t kYellowLit = 0x16;
constexpr std::uint8_t kRedActive = 0x25;
constexpr std::uint8_t kYellowActive = 0x26;
constexpr const char* kNoSource = "________";

std::int32_t Tag(const LxPanelButton& button) { return button.function; }
std::uint8_t YellowLamp(bool active) { return active ? kYellowActive : kYellowLit; }

}  // namespace

// The lamp is settled first and the three lines after it, so the early returns below leave a
// button with a valid lamp and only part of its text.
void CLx4742::ShowLevelOnButton(LxPanelButton& button, std::int32_t slot) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  if (button.index < kButtonCount) BlankLabel(button.index);
  const std::int32_t destLevel = xy.GetDestLevelAtSlot(slot);
  const std::int32_t mapped = xy.GetMappedLevelAtSlot(slot);
  // A level mapped to itself counts as unmapped: destination level 3 with mapped level 3 or 0
  // gives false, with mapped level 5 true.
  const bool hasMapping = mapped != 0 && mapped != destLevel;
  const bool selected = xy.IsLevelSelectedAtSlot(slot);
  // A selected level stays lit even when it is no longer available, so the selection remains
  // visible.
  if (selected || xy.IsLevelAvailableAtSlot(slot)) {
    // Yellow where the level is mapped to another, else the button's own colour.
    button.lamp = hasMapping ? YellowLamp(selected) : ButtonLamp(button, selected);
  } else {
    button.lamp = kLampDark;
  }
  if (!XYDestinationSet() || xy.GetSlotCount() <= 0 || !xy.FindLevelAtSlot(slot)) return;
  SetLabel(button.index, 2, xy.GetLevelNameAtSlot(slot));
  // With no source on the level, underscores fill the upper two lines, while the level name set
  // just before stays on the third.
  if (xy.GetSourceDevice(destLevel) <= 0) {
    SetLabel(button.index, 0, kNoSource);
    SetLabel(button.index, 1, kNoSource);
    return;
  }
  SetLabel(button.index, 0, xy.GetStatusTextAtSlot(slot));
  const std::int32_t sourceLevel = xy.GetSourceLevelAtSlot(slot);
  // A mapping takes the middle line before the level now feeding this one. Without a mapping,
  // level 2 fed from level 4 shows the name of level 4 and sets marker 1; fed from level 2 it
  // shows neither.
  if (hasMapping) {
    SetLabel(button.index, 1, xy.GetPresetNameAtSlot(slot));
  } else if (sourceLevel != 0 && sourceLevel != destLevel) {
    SetLabel(button.index, 1, builder->GetLevelName(sourceLevel));
    // m_cells holds the master's 36 buttons only, so an expansion button (index 36 and up) gets
    // the text but no marker.
    if (button.index < kButtonCount) m_cells.Cell(button.index)->marker1 = 1;
  }
}

// The lamp is decided in rising priority, each step overwriting the last: dark, selectable or
// takeable, error, then lock or protect. Reordering the steps would let a yellow lamp hide a lock.
void CLx4742::ShowMDEntryOnButton(LxPanelButton& button, std::int32_t slot) {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  BlankLabel(button.index);
  CMultiDstRouteEntry* entry = md.FindEntryAtSlot(slot);
  button.lamp = kLampDark;
  if (!entry) return;
  const bool selected = entry->IsSelected();
  const bool canTake = entry->CanTake();
  if (selected || md.IsSlotSelectable(slot)) {
    // Yellow where the entry can be taken, else the button's own colour.
    button.lamp = canTake ? YellowLamp(selected) : ButtonLamp(button, selected);
  }
  // An error lights the button red even if the slot is neither selected nor selectable.
  if (entry->HasError()) button.lamp = selected ? kRedActive : kRedLit;
  // The lock state of the first available level stands for the whole entry; the other levels'
  // locks are not looked at.
  const std::int32_t levelSlot = entry->FirstAvailableSlot();
  const CSingleLevelRoute* level = entry->FindLevelAtSlot(levelSlot);
  const LxLockProtRel lock = entry->GetDestLprStateAtSlot(levelSlot);
  if (level && (lock == lprLxLock || lock == lprLxProtect)) {
    // A selected entry names the holder of the lock in place of its route, and returns so the
    // status texts below do not overwrite it. An unselected one turns red but keeps its usual
    // texts.
    if (selected) {
      button.lamp = kRedActive;
      SetLabel(button.index, 0, lock == lprLxLock ? "LOCKED" : "PROTECT");
      SetLabel(button.index, 1, "BY");
      SetLabel(button.index, 2, level->GetUserNameText(level->DestLprUser()).substr(0, LabelCell::kLineWidth));
      return;
    }
    button.lamp = kRedLit;
  }
  // An entry without a destination keeps the lamp worked out above and a blank label.
  if (entry->DestinationDevice() == 0) return;
  const std::string* status = entry->GetStatusText();
  const std::string* preset = entry->GetPresetNameText();
  const std::string* name = entry->GetDestDeviceNameText();
  SetLabel(button.index, 0, status ? *status : "********");
  SetLabel(button.index, 1, preset ? *preset : "");
  SetLabel(button.index, 2, name ? *name : "********");
  if (button.index >= kButtonCount) return;
  // Marker 1: a level fed from another level; marker 2: the levels take different sources.
  LabelCell& cell = *m_cells.Cell(button.index);
  // Unavailable levels are skipped, and a source level of 0 does not count: level 2 with source
  // level 5 sets the marker, with 0 or 2 it does not.
  cell.marker1 = std::any_of(entry->Levels().begin(), entry->Levels().end(), [](const auto& level) {
                   const std::int32_t sourceLevel = level.second->Source().lVLID;
                   return level.second->IsAvailable() && sourceLevel != 0 && sourceLevel != level.first;
                 })
                     ? 1
                     : 0;
  cell.marker2 = entry->HasMixedSources() ? 1 : 0;
}

void CLx4742::ShowXYStatus(LxPanelButton& button) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  const std::int32_t slot = xy.GetFirstSelectedSlot();
  const LxLockProtRel lock = xy.GetDestLprStateAtSlot(slot);
  const CSingleLevelRoute* level = xy.FindLevelAtSlot(slot);
  // A lock turns the lamp red whoever holds it, a protect only when another user does: a protect
  // by user 7 on a panel whose user is 7 stays amber.
  const bool heldByOther = level && lock == lprLxProtect && level->DestLprUser() != Params().userId;
  button.lamp = lock == lprLxLock || heldByOther ? kRedLit : kAmberLit;
  BlankLabel(button.index);
  SetLabel(button.index, 0, "XY-STAT");
  SetLabel(button.index, 1, xy.GetStatusTextAtSlot(slot));
  if (XYDestinationSet()) SetLabel(button.index, 2, DeviceName(XYCurrentSource()));
}

// Draws the single selected entry when there is one, and the "NO MD" text otherwise. Unlike the XY
// status, a protect shows red here whoever holds it.
void CLx4742::ShowNoMD(LxPanelButton& button) {
  CMultiDstRouteEntry* entry = SingleSelectedEntry();
  button.lamp = kAmberLit;
  BlankLabel(button.index);
  if (!entry) {
    SetLabel(button.index, 0, "NO MD");
    SetLabel(button.index, 1, "DEST");
    SetLabel(button.index, 2, "SELECTED");
    return;
  }
  const LxLockProtRel lock = entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot());
  if (lock == lprLxLock || lock == lprLxProtect) button.lamp = kRedLit;
  if (entry->DestinationDevice() == 0) return;
  const std::string* status = entry->GetStatusText();
  const std::string* preset = entry->GetPresetNameText();
  const std::string* name = entry->GetDestDeviceNameText();
  SetLabel(button.index, 0, status ? *status : "********");
  SetLabel(button.index, 1, preset ? *preset : "");
  SetLabel(button.index, 2, name ? *name : "");
}

void CLx4742::ShowLockFace(LxPanelButton& button, bool protect, bool xy) {
  // A disabled key returns before its lamp or label is touched, so it keeps what was drawn
  // earlier; the same holds below when there is no destination or no single entry.
  if (!(protect ? m_enableDestProtect : m_enableDestLock)) return;
  CRouteBuilder* builder = RouteBuilder();
  LxLockProtRel state = lprLxRelease;
  if (xy) {
    if (!XYDestinationSet()) return;
    state = builder->XYRoute().GetDestLprStateAtSlot(builder->XYRoute().GetFirstSelectedSlot());
  } else {
    CMultiDstRouteEntry* entry = SingleSelectedEntry();
    if (!builder->MDRoute().HasAnyDestination() || !entry) return;
    state = entry->GetDestLprStateAtSlot(entry->FirstAvailableSlot());
  }
  // Each key answers to its own state only. On a locked destination the lock key reads "Dest",
  // "Un-", "Lock" and is drawn active, while the protect key reads "Dest", blank, "Protect".
  const bool held = state == (protect ? lprLxProtect : lprLxLock);
  SetLampColour(button, held);
  BlankLabel(button.index);
  SetLabel(button.index, 0, "Dest");
  SetLabel(button.index, 1, held ? "Un-" : "");
  SetLabel(button.index, 2, protect ? "Protect" : "Lock");
}

// Searches depth first through the master's configured pages. The visited list is shared by the
// whole recursion and never shortened, so pages 2 and 3 that lead to each other end the search
// instead of looping. A new search needs an empty list, since a page already in it gives false.
bool CLx4742::NavigateLeadsToCurrent(std::int32_t page, std::vector<std::int32_t>& visited) const {
  if (page == 1 || std::find(visited.begin(), visited.end(), page) != visited.end()) return false;
  const auto found = m_pages.find(page);
  if (found == m_pages.end()) return false;
  visited.push_back(page);
  const std::int32_t preset = XYPresetSource();
  const std::int32_t destination = RouteBuilder()->XYRoute().DestinationDevice();
  const CButtonArray& buttons = found->second;
  // The page's own device buttons are checked before any link is followed, so a direct match ends
  // the search early.
  for (std::int32_t i = 0; i < kButtonCount; ++i) {
    const LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    // The tests above 0 keep an unset preset or destination from matching a button whose parameter
    // is 0.
    if ((tag == ConfigTag("BSRC") || tag == ConfigTag("BQSR")) && preset > 0 && button->params[0] == preset) return true;
    if (tag == ConfigTag("BDST") && destination > 0 && button->params[0] == destination) return true;
  }
  for (std::int32_t i = 0; i < kButtonCount; ++i) {
    const LxPanelButton* button = buttons.GetButton(i);
    // For these buttons the first parameter is a page number: if page 4 leads to page 5 and page 5
    // holds the current destination, a button leading to page 4 gives true as well.
    if (button && button->index >= 0 && (Tag(*button) == ConfigTag("BNGT") || Tag(*button) == ConfigTag("BGNT")) &&
        NavigateLeadsToCurrent(button->params[0], visited)) {
      return true;
    }
  }
  return false;
}

}  // namespace lx::panel
