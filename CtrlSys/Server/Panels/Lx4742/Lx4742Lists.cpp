// Devices picked from a category: its device list laid over the buttons a page at a time, or a
// name spelled with the suffix buttons and looked up as the category's descriptor.
#include "Lx4742.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kPageUpButton = 16;
constexpr std::int32_t kTakeButton = 32;
constexpr std::int32_t kPageDownButton = 33;
constexpr std::uint8_t kPageLamp = 0x16;
constexpr std::uint8_t kMarkedPageLamp = 0x26;
constexpr std::uint8_t kTakeLamp = 0x15;
constexpr std::uint8_t kCurrentSourceLamp = 0x26;
constexpr std::size_t kCategoryNameLength = 8;

}  // namespace

// Gives the button order that both drawing and picking use, so a device's place in the list and
// its button agree. Page Up (16) is left out, Page Down (33) lies beyond the first loop, and on
// the source side 32 is kept for TAKE, which leaves 31 places for sources and 32 for destinations.
// A stacking master adds the expansion buttons after these.
std::vector<std::int32_t> CLx4742::ListButtons(bool source) const {
  std::vector<std::int32_t> buttons;
  const std::int32_t lastOfMaster = source ? 31 : 32;
  for (std::int32_t b = 0; b <= lastOfMaster; ++b) {
    if (b != kPageUpButton) buttons.push_back(b);
  }
  if (StackingMaster()) {
    const std::int32_t end = kButtonCount + kExpansionButtons * static_cast<std::int32_t>(m_subPanels.size());
    for (std::int32_t b = kButtonCount; b < end; ++b) buttons.push_back(b);
  }
  return buttons;
}

std::int32_t CLx4742::ListPageSize(bool source) const { return static_cast<std::int32_t>(ListButtons(source).size()); }

namespace {

// The devices of a category on the side, in its order; empty when the category is unknown.
std::vector<std::int32_t> CategoryDevices(ILxLocalDB6Itf* db, std::int32_t category, bool source) {
  std::vector<std::int32_t> devices;
  std::int32_t index = -1;
  std::int32_t count = 0;
  const std::int32_t type = CCategoryNameEntry::DeviceType(source);
  if (!db || FAILED(db->GetIndexForCategory(category, &index)) || index < 0 ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(index, type, &count))) {
    return devices;
  }
  for (std::int32_t i = 0; i < count; ++i) {
    std::int32_t device = 0;
    // A failed read or an ID of 0 or less is dropped without leaving a gap, so a device's place in
    // the result can be lower than i.
    if (SUCCEEDED(db->GetDeviceByIndex(index, i, type, &device)) && device > 0) devices.push_back(device);
  }
  return devices;
}

}  // namespace

// Turns one press into at most one outcome: leave, take, a device, or just a changed *page.
// Callers test pick.leave and pick.take before pick.device.
CLx4742::ListPick CLx4742::PickFromList(const LxPanelButton& button, bool source, std::int32_t* page,
                                        std::int32_t category) {
  ListPick pick;
  const std::vector<std::int32_t> devices = CategoryDevices(LocalDb(), category, source);
  const std::int32_t size = ListPageSize(source);
  if (button.index == kPageUpButton) {
    // On the first page Page Up closes the list, so the page number does not go below 0 here.
    if (*page == 0) {
      pick.leave = true;
    } else {
      --*page;
    }
    return pick;
  }
  if (button.index == kPageDownButton) {
    // Moves on only if the next page would hold a device. With 31 places and 40 devices, page 0
    // goes to 1 (31 < 40), but page 1 stays (62 is not below 40).
    if (static_cast<std::int64_t>(*page + 1) * size < static_cast<std::int64_t>(devices.size())) ++*page;
    return pick;
  }
  if (source && button.index == kTakeButton) {
    pick.take = true;
    return pick;
  }
  const std::vector<std::int32_t> buttons = ListButtons(source);
  const auto at = std::find(buttons.begin(), buttons.end(), button.index);
  if (at == buttons.end()) return pick;
  // On source page 1 without expansion panels, button 17 is place 16 because button 16 is skipped,
  // so it picks entry 31 + 16 = 47.
  const std::int64_t index = static_cast<std::int64_t>(*page) * size + (at - buttons.begin());
  if (index < static_cast<std::int64_t>(devices.size())) pick.device = devices[static_cast<std::size_t>(index)];
  return pick;
}

