// What every button shows in each state: its lamp (colour and brightness, and whether it acts)
// and, for some functions, its three label lines. Buttons 0-35 are drawn into the master's label
// cells; the stacked expansions' buttons into their records' labels, sent with the expansion.
#include <algorithm>

#include "Lx4742.h"

namespace lx::panel {

namespace {

constexpr std::uint8_t kAmberLit = 0x11;
constexpr std::uint8_t kGreenLit = 0x12;
constexpr std::uint8_t kRedActive = 0x25;
constexpr std::uint8_t kYellowActive = 0x26;
constexpr std::int32_t kCategoryButtonsForPages = 64;
constexpr std::int32_t kDigitZero = 10;
// Must equal the step of the info paging handlers in Lx4742Common.cpp. DrawInfoFaces uses it to
// predict whether a press would lead to more lines.
constexpr std::int32_t kInfoStep = 4;
constexpr std::int32_t kLevelDisplayStep = 3;

std::int32_t Tag(const LxPanelButton& button) { return button.function; }

// Walks through the category's devices of the given type until the device turns up. No database,
// an id of 0 or less, an unknown category or a failed count gives false. A failed read of one
// device only skips that device.
bool CategoryHolds(ILxLocalDB6Itf* db, std::int32_t category, std::int32_t device, bool source) {
  if (!db || category <= 0 || device <= 0) return false;
  std::int32_t index = -1;
  std::int32_t count = 0;
  const std::int32_t type = CCategoryNameEntry::DeviceType(source);
  if (FAILED(db->GetIndexForCategory(category, &index)) || index < 0 ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, type, &count))) {
    return false;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t found = 0;
    if (SUCCEEDED(db->GetDeviceByIndex(index, i, type, &found)) && found == device) return true;
  }
  return false;
}

}  // namespace

std::string CLx4742::DeviceName(std::int32_t device) const { return RouteBuilder()->GetDeviceName(device, 0); }

bool CLx4742::XYDestinationSet() const { return RouteBuilder()->XYRoute().DestinationDevice() != 0; }

// Null for no selection as well as for several, so callers light a button for a device only when
// it is clear which entry is meant.
CMultiDstRouteEntry* CLx4742::SingleSelectedEntry() const {
  CMultiDstRoute& md = RouteBuilder()->MDRoute();
  return md.CountSelectedEntries() == 1 ? md.GetFirstSelectedEntry() : nullptr;
}

// Looks at the first selected slot only: this is the source waiting to be taken there, while
// XYCurrentSource gives the one already on that slot's destination level.
std::int32_t CLx4742::XYPresetSource() const {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  return xy.GetPresetDeviceAtSlot(xy.GetFirstSelectedSlot());
}

std::int32_t CLx4742::XYCurrentSource() const {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  return xy.GetSourceDevice(xy.GetDestLevelAtSlot(xy.GetFirstSelectedSlot()));
}

// The destination's levels come from more than one source.
bool CLx4742::BreakawayMarker() const {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  std::int32_t first = 0;
  for (const auto& [levelId, level] : xy.Levels()) {
    (void)level;
    const std::int32_t source = xy.GetSourceDevice(levelId);
    // Levels without a source do not count as a difference: sources 5, 0, 5 are no breakaway, 5,
    // 0, 7 are.
    if (source <= 0) continue;
    if (first == 0) first = source;
    if (source != first) return true;
  }
  return false;
}

// Numbers below kButtonCount go to the master's label cells and the others to the button record of
// an expansion. A number without a record, or a line outside the label, is ignored for an
// expansion.
void CLx4742::SetLabel(std::int32_t button, int line, const std::string& text) {
  if (button < kButtonCount) {
    m_cells.SetCellLine(button, line, text);
    return;
  }
  LxPanelButton* record = Buttons().GetButton(button);
  if (!record || line < 0 || line >= LabelCell::kLines) return;
  // Expansion text ends at the first control character, so "CAM", a tab and "1" becomes "CAM". The
  // cast keeps bytes from 0x80 up from counting as negative, and so as control characters, where
  // char is signed.
  const auto end = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
  record->labels[static_cast<std::size_t>(line)].assign(text.begin(), end);
}

void CLx4742::BlankLabel(std::int32_t button) {
  if (button < kButtonCount) {
    for (int line = 0; line < LabelCell::kLines; ++line) m_cells.SetCellLine(button, line, {});
  } else if (LxPanelButton* record = Buttons().GetButton(button)) {
    // On an expansion the first line becomes a full width of spaces and the other two become
    // empty, so the label as a whole is not empty.
    record->labels = {std::string(LabelCell::kLineWidth, ' '), std::string(), std::string()};
  }
}

