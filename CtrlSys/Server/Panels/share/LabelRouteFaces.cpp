// The faces of the label panels' route, salvo and locked states.
#include <algorithm>

#include "LabelRoutePanel.h"

namespace lx::panel {

namespace {

// An active lamp marks a selected item and a lit lamp an unselected one: yellow says that a preset
// waits to be taken, red that the entry has an error or is held. These lamps replace the colour
// ButtonLamp would give.
constexpr std::uint8_t kPresetLamp = ActiveLamp(kYellow);
constexpr std::uint8_t kErrorLamp = ActiveLamp(kRed);
constexpr std::uint8_t kLowErrorLamp = LitLamp(kRed);
constexpr std::uint8_t kTakeableLamp = LitLamp(kYellow);
// Stands in for a status or destination name that the entry cannot supply, so that a used entry
// never looks like an empty one.
constexpr const char* kNoName = "********";

// The array reference accepts only a literal of four characters plus its terminator; a tag of
// another length does not compile.
bool Is(const LxPanelButton& button, const char (&tag)[5]) { return button.function == ConfigTag(tag); }

template <class... Tags>
bool IsAny(const LxPanelButton& button, const Tags&... tags) {
  return (Is(button, tags) || ...);
}

void SetLamp(LxPanelButton& button, std::uint8_t lamp) { button.lamp = lamp; }

// The current level of the one selected MD entry, null when there is none.
const CSingleLevelRoute* FirstSelectedLevel(const CMultiDstRoute& list) {
  // The selection is not counted here: with several entries selected this still answers for the
  // first. Callers check CountSelectedEntries() == 1 beforehand.
  const CMultiDstRouteEntry* entry = list.GetFirstSelectedEntry();
  return entry ? entry->FindLevelAtSlot(entry->FirstAvailableSlot()) : nullptr;
}

// What the route faces compare the device buttons with.
struct RouteChoice {
  // 0 stands for no device. The comparisons with device buttons also ask for a value above 0, so a
  // button whose parameter is 0 is not shown as current.
  std::int32_t destination = 0;
  std::int32_t source = 0;
  std::int32_t preset = 0;
};

}  // namespace

std::int32_t CLxLabelRoutePanel::SelectionButtonCount() {
  // Buttons() is the array of the page shown, so the count can change with the page; a page
  // without such buttons gives 0.
  const std::vector<std::int32_t>* selection = Buttons().FindButtonsByFunction(ConfigTag("BSEL"));
  return selection ? static_cast<std::int32_t>(selection->size()) : 0;
}

// The faces of the XY and the MD state, from every lamp dark: a lamp left lit would leave its
// button enabled.
void CLxLabelRoutePanel::ShowRouteFaces(bool md) {
  Buttons().ClearAllLamps();
  CRouteBuilder* builder = RouteBuilder();
  CSingleDstRoute& xy = builder->XYRoute();
  CMultiDstRoute& list = builder->MDRoute();
  // In MD the choice is filled only when exactly one entry is selected. With none or with several
  // it stays {0, 0, 0}, and no source or destination button shows as current.
  RouteChoice choice;
  if (!md) {
    if (const CSingleLevelRoute* level = CurrentXYLevel()) {
      choice = {xy.DestinationDevice(), level->Source().lDevID, level->Preset().lDevID};
    } else {
      // Without a current level the destination is still known, so its button can stay active
      // while no source is marked.
      choice.destination = xy.DestinationDevice();
    }
  } else if (list.CountSelectedEntries() == 1) {
    CMultiDstRouteEntry* entry = list.GetFirstSelectedEntry();
    const CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
    // The preset comes from the entry and not from the level, so it is kept even when no level is
    // found and the source falls back to 0.
    choice = {entry->DestinationDevice(), level ? level->Source().lDevID : 0, entry->GetPresetDevice()};
  }
  const bool hasDestination = md ? list.HasAnyDestination() : xy.DestinationDevice() > 0;
  const std::int32_t takeable = md ? list.CountTakeableLevels() : xy.CountTakeableLevels();
  if (takeable <= 0) DropShortError();
  const bool canTake = md ? list.CanTake() : xy.CanTake();
  const bool presetsUnlocked = md ? list.ArePresetsUnlocked() : xy.ArePresetsUnlocked();
  const bool lprTexts = md ? list.HasInfoMessage() : xy.HasInfoMessage();
  const DeviceNameOf names = DeviceNames();
  for (std::int32_t i = 0; i < Traits().buttonCount; ++i) {
    LxPanelButton* found = Buttons().GetButton(i);
    if (!found || found->index < 0) continue;
    LxPanelButton& button = *found;
    // Both lamps are worked out once for the branches below. A branch that sets neither leaves the
    // button dark, and that is how a function is withheld in the present state.
    const std::uint8_t lit = ButtonLamp(button, false);
    const std::uint8_t active = ButtonLamp(button, true);
    if (IsAny(button, "BCLR", "BCPS", "BDFS", "BMNU", "BPLK", "BSVO", "BTNB", "B_FS")) {
      SetLamp(button, lit);
    } else if (Is(button, "BBCT")) {
      // The first take flag holds one value for two buttons: 2 makes BBCT active, 1 makes BREV
      // active, so the two are never active together. BCHP follows the second flag on its own;
      // flags {2, 1} show BBCT and BCHP active and BREV lit.
      SetLamp(button, m_takeFlags[0] == 2 ? active : lit);
    } else if (Is(button, "BCHP")) {
      SetLamp(button, m_takeFlags[1] ? active : lit);
    } else if (Is(button, "BREV")) {
      SetLamp(button, m_takeFlags[0] == 1 ? active : lit);
    } else if (Is(button, "BANT")) {
      for (int line = 0; line < LabelCell::kLines; ++line) Cells().SetCellLine(i, line, {});
      const std::string& name = Options().defaultAliasName;
      Cells().SetCellLine(i, 0, "SHOWING");
      // The middle line takes a name of at most eight characters. A configured name of nine, or an
      // empty one, is replaced by DEFAULT.
      Cells().SetCellLine(i, 1, m_aliasToggle ? "SYSTEM" : (!name.empty() && name.size() <= 8 ? name : "DEFAULT"));
      Cells().SetCellLine(i, 2, "NAMES");
      SetLamp(button, m_aliasToggle ? active : lit);
    } else if (Is(button, "B_LA")) {
      // Lights only in XY, with something to take, and while the levels are not handled in groups.
      if (!md && takeable > 0 && !RouteBuilder()->GroupedLevelMode()) SetLamp(button, lit);
    } else if (IsAny(button, "BLVR", "BLCT")) {
      if (!md) ShowLevelGroupLamp(button);
    } else if (Is(button, "BCTG")) {
      // A category acts when it names one; one with a page of suffixes needs that page.
      if ((button.params[2] < 1 || HasPage(button.params[2])) && (button.params[0] >= 1 || button.params[1] >= 1)) {
        // Parameter 0 is a category of kind 1, compared with the source, and parameter 1 one of
        // kind 2, compared with the destination; either match is enough. With parameters {0, 3, 5}
        // the button needs page 5 and is active while the destination is in category 3.
        const bool holds = InCategory(button.params[0], 1, choice.source) ||
                           InCategory(button.params[1], 2, choice.destination);
        SetLamp(button, holds ? active : lit);
      }
    } else if (IsAny(button, "BNGT", "BGNT")) {
      std::vector<std::int32_t> visited;
      // The list of visited pages is emptied before the destination search. Otherwise the pages
      // the source search went through would count as done, and a destination button on them would
      // be missed.
      const bool reachable = (choice.source > 0 && IsSelectionReachable(button.params[0], choice.source, true, &visited)) ||
                             (choice.destination > 0 &&
                              IsSelectionReachable(button.params[0], choice.destination, false, &(visited = {})));
      SetLamp(button, reachable ? active : lit);
    } else if (Is(button, "BDST")) {
      SetLamp(button, button.params[0] == choice.destination && choice.destination > 0 ? active : lit);
      ShowDeviceNameOnButton(Cells(), button, names);
    } else if (IsAny(button, "BSRC", "BQSR")) {
      const bool current = button.params[0] == choice.source && choice.source > 0;
      const bool preset = Is(button, "BSRC") && button.params[0] == choice.preset && choice.preset > 0;
      // The preset goes before the current source: if device 12 is both, its BSRC button shows
      // yellow. BQSR never shows a preset, only current or not.
      SetLamp(button, preset ? kPresetLamp : (current ? active : lit));
      ShowDeviceNameOnButton(Cells(), button, names);
    } else if (Is(button, "B_SD")) {
      const CSingleLevelRoute* level = CurrentXYLevel();
      // Parameter 0 is the source and parameter 1 the destination; both must match the XY route.
      // Without a current level the button is lit but never active.
      const bool current = button.params[1] == xy.DestinationDevice() && level &&
                           button.params[0] == level->Source().lDevID;
      SetLamp(button, current ? active : lit);
      ShowDeviceNameOnButton(Cells(), button, names);
    } else if (Is(button, "BHLD")) {
      // MD offers the hold without any destination, XY only once one is chosen; each state has its
      // own hold flag.
      if (md || hasDestination) SetLamp(button, (md ? m_mdHold : m_xyHold) ? active : lit);
    } else if (Is(button, "BSAV")) {
      if (md) {
        SetLamp(button, lit);
      } else if (hasDestination) {
        SetLamp(button, m_presetHold ? active : lit);
      }
    } else if (Is(button, "BPSC")) {
      if (hasDestination) SetLamp(button, lit);
    } else if (Is(button, "BINF")) {
      if (lprTexts || builder->UserMessageCount() != 0) SetLamp(button, lit);
    } else if (Is(button, "BTKE")) {
      if (takeable > 0) SetLamp(button, lit);
    } else if (Is(button, "BPRL")) {
      if (canTake && !presetsUnlocked) SetLamp(button, lit);
    } else if (Is(button, "BMDE")) {
      Cells().SetCellLine(i, 0, "XY-MD");
      Cells().SetCellLine(i, 1, md ? "In MD " : "In XY");
      Cells().SetCellLine(i, 2, "Mode");
      SetLamp(button, md ? LitLamp(kAmber) : LitLamp(kGreen));
    } else if (Is(button, "BMPM")) {
      if (md) SetLamp(button, lit);
    } else if (Is(button, "BVSP")) {
      // Without a paging divider the button stays dark and its label is not written.
      if (Options().pagingDivider) {
        Cells().SetCellLine(i, 0, "Paging");
        Cells().SetCellLine(i, 1, Options().pageDisplay ? "VFD" : "SELECT");
        Cells().SetCellLine(i, 2, Options().pageDisplay ? "DISPLAY" : "BUTTONS");
        SetLamp(button, active);
      }
    } else if (IsAny(button, "B_DL", "B_DP")) {
      const bool lock = Is(button, "B_DL");
      // Leaving with continue keeps the button dark and its three label lines as they were; the
      // same goes for the two exits below.
      if (!(lock ? Options().enableDestLock : Options().enableDestProtect)) continue;
      LxLockProtRel held = lprLxRelease;
      if (md) {
        if (!hasDestination || list.CountSelectedEntries() != 1) continue;
        const CSingleLevelRoute* level = FirstSelectedLevel(list);
        held = level ? level->DestLprState() : lprLxRelease;
      } else {
        // The kind is handed over by address and not read again afterwards. The call only decides
        // whether the button is offered; the state shown is read from the first available slot.
        LxLockProtRel kind = lock ? lprLxLock : lprLxProtect;
        if (!hasDestination || !xy.GetDestLprState(&kind)) continue;
        held = xy.GetDestLprStateAtSlot(xy.FirstAvailableSlot());
      }
      // Each button compares with its own kind only. When the destination of the one selected MD
      // entry is locked, B_DL is active and reads Dest / Un- / Lock, while B_DP is merely lit and
      // reads Dest / Protect with an empty middle line.
      const bool set = held == (lock ? lprLxLock : lprLxProtect);
      Cells().SetCellLine(i, 0, "Dest");
      Cells().SetCellLine(i, 1, set ? "Un-" : "");
      Cells().SetCellLine(i, 2, lock ? "Lock" : "Protect");
      SetLamp(button, set ? active : lit);
    } else if (Is(button, "BSEL")) {
      if (md) {
        ShowMDEntryOnButton(button);
      } else {
        ShowLevelOnButton(button);
      }
    }
  }
  // The loop has no branch for the paging keys; their lamps depend on offsets and slot counts and
  // are set here in one go.
  ShowPagingLamps(md);
}

void CLxLabelRoutePanel::ShowLevelOnButton(LxPanelButton& button) {
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  // The button's parameter is its position in the window that paging moves: offset 8 and parameter
  // 3 give slot 11.
  const std::int32_t slot = m_xyOffset + button.params[0];
  // Emptied first, because the returns below would otherwise leave the text of the slot shown
  // before.
  for (int line = 0; line < LabelCell::kLines; ++line) Cells().SetCellLine(button.index, line, {});
  CSingleLevelRoute* level = route.FindLevelAtSlot(slot);
  // Yellow while the level has a preset source to take; a take that completed leaves none.
  const bool preset = route.GetPresetDeviceAtSlot(slot) != 0;
  // Selected slots get the active form, available ones the lit form, each in yellow when a preset
  // waits. A slot that is neither keeps the lamp it had, which is dark after the caller's
  // ClearAllLamps.
  if (route.IsLevelSelectedAtSlot(slot)) {
    SetLamp(button, preset ? kPresetLamp : ButtonLamp(button, true));
  } else if (route.IsLevelAvailableAtSlot(slot)) {
    SetLamp(button, preset ? kTakeableLamp : ButtonLamp(button, false));
  }
  // The lamp is already decided here; these conditions only keep the label blank.
  if (route.DestinationDevice() <= 0 || route.GetSlotCount() == 0 || !level) return;
  Cells().SetCellLine(button.index, 2, route.GetLevelNameAtSlot(slot));
  // A level with id 0 keeps its name on the third line and shows underscores in place of status
  // and preset.
  if (level->LevelId() == 0) {
    Cells().SetCellLine(button.index, 0, "________");
    Cells().SetCellLine(button.index, 1, "________");
    return;
  }
  Cells().SetCellLine(button.index, 0, route.GetStatusTextAtSlot(slot));
  Cells().SetCellLine(button.index, 1, route.GetPresetNameAtSlot(slot));
}

void CLxLabelRoutePanel::ShowMDEntryOnButton(LxPanelButton& button) {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  const std::int32_t slot = m_mdOffset + button.params[0];
  for (int line = 0; line < LabelCell::kLines; ++line) Cells().SetCellLine(button.index, line, {});
  CMultiDstRouteEntry* entry = list.FindEntryAtSlot(slot);
  // A slot past the entries ends with a blank label and no lamp set.
  if (!entry) return;
  const bool selected = entry->IsSelected();
  const bool canTake = entry->CanTake();
  if (selected) {
    SetLamp(button, canTake ? kPresetLamp : ButtonLamp(button, true));
  } else if (list.IsSlotSelectable(slot)) {
    SetLamp(button, canTake ? kTakeableLamp : ButtonLamp(button, false));
  }
  // The order of the SetLamp calls is the priority, since the last one stays: an error covers the
  // yellow of a takeable entry, and a lock or protect found below covers both.
  if (entry->HasError()) SetLamp(button, selected ? kErrorLamp : kLowErrorLamp);
  const CSingleLevelRoute* level = entry->FindLevelAtSlot(entry->FirstAvailableSlot());
  const LxLockProtRel held = level ? level->DestLprState() : lprLxRelease;
  if (held == lprLxLock || held == lprLxProtect) {
    SetLamp(button, selected ? kErrorLamp : kLowErrorLamp);
    // Only a selected entry gives up its label for the lock state and the owner. An unselected one
    // turns red but goes on to show status, preset and destination. The level cannot be null here,
    // as a missing level counts as released.
    if (selected) {
      Cells().SetCellLine(button.index, 0, held == lprLxProtect ? "PROTECT" : "LOCKED");
      ShowOwnerOnButton(Cells(), button.index, level->GetUserNameText(level->DestLprUser()));
      return;
    }
  }
  if (entry->DestinationDevice() <= 0) return;
  const std::string* status = entry->GetStatusText();
  const std::string* preset = entry->GetPresetNameText();
  const std::string* name = entry->GetDestDeviceNameText();
  // A missing status or destination name shows the placeholder, while a missing preset leaves its
  // line blank, since having no preset is an ordinary state.
  Cells().SetCellLine(button.index, 0, status ? *status : kNoName);
  Cells().SetCellLine(button.index, 1, preset ? *preset : "");
  Cells().SetCellLine(button.index, 2, name ? *name : kNoName);
  // m_entryMarker is a pointer to a member: it picks the field of the cell that receives the
  // mixed-sources mark.
  if (LabelCell* cell = Cells().Cell(button.index)) cell->*m_entryMarker = entry->HasMixedSources() ? 1 : 0;
}

// Whether a device button of `device` lies on page `page` or on a page its navigation buttons
// lead to (the home page and pages already searched are skipped).
bool CLxLabelRoutePanel::IsSelectionReachable(std::int32_t page, std::int32_t device, bool source,
                                   std::vector<std::int32_t>* visited) const {
  // Pages may lead to each other. With page 4 leading to 5 and 5 back to 4, the second visit to 4
  // ends here instead of recursing without end.
  if (page == kHomePage || std::find(visited->begin(), visited->end(), page) != visited->end()) return false;
  const CButtonArray* buttons = PageButtons(page);
  if (!buttons) return false;
  // Entered before the buttons are searched, so that a link back to this page already finds it in
  // the list.
  visited->push_back(page);
  for (std::int32_t i = 0; i < buttons->Count(); ++i) {
    const LxPanelButton* button = buttons->GetButton(i);
    if (!button) continue;
    // Only BSRC or BDST buttons count as a find; a device that a page offers through BQSR or B_SD
    // alone does not make it reachable.
    if (Is(*button, source ? "BSRC" : "BDST") && button->params[0] == device) return true;
    if (IsAny(*button, "BNGT", "BGNT") && IsSelectionReachable(button->params[0], device, source, visited)) {
      return true;
    }
  }
  return false;
}

void CLxLabelRoutePanel::ShowPagingLamps(bool md) {
  const std::vector<std::int32_t>* up = Buttons().FindButtonsByFunction(ConfigTag("BPUP"));
  const std::vector<std::int32_t>* down = Buttons().FindButtonsByFunction(ConfigTag("BPDN"));
  std::uint8_t lamp = 0;
  // One lamp value serves both directions. The down keys come second, so the last of them decides;
  // without down keys it is the last up key.
  for (const auto* keys : {up, down}) {
    if (!keys) continue;
    for (std::int32_t index : *keys) lamp = ButtonLamp(*Buttons().GetButton(index), false);
  }
  const PagingRule rule = Paging();
  const bool byButtons = rule.byButtons;
  const std::int32_t step = rule.step;
  bool upLit = false;
  bool downLit = false;
  // With no usable step both keys stay dark. Step 0 would otherwise pass the test offset >= step
  // and light the up key with nowhere to go.
  if (byButtons && step < 1) {
  } else if (md) {
    const std::int32_t limit = RouteBuilder()->MDRoute().MultiDestLimit();
    if (byButtons) {
      // With a limit of 32 and step 8, offset 0 lights only down (8 < 32); offset 24 lights only
      // up, since 24 + 8 is not below 32.
      downLit = m_mdOffset + step < limit;
      upLit = m_mdOffset >= step;
    } else {
      // When paging does not go by the buttons, the offset plays no part: both keys light or stay
      // dark together.
      upLit = downLit = limit >= 9;
    }
  } else {
    // The rule decides which of the two XY offsets the keys move. With 10 slots and step 8, offset
    // 0 lights down and offset 8 lights up.
    const std::int32_t offset = rule.display ? m_xyDisplayOffset : m_xyOffset;
    const std::int32_t slots = RouteBuilder()->XYRoute().GetSlotCount();
    downLit = offset + step < slots;
    upLit = offset >= step;
  }
  for (const auto& [keys, on] : {std::pair{up, upLit}, std::pair{down, downLit}}) {
    if (!keys) continue;
    // Dark is written explicitly, so the result does not depend on what the lamp was before.
    for (std::int32_t index : *keys) Buttons().GetButton(index)->lamp = on ? lamp : kLampDark;
  }
}

void CLxLabelRoutePanel::ShowLockedFaces() {
  // Everything goes dark, which disables it, and only the BPLK buttons are lit again. The labels
  // are not touched.
  Buttons().ClearAllLamps();
  if (const std::vector<std::int32_t>* locks = Buttons().FindButtonsByFunction(ConfigTag("BPLK"))) {
    for (std::int32_t index : *locks) {
      LxPanelButton* button = Buttons().GetButton(index);
      SetLamp(*button, ButtonLamp(*button, false));
    }
  }
}

// LEVEL EXPANDER lights while the levels are contracted into their groups, LEVELS CONTRACT
// otherwise.
void CLxLabelRoutePanel::ShowLevelGroupLamp(LxPanelButton& button) {
  const bool contracted = m_levelsContracted && RouteBuilder()->GroupedLevelMode();
  // The comparison works because callers pass only BLVR or BLCT: contracted lights BLVR, not
  // contracted lights BLCT. Outside grouped mode the levels count as not contracted, whatever the
  // flag says.
  if (Is(button, "BLVR") == contracted) SetLamp(button, ButtonLamp(button, false));
}

void CLxLabelRoutePanel::ShowDescriptorFaces() {
  Buttons().ClearAllLamps();
  CRouteBuilder* builder = RouteBuilder();
  const bool md = DescriptorServesMD();
  const bool source = DescriptorNamesSource();
  // Stays 0 on a page without a BCTG button.
  std::uint8_t suffixLamp = 0;
  for (std::int32_t i = 0; i < Traits().buttonCount; ++i) {
    LxPanelButton* found = Buttons().GetButton(i);
    if (!found || found->index < 0) continue;
    LxPanelButton& button = *found;
    if (IsAny(button, "BCLR", "BCPS", "BTNB")) {
      SetLamp(button, ButtonLamp(button, false));
    } else if (Is(button, "BHLD")) {
      // The hold lamp follows the route the descriptor serves, under the same condition as in the
      // route faces: a destination is needed in XY only.
      if (md || builder->XYRoute().DestinationDevice() > 0) SetLamp(button, ButtonLamp(button, md ? m_mdHold : m_xyHold));
    } else if (Is(button, "BTKE") && source) {
      const std::int32_t takeable = md ? builder->MDRoute().CountTakeableLevels() : builder->XYRoute().CountTakeableLevels();
      if (takeable > 0) {
        SetLamp(button, ButtonLamp(button, false));
      } else {
        DropShortError();
      }
    } else if (IsAny(button, "BLVR", "BLCT") && source && !md) {
      ShowLevelGroupLamp(button);
    } else if (Is(button, "BCTG")) {
      suffixLamp = ButtonLamp(button, false);  // the colour of the page's last CATEGORY button
    }
  }
  // The suffixes that lead on from the descriptor typed so far.
  Buttons().SetSuffixLamps(LocalDb(), m_descriptor.Name(), m_descriptor.Category(), suffixLamp);
}

// Step one lights the SELECTION buttons of the levels there are, step two those available.
void CLxLabelRoutePanel::ShowLevelAssignFaces() {
  Buttons().ClearAllLamps();
  CSingleDstRoute& route = RouteBuilder()->XYRoute();
  const bool hasDestination = route.DestinationDevice() > 0;
  const bool firstStep = State() == m_states.levelAssignSource;
  for (std::int32_t i = 0; i < Traits().buttonCount; ++i) {
    LxPanelButton* found = Buttons().GetButton(i);
    if (!found || found->index < 0) continue;
    LxPanelButton& button = *found;
    if (Is(button, "BCPS") && hasDestination) {
      SetLamp(button, ButtonLamp(button, false));
    } else if (Is(button, "B_LA") && hasDestination) {
      // Active during the first step, merely lit during the second, so the button tells which step
      // the assignment is in.
      SetLamp(button, ButtonLamp(button, firstStep));
    } else if (Is(button, "BINF")) {
      SetLamp(button, ButtonLamp(button, true));
    } else if (Is(button, "BSEL")) {
      // ShowLevelOnButton writes the label and a first lamp; for an offered slot that lamp is then
      // replaced by the plain lit one. Called after it, it would bring the selection and preset
      // colours back.
      ShowLevelOnButton(button);
      const std::int32_t slot = m_xyOffset + button.params[0];
      const bool offered = firstStep ? route.FindLevelAtSlot(slot) != nullptr : route.IsLevelAvailableAtSlot(slot);
      if (offered) SetLamp(button, ButtonLamp(button, false));
    }
  }
  ShowPagingLamps(false);
}

void CLxLabelRoutePanel::ShowDeviceList() {
  const std::int32_t state = State();
  const bool md = state == m_states.mdSourceList || state == m_states.mdDestinationList;
  const bool source = state == m_states.xySourceList || state == m_states.mdSourceList;
  Cells().ClearCells();
  Buttons().ClearAllLamps();
  CRouteBuilder* builder = RouteBuilder();
  // A layout key or list position for which the panel has no button is passed over.
  auto light = [this](std::int32_t index, std::uint8_t lamp) {
    if (LxPanelButton* button = Buttons().GetButton(index)) button->lamp = lamp;
  };
  Cells().SetCellLine(m_listLayout.backKey, 1, "BACK");
  light(m_listLayout.backKey, LitLamp(m_listLayout.keyColour));
  // A destination list has no TAKE key. In a source list its label is always there, but it lights
  // only when something can be taken.
  if (source) {
    Cells().SetCellLine(m_listLayout.takeKey, 1, "TAKE");
    const std::int32_t takeable = md ? builder->MDRoute().CountTakeableLevels() : builder->XYRoute().CountTakeableLevels();
    if (takeable > 0) {
      light(m_listLayout.takeKey, LitLamp(kRed));
    } else {
      DropShortError();
    }
  }
  // The current item: the destination, or the source, of the route the list serves.
  std::int32_t current = 0;
  // Both stay 0 when several MD entries are selected, since no single device would then be the
  // current one.
  std::int32_t preset = 0;
  if (md) {
    CMultiDstRoute& list = builder->MDRoute();
    if (list.CountSelectedEntries() == 1) {
      CMultiDstRouteEntry* entry = list.GetFirstSelectedEntry();
      const CSingleLevelRoute* level = FirstSelectedLevel(list);
      current = source ? (level ? level->Source().lDevID : 0) : entry->DestinationDevice();
      preset = entry->GetPresetDevice();
    }
  } else if (const CSingleLevelRoute* level = CurrentXYLevel()) {
    current = source ? level->Source().lDevID : builder->XYRoute().DestinationDevice();
    preset = level->Preset().lDevID;
  } else if (!source) {
    // The destination can be marked before the route has a current level, as on the device
    // buttons.
    current = builder->XYRoute().DestinationDevice();
  }
  const std::vector<std::int32_t> devices = ListDevices();
  const std::vector<std::int32_t> slots = ListSlots();
  const DeviceListPage laid = LayOutDeviceList(devices, slots, md ? m_mdListPage : m_xyListPage, current);
  const std::uint8_t colour = Options().useCategoryColour ? ListColour(m_categoryColour) : (source ? kGreen : kAmber);
  for (const auto& [index, device] : laid.shown) {
    Cells().SetCellLine(index, 1, DeviceName(device));
    std::uint8_t lamp = device == current ? ActiveLamp(colour) : LitLamp(colour);
    // Yellow replaces the current device's lamp when it is also the preset; destination lists
    // never show a preset.
    if (source && preset > 0 && device == preset) lamp = kPresetLamp;
    light(index, lamp);
  }
  if (laid.hasMore) {
    Cells().SetCellLine(m_listLayout.forwardKey, 1, "FORWARD");
    light(m_listLayout.forwardKey, LitLamp(m_listLayout.keyColour));
  }
  // The sign says on which side of the shown part the current device lies: negative makes BACK
  // active, positive FORWARD, and 0 leaves both plainly lit. This must follow the lines that light
  // the keys, as it replaces their lamps.
  if (laid.currentElsewhere < 0) light(m_listLayout.backKey, ActiveLamp(m_listLayout.keyColour));
  if (laid.currentElsewhere > 0 && laid.hasMore) light(m_listLayout.forwardKey, ActiveLamp(m_listLayout.keyColour));
}

void CLxLabelRoutePanel::ShowSalvoLamps() {
  CRouteBuilder* builder = RouteBuilder();
  Buttons().ClearAllLamps();
  for (std::int32_t i = 0; i < Traits().buttonCount; ++i) {
    LxPanelButton* button = Buttons().GetButton(i);
    if (!button || button->index < 0) continue;
    if (IsAny(*button, "BPLK", "BCLR", "BDFS", "BNGT", "BGNT", "BTNB", "BMNU")) {
      SetLamp(*button, ButtonLamp(*button, false));
    } else if (Is(*button, "BSVO")) {
      // The active salvo is recognised by its position on the page, so only one button can be
      // active at a time.
      SetLamp(*button, ButtonLamp(*button, i == m_salvoButton));
    } else if (Is(*button, "BTKE")) {
      // Take depends here on the salvo and not on the levels of the XY or MD route; BINF likewise
      // looks at pending actions instead of messages.
      if (builder->CanTakeSalvo()) SetLamp(*button, ButtonLamp(*button, false));
    } else if (Is(*button, "BINF")) {
      if (builder->HasPendingActions()) SetLamp(*button, ButtonLamp(*button, false));
    }
  }
}

}  // namespace lx::panel