// Redraws the whole page from blank. Lamps are written in order of rising importance, as a later
// write to the same button replaces the earlier one.
void CLx4742::ShowDeviceList(bool source, std::int32_t category, std::int32_t page, std::int32_t marked,
                             std::int32_t currentSource, bool canTake) {
  CButtonArray& buttons = Buttons();
  BlankAllLabels();
  buttons.ClearAllLamps();
  auto lamp = [&](std::int32_t index, std::uint8_t value) {
    if (LxPanelButton* button = buttons.GetButton(index)) button->lamp = value;
  };
  SetLabel(kPageUpButton, 0, "Page");
  SetLabel(kPageUpButton, 2, "Up");
  lamp(kPageUpButton, kPageLamp);
  if (source) {
    SetLabel(kTakeButton, 1, "TAKE");
    if (canTake) {
      lamp(kTakeButton, kTakeLamp);
    } else {
      ClearShortErrorWhenInUse();
    }
  }
  const std::vector<std::int32_t> devices = CategoryDevices(LocalDb(), category, source);
  const std::vector<std::int32_t> slots = ListButtons(source);
  const DeviceListPage laid = LayOutDeviceList(devices, slots, page, marked);
  if (laid.hasMore) {
    SetLabel(kPageDownButton, 0, "Page");
    SetLabel(kPageDownButton, 2, "Down");
    lamp(kPageDownButton, kPageLamp);
  }
  const std::uint8_t sideColour = source ? kGreen : kAmber;
  // m_listColour, set by OpenCategory, counts only while category colours are in use; otherwise
  // the side decides, green for sources and amber for destinations.
  const std::uint8_t colour = m_useCategoryColour ? ListColour(m_listColour) : sideColour;
  for (const auto& [index, device] : laid.shown) {
    BlankLabel(index);
    SetLabel(index, 1, DeviceName(device));
    lamp(index, device == marked ? ActiveLamp(colour) : LitLamp(colour));
    // Written after the marked or plain lamp, so the current source's lamp wins even when the same
    // device is marked. A current source of 0 or less matches nothing.
    if (source && device == currentSource && currentSource > 0) lamp(index, kCurrentSourceLamp);
  }
  // A negative currentElsewhere recolours Page Up, a positive one Page Down, replacing the plain
  // page lamp set above. Page Down is touched only when it is shown.
  if (laid.currentElsewhere < 0) lamp(kPageUpButton, kMarkedPageLamp);
  if (laid.currentElsewhere > 0 && laid.hasMore) lamp(kPageDownButton, kMarkedPageLamp);
}

void CLx4742::OpenCategory(CCategoryNameEntry& name, std::int32_t category, std::int32_t suffixPage,
                           std::int32_t listColour, std::int32_t listState, std::int32_t nameState) {
  // Taken before EnterState changes the state, so that leaving the list or the name entry can come
  // back here.
  m_previousState = State();
  name.Choose(category);
  if (suffixPage < 1) {
    m_listColour = listColour;
    EnterState(listState);
    return;
  }
  EnterState(nameState);
  PushPage();
  SelectPageAndSalvos(suffixPage);
  std::string categoryName;
  ILxLocalDB6Itf* db = LocalDb();
  if (!db) {
    categoryName = "BAD DATA";
  } else if (FAILED(db->GetCategoryName(category, &categoryName))) {
    categoryName.clear();
  }
  m_display->SetMessageText(categoryName.substr(0, kCategoryNameLength));
}

// Each accepted press selects again by the name so far, so the selection follows the spelling with
// no confirming key. A suffix of 0 is valid; a negative one is ignored.
void CLx4742::Suffix(LxPanelButton& button, bool source, void (CLx4742::*select)()) {
  if (button.params[2] < 0) return;
  CCategoryNameEntry& name = source ? m_sourceName : m_destName;
  name.AppendSuffix(button.params[2]);
  m_display->MakeLabelField(name.Name());
  (this->*select)();
}

void CLx4742::Backspace(bool source, void (CLx4742::*select)()) {
  CCategoryNameEntry& name = source ? m_sourceName : m_destName;
  if (!name.RemoveLastSuffix()) return;
  m_display->MakeLabelField(name.Name());
  (this->*select)();
}

void CLx4742::OnXYSourceSuffix(LxPanelButton& button) { Suffix(button, true, &CLx4742::SelectXYSourceByName); }
void CLx4742::OnXYDestSuffix(LxPanelButton& button) { Suffix(button, false, &CLx4742::SelectXYDestinationByName); }
void CLx4742::OnMDSourceSuffix(LxPanelButton& button) { Suffix(button, true, &CLx4742::SelectMDSourceByName); }
void CLx4742::OnMDDestSuffix(LxPanelButton& button) { Suffix(button, false, &CLx4742::SelectMDDestinationByName); }

void CLx4742::SelectXYSourceByName() {
  std::int32_t index = -1;
  if (!m_sourceName.CategoryIndex(&index)) return;
  if (m_clearPresetMapping) RouteBuilder()->ClearPresetMappings();
  std::int32_t device = 0;
  // An unfinished or unknown name passes -1 rather than keeping the device matched by an earlier
  // spelling.
  PresetXYSource(m_sourceName.FindDevice(&device) && device > 0 ? device : -1, true);
}

void CLx4742::SelectXYDestinationByName() {
  std::int32_t index = -1;
  if (!m_destName.CategoryIndex(&index)) return;
  std::int32_t device = 0;
  if (m_destName.FindDevice(&device) && device > 0) {
    SetXYDestination(device);
    return;
  }
  // No such name: no destination (a negative ID clears it), and the level page back at its start.
  m_levelSlotOffset = 0;
  RouteBuilder()->SetSingleXYDestinationID(-1, m_xyHold);
}

void CLx4742::SelectMDSourceByName() {
  std::int32_t index = -1;
  if (!m_sourceName.CategoryIndex(&index)) return;
  if (m_clearPresetMapping) RouteBuilder()->MDRoute().ResetPresetLevels();
  std::int32_t device = 0;
  const bool found = m_sourceName.FindDevice(&device) && device > 0;
  MDPreset(found ? device : -1);
  if (found) ShowOnPresetMonitor(device);
}

void CLx4742::SelectMDDestinationByName() {
  std::int32_t index = -1;
  std::int32_t device = 0;
  // Unlike the XY side, a name with no match changes nothing here.
  if (!m_destName.CategoryIndex(&index) || !m_destName.FindDevice(&device) || device <= 0) return;
  // Assign first: MDReleaseRule can set m_selectedMDSlot to -1, and the assignment needs that
  // slot.
  MDAssignDestination(device);
  MDReleaseRule();
  if (m_jumpBackAfterDstSel && State() != kMDDestName + kStackingOffset) {
    ReturnToPreviousState();
    BackToPageOne();
  }
}

}  // namespace lx::panel