void CLx4742::ShowDeviceName(const LxPanelButton& button) {
  if (button.flag) return;  // its labels were configured
  const auto nameOf = [this](std::int32_t device) { return DeviceName(device); };
  if (button.index < kButtonCount) {
    ShowDeviceNameOnButton(m_cells, button, nameOf);
    return;
  }
  // A name fills only one or two of the three lines, so the old text has to go first. A B_SD
  // button shows its source on the top line and its destination on the bottom one; the others use
  // the middle line.
  BlankLabel(button.index);
  if (Tag(button) == ConfigTag("B_SD")) {
    SetLabel(button.index, 0, nameOf(button.params[0]));
    SetLabel(button.index, 2, nameOf(button.params[1]));
  } else {
    SetLabel(button.index, 1, nameOf(button.params[0]));
  }
}

void CLx4742::DrawFaces() {
  // The drawing methods mostly just light what applies and leave the rest untouched. Without this,
  // a lamp whose condition no longer holds would stay lit.
  Buttons().ClearAllLamps();
  switch (Base()) {
    case kXYSelection:
    case kXYSelection2: DrawXYFaces(Base()); break;
    case kXYSourceName:
    case kXYDestName:
    case kMDSourceName:
    case kMDDestName: DrawNameEntryFaces(Base()); break;
    case kMDPageEntry: DrawMDPageLamps(); break;
    case kMDSelection:
    case kMDSelection2: DrawMDFaces(Base()); break;
    case kAssignSourceLevel:
    case kAssignDestLevel: DrawAssignFaces(Base()); break;
    case kInfo: DrawInfoFaces(); break;
    case kLocked: DrawLockedFaces(); break;
    default: break;
  }
}

// What the XY and MD selection states draw alike: the take options, the dim-only buttons, info,
// the mode button, navigation, alias names, hold and take.
void CLx4742::DrawCommonLamp(LxPanelButton& button, bool xy) {
  CRouteBuilder* builder = RouteBuilder();
  const std::int32_t tag = Tag(button);
  const std::int32_t base = Base();
  // In the second selection states several functions go dark, and the menu button serves as a take
  // button.
  const bool second = base == kXYSelection2 || base == kMDSelection2;
  if (tag == ConfigTag("BCHP")) {
    SetLampColour(button, m_takeFlags[1] != 0);
  } else if (tag == ConfigTag("BBCT")) {
    SetLampColour(button, m_takeFlags[0] == 2);
  } else if (tag == ConfigTag("BREV")) {
    SetLampColour(button, m_takeFlags[0] == 1);
  } else if (tag == ConfigTag("BTKE") || (xy && tag == ConfigTag("B_LA")) || (second && tag == ConfigTag("BMNU"))) {
    const bool takeable = xy ? builder->XYRoute().CountTakeableLevels() > 0 : builder->MDRoute().CountTakeableLevels() > 0;
    if (takeable) {
      SetLampColour(button, false);
    } else {
      ClearShortErrorWhenInUse();
    }
  } else if (tag == ConfigTag("BINF")) {
    const bool text = xy ? builder->XYRoute().HasInfoMessage() : builder->MDRoute().HasInfoMessage();
    if (text || builder->UserMessageCount() != 0) SetLampColour(button, false);
  } else if (tag == ConfigTag("BMDE")) {
    SetLabel(button.index, 0, "XY-MD");
    SetLabel(button.index, 1, xy ? "In XY" : "In MD ");
    SetLabel(button.index, 2, "Mode");
    button.lamp = xy ? kGreenLit : kAmberLit;
  } else if (tag == ConfigTag("BNGT") || tag == ConfigTag("BGNT")) {
    // Starts empty for each button, so the pages visited while following one button's navigation
    // do not affect the next one's.
    std::vector<std::int32_t> visited;
    SetLampColour(button, !second && NavigateLeadsToCurrent(button.params[0], visited));
  } else if (tag == ConfigTag("BANT") && !second) {
    // The toggle on shows the system names (its button's name set), as on the other label panels.
    if (m_aliasNamesOn) {
      SetLampColour(button, true);
      SetLabel(button.index, 0, "SHOWING");
      SetLabel(button.index, 1, "SYSTEM");
      SetLabel(button.index, 2, "NAMES");
    } else {
      SetLampColour(button, false);
      SetLabel(button.index, 0, "SHOWING");
      // A name that is empty or wider than a label line is replaced by DEFAULT instead of being
      // cut.
      const bool named = !m_aliasSetName.empty() && m_aliasSetName.size() <= LabelCell::kLineWidth;
      SetLabel(button.index, 1, named ? m_aliasSetName : "DEFAULT");
      SetLabel(button.index, 2, "NAMES");
    }
  } else if (tag == ConfigTag("BSVO") || tag == ConfigTag("BTNB") || tag == ConfigTag("B_FS") ||
             tag == ConfigTag("BMNU") || tag == ConfigTag("BPLK") || tag == ConfigTag("BCLR") ||
             tag == ConfigTag("BCPS") || tag == ConfigTag("BDFS")) {
    SetLampColour(button, false);
  } else if (tag == ConfigTag("B_DL") || tag == ConfigTag("B_DP")) {
    ShowLockFace(button, tag == ConfigTag("B_DP"), xy);
  } else if (tag == ConfigTag("BSEL")) {
    if (xy) {
      // The button's parameter is its place in the visible list and the offset scrolls that list:
      // with offset 8, parameter 2 shows slot 10.
      ShowLevelOnButton(button, m_levelSlotOffset + button.params[0]);
    } else {
      ShowMDEntryOnButton(button, m_mdListOffset + button.params[0]);
    }
  } else if (tag == ConfigTag("BXYD")) {
    if (xy) {
      ShowXYStatus(button);
    } else {
      ShowNoMD(button);
    }
  } else if (tag == ConfigTag("BPUP") || tag == ConfigTag("BPDN")) {
    const std::int32_t count = SelectionButtonCount();
    const std::int32_t offset = xy ? m_levelSlotOffset : m_mdListOffset;
    const std::int32_t end = xy ? builder->XYRoute().GetSlotCount() : builder->MDRoute().MultiDestLimit();
    // With 8 selection buttons and 20 slots, offset 0 lights down (8 < 20) but not up, and offset
    // 16 lights up but not down (24 is past the end).
    const bool lit = tag == ConfigTag("BPDN") ? offset + count < end : offset >= count;
    // The count is tested because with no selection buttons offset >= 0 would hold and light the
    // up button.
    if (count > 0 && lit) SetLampColour(button, false);
  } else {
    DrawDeviceLamp(button, xy, base);
  }
}

// Takes the functions that DrawCommonLamp has not handled. Many of them are first lit as available
// and then relit if their device or category is in use; a function that matches no branch stays
// dark.
void CLx4742::DrawDeviceLamp(LxPanelButton& button, bool xy, std::int32_t base) {
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& route = builder->XYRoute();
  const std::int32_t tag = Tag(button);
  const std::int32_t device = button.params[0];
  const bool second = base == kXYSelection2 || base == kMDSelection2;
  CMultiDstRouteEntry* entry = SingleSelectedEntry();
  // Without a single selected entry these stay 0. The comparisons below require a device above 0,
  // so an unconfigured button cannot match them by accident.
  const std::int32_t entrySlot = entry ? entry->FirstAvailableSlot() : 0;
  const std::int32_t entryPreset = entry ? entry->GetPresetDeviceAtSlot(entrySlot) : 0;
  const std::int32_t entryCurrent = entry ? entry->GetSourceDevice(entry->GetDestLevelAtSlot(entrySlot)) : 0;
  // Needs a destination with at least one slot and no breakaway; otherwise no one source stands
  // for the whole destination.
  const bool xyShown = XYDestinationSet() && !route.IsBreakaway() && route.GetSlotCount() > 0;
  if (tag == ConfigTag("BSRC")) {
    SetLampColour(button, false);
    if (!second && xy && device > 0) {
      if (device == XYPresetSource()) SetLampColour(button, true);
      // Comes after the preset test on purpose: a source that is both preset and already on the
      // destination ends up with the current-source lamp.
      if (device == XYCurrentSource()) button.lamp = kYellowActive;
    } else if (!second && entry && device > 0) {
      if (device == entryPreset) SetLampColour(button, true);
      if (device == entryCurrent) button.lamp = kYellowActive;
    }
    ShowDeviceName(button);
  } else if (tag == ConfigTag("BQSR") && !second) {
    SetLampColour(button, false);
    if (xy && xyShown && device > 0 && device == XYPresetSource()) SetLampColour(button, true);
    if (!xy && entry && device > 0 && device == entryPreset) SetLampColour(button, true);
    ShowDeviceName(button);
  } else if (tag == ConfigTag("BDST")) {
    SetLampColour(button, false);
    if (xy) {
      const bool shown = second ? xyShown : true;
      if (shown && device > 0 && device == route.DestinationDevice()) SetLampColour(button, true);
    } else if (entry && device > 0) {
      if (device == (second ? entryPreset : entry->DestinationDevice())) SetLampColour(button, true);
    }
    ShowDeviceName(button);
  } else if (tag == ConfigTag("B_SD") && !second) {
    SetLampColour(button, false);
    // Both halves must match: params[1] is the destination and params[0] the source preset for it.
    // The XY route is consulted in MD mode too.
    if (button.params[1] == route.DestinationDevice() && device == XYPresetSource() && device > 0) {
      SetLampColour(button, true);
    }
    ShowDeviceName(button);
  } else if (tag == ConfigTag("BPSC")) {
    if (xy ? XYDestinationSet() : builder->MDRoute().HasAnyDestination()) SetLampColour(button, false);
  } else if (tag == ConfigTag("BPRL")) {
    const bool canTake = xy ? route.CanTake() : builder->MDRoute().CanTake();
    const bool locked = (xy && !second) ? !route.ArePresetsUnlocked() : !builder->MDRoute().ArePresetsUnlocked();
    if (canTake && locked) SetLampColour(button, false);
  } else if (tag == ConfigTag("BVPN") || tag == ConfigTag("BVPP")) {
    if (second) return;
    const bool down = tag == ConfigTag("BVPN");
    bool lit = false;
    if (!xy) {
      lit = builder->MDRoute().MultiDestLimit() > 4;
    } else if (!m_threeLevelMapInUse || m_levelListShown) {
      // With a three-level map, up stays lit even at the top of the level list, because the mapped
      // levels lie before it. Without a map it needs a full step above: with 7 slots, first 0
      // lights only down (3 < 7) and first 6 lights only up (9 is past the end).
      const bool upLit = m_threeLevelMapInUse || m_levelDisplayFirst >= kLevelDisplayStep;
      lit = down ? m_levelDisplayFirst + kLevelDisplayStep < route.GetSlotCount() : upLit;
    } else {
      lit = down;  // the mapped levels are shown: only the way on to the level list
    }
    if (lit) button.lamp = kAmberLit;
  } else if (tag == ConfigTag("BCTG")) {
    SetLampColour(button, false);
    if (second) return;
    ILxLocalDB6Itf* db = LocalDb();
    const std::int32_t destination = xy ? route.DestinationDevice() : (entry ? entry->DestinationDevice() : 0);
    const std::int32_t preset = xy ? XYPresetSource() : entryPreset;
    // A category button carries two categories, params[1] for destinations and params[0] for
    // sources. One match is enough: the current destination in the first or the preset source in
    // the second.
    if (CategoryHolds(db, button.params[1], destination, false) || CategoryHolds(db, button.params[0], preset, true)) {
      SetLampColour(button, true);
    }
  } else if (tag == ConfigTag("BHLD")) {
    // The MD hold can be shown at any time, whereas the XY hold belongs to a destination and stays
    // dark until one is set.
    if (!xy) {
      SetLampColour(button, m_mdHold);
    } else if (XYDestinationSet()) {
      SetLampColour(button, m_xyHold);
    }
  } else if (tag == ConfigTag("BSAV")) {
    // In MD mode the lamp only shows that the button can be used; m_savePreset is reflected in XY
    // mode alone.
    if (!xy) {
      SetLampColour(button, false);
    } else if (XYDestinationSet()) {
      SetLampColour(button, m_savePreset);
    }
  } else if (tag == ConfigTag("BMPM") && !xy && !second) {
    SetLampColour(button, false);
  } else if ((tag == ConfigTag("BLCT") || tag == ConfigTag("BLVR")) && xy && !second) {
    // The contract button lights while the levels are expanded, the expander while contracted.
    if ((tag == ConfigTag("BLVR")) == m_contractLevels) SetLampColour(button, false);
  }
}

void CLx4742::DrawXYFaces(std::int32_t) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    // A negative index marks a place without a configured button; the other drawing loops skip
    // these as well.
    if (!button || button->index < 0) continue;
    DrawCommonLamp(*button, true);
    // Lock buttons on the stacked expansions get their label here in the first XY state; the
    // master's own buttons are left alone.
    if (StackingMaster() && i >= kButtonCount && Tag(*button) == ConfigTag("BPLK") && Base() == kXYSelection) {
      SetLabel(i, 0, "Panel");
      SetLabel(i, 1, "Lock");
    }
  }
}

void CLx4742::DrawMDFaces(std::int32_t) {
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (button && button->index >= 0) DrawCommonLamp(*button, false);
  }
}

// Serves four states through two questions, XY or MD and source or destination. The name being
// typed decides which category buttons are lit, so the lamps change with each character.
void CLx4742::DrawNameEntryFaces(std::int32_t base) {
  const bool xy = base == kXYSourceName || base == kXYDestName;
  const bool source = base == kXYSourceName || base == kMDSourceName;
  const CCategoryNameEntry& name = source ? m_sourceName : m_destName;
  CRouteBuilder* builder = RouteBuilder();
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    if (tag == ConfigTag("BCTG")) {
      // A button stays dark when adding its suffix to the typed name would lead to no existing
      // name, so the operator is guided along names that can still be completed.
      if (button->params[2] >= 0 &&
          !CButtonArray::IsSuffixDeadEnd(LocalDb(), name.Name(), name.Category(), *button)) {
        SetLampColour(*button, false);
      }
    } else if (tag == ConfigTag("BHLD")) {
      if (!xy) {
        SetLampColour(*button, m_mdHold);
      } else if (XYDestinationSet()) {
        SetLampColour(*button, m_xyHold);
      }
    } else if (tag == ConfigTag("BTKE") && source) {
      if (xy ? builder->XYRoute().CountTakeableLevels() > 0 : builder->MDRoute().CountTakeableLevels() > 0) {
        SetLampColour(*button, false);
      } else {
        ClearShortErrorWhenInUse();
      }
    } else if (tag == ConfigTag("BXYD")) {
      if (!xy) {
        ShowNoMD(*button);
      } else if (XYDestinationSet()) {
        ShowXYStatus(*button);
      }
    } else if (tag == ConfigTag("BCLR") || tag == ConfigTag("BCPS") || tag == ConfigTag("BTNB")) {
      SetLampColour(*button, false);
    }
  }
}

void CLx4742::DrawMDPageLamps() {
  CButtonArray& buttons = Buttons();
  // Whole pages only: a limit of 64 with 8 selection buttons gives 8 pages. The test avoids a
  // division by zero, and 0 pages leaves the digits dark.
  const std::int32_t pages =
      m_selectionButtonCount > 0 ? RouteBuilder()->MDRoute().MultiDestLimit() / m_selectionButtonCount : 0;
  const std::int32_t typed = m_typedPageNumber;
  // The page digits that still lead to a page all light in the colour of the last category
  // button of the array, whatever their own.
  const LxPanelButton* lastCategory = nullptr;
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    const LxPanelButton* button = buttons.GetButton(i);
    if (button && button->index >= 0 && Tag(*button) == ConfigTag("BCTG")) lastCategory = button;
  }
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    if (tag == ConfigTag("BCTG") && i < kCategoryButtonsForPages && pages > 0) {
      const std::int32_t digit = button->params[2];
      // With 25 pages and 2 typed, digit 5 is lit (25 >= 25), digit 6 is not, and zero is lit (25
      // >= 20). With nothing typed zero stays dark, since a page number cannot begin with it.
      const bool lit = digit == kDigitZero ? typed != 0 && pages >= 10 * typed
                                           : digit > 0 && pages >= digit + 10 * typed;
      // lastCategory cannot be null here: this button is itself a BCTG button with a valid index,
      // so the first loop, which covers the same range, has found at least one.
      if (lit) button->lamp = ButtonLamp(*lastCategory, false);
    } else if (tag == ConfigTag("BCLR")) {
      // Clear has something to do only once a digit has been typed.
      if (typed != 0) SetLampColour(*button, false);
    } else if (tag == ConfigTag("BTNB")) {
      SetLampColour(*button, false);
    }
  }
}

// Not reached through the switch in DrawFaces, so it clears the lamps itself. It runs over the
// whole array rather than VisitedButtons().
void CLx4742::DrawSalvoConfirmation() {
  CRouteBuilder* builder = RouteBuilder();
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  for (std::int32_t i = 0; i < buttons.Count(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    if (tag == ConfigTag("BSVO")) {
      // The chosen salvo stands out from the others, which stay lit because pressing one of them
      // changes the choice.
      SetLampColour(*button, i == m_salvoButton);
    } else if (tag == ConfigTag("BTKE")) {
      // Dark while the selected salvo cannot be taken, although the cancel by pressing the salvo
      // again remains possible.
      if (builder->CanTakeSalvo()) SetLampColour(*button, false);
    } else if (tag == ConfigTag("BINF")) {
      if (builder->HasPendingActions()) SetLampColour(*button, false);
    } else if (tag == ConfigTag("BPLK") || tag == ConfigTag("BTNB") || tag == ConfigTag("BCLR") ||
               tag == ConfigTag("BDFS") || tag == ConfigTag("BGNT") || tag == ConfigTag("BNGT") ||
               tag == ConfigTag("BMNU")) {
      SetLampColour(*button, false);
    }
  }
}

void CLx4742::DrawAssignFaces(std::int32_t base) {
  CSingleDstRoute& xy = RouteBuilder()->XYRoute();
  CButtonArray& buttons = Buttons();
  const bool destinationSet = XYDestinationSet();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    if (tag == ConfigTag("BSEL")) {
      // Uses the same offset as the XY level list, so the operator finds the levels where they
      // were before the assignment began.
      const std::int32_t slot = m_levelSlotOffset + button->params[0];
      ShowLevelOnButton(*button, slot);
      // The level is shown in any case; the lamp is added only where the slot can be chosen.
      if (xy.IsLevelAvailableAtSlot(slot)) SetLampColour(*button, false);
    } else if (tag == ConfigTag("BXYD")) {
      // The three texts replace the status this button shows in XY mode, turning it into the
      // prompt for the current step.
      BlankLabel(i);
      SetLabel(i, 0, " SELECT ");
      SetLabel(i, 1, base == kAssignSourceLevel ? " SOURCE " : "  DEST  ");
      SetLabel(i, 2, " LEVEL  ");
      button->lamp = kAmberLit;
    } else if (tag == ConfigTag("BPUP") || tag == ConfigTag("BPDN")) {
      // Passes true, so the arrows follow the XY level slots, the list being assigned from, and
      // not the MD list.
      DrawCommonLamp(*button, true);
    } else if (tag == ConfigTag("BCPS")) {
      if (destinationSet) SetLampColour(*button, false);
    } else if (tag == ConfigTag("B_LA")) {
      // Highlighted during the source step and merely lit during the destination step, so the lamp
      // tells the two steps apart.
      if (destinationSet) SetLampColour(*button, base == kAssignSourceLevel);
    } else if (tag == ConfigTag("BINF")) {
      SetLampColour(*button, true);
    }
  }
}

void CLx4742::DrawInfoFaces() {
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0) continue;
    const std::int32_t tag = Tag(*button);
    if (tag == ConfigTag("BINF")) {
      SetLampColour(*button, true);
    } else if (tag == ConfigTag("BVPN")) {
      if (m_infoFirst + kInfoStep < m_display->LineCount()) SetLampColour(*button, false);
    } else if (tag == ConfigTag("BVPP")) {
      if (m_infoFirst >= kInfoStep) SetLampColour(*button, false);
    }
  }
}

// Only lock buttons are lit, because DrawFaces has cleared the lamps and the loop passes over
// everything else.
void CLx4742::DrawLockedFaces() {
  CButtonArray& buttons = Buttons();
  for (std::int32_t i = 0; i < VisitedButtons(); ++i) {
    LxPanelButton* button = buttons.GetButton(i);
    if (!button || button->index < 0 || Tag(*button) != ConfigTag("BPLK")) continue;
    // Without stacking, OnPanelLock has already written the UNLOCK label into the cells, so just
    // the lamp is set here.
    if (!StackingMaster()) {
      SetLampColour(*button, false);
      continue;
    }
    // On a stacking master the label is rewritten at each draw and on each lock button, including
    // those on the expansions, so the panel can be unlocked from any of them.
    BlankLabel(i);
    SetLabel(i, 0, "UNLOCK");
    SetLabel(i, 2, "PANEL");
    // The master's own button gets a fixed lamp value; an expansion's button uses the active form
    // of its configured colour.
    if (i < kButtonCount) {
      button->lamp = kRedActive;
    } else {
      SetLampColour(*button, true);
    }
  }
}

}  // namespace lx::panel
