// Devices picked by descriptor: a category button starts the entry, category buttons with a
// suffix extend it, and every change looks the descriptor up in the local database. In scroll
// mode the page buttons step through the category's devices instead.
#include "Lx4701.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSourceType = 1;
constexpr std::int32_t kDestinationType = 2;
constexpr std::size_t kCategoryNameLength = 8;

bool IsSourceEntryState(std::int32_t state) {
  return state == CLx4701::kXYSourceEntry || state == CLx4701::kMDSourceEntry;
}

}  // namespace

void CLx4701::ClearEntry(Entry& entry) {
  entry = Entry{};
  m_scrollMode = false;
  m_display->ClearMessageText();
}

void CLx4701::ClearBothEntries() {
  ClearEntry(m_source);
  ClearEntry(m_dest);
}

void CLx4701::ResetTakeOptions() {
  m_takeFlags[0] = m_defaultSourceMaster ? 1 : 0;
  m_takeFlags[1] = 0;
}

void CLx4701::ApplyXYDestinationRule() {
  const PanelSettings& settings = Settings();
  std::int32_t destination = -1;
  if (settings.xyDestination > 0) {
    destination = settings.xyDestination;
  } else if (settings.xyDestination < 0 && settings.lastXYDestination > 0) {
    destination = settings.lastXYDestination;
  }
  RouteBuilder()->SetSingleXYDestinationID(destination, m_hold);
}

std::int32_t CLx4701::LookUpDevice(const Entry& entry, bool sourceSide) {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  std::int32_t device = 0;
  try {
    if (FAILED(db->GetIndexForCategory(entry.category, &index))) return 0;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLx4701::LookUpDevice() calling GetIndexForCategory() on LocalDB"));
    return 0;
  }
  try {
    if (FAILED(db->GetDeviceByDescriptor(index, entry.descriptor, &device))) return 0;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine(sourceSide ? "CLx4701::LookUpDevice() finding a source on LocalDB"
                                                        : "CLx4701::LookUpDevice() finding a destination on LocalDB"));
    return 0;
  }
  return device > 0 ? device : 0;
}

void CLx4701::ResolveXYSource() {
  CRouteBuilder* builder = RouteBuilder();
  if (m_clearPresetMapping) builder->ClearPresetMappings();
  const std::int32_t device = LookUpDevice(m_source, true);
  if (device > 0) {
    builder->SetXYPresetDevice(device, m_presetLevelMode != 0);
    m_lastPresetSource = device;
    ShowOnPresetMonitor(device);
  } else {
    builder->SetXYPresetDevice(-1, m_presetLevelMode != 0);
    m_lastPresetSource = 0;
  }
}

void CLx4701::ResolveXYDest() {
  const std::int32_t device = LookUpDevice(m_dest, false);
  if (device > 0) {
    SelectXYDestination(device);
  } else {
    m_xyOffset = 0;
  }
}

void CLx4701::SelectXYDestination(std::int32_t device) {
  RouteBuilder()->SetSingleXYDestinationID(device, m_hold);
  if (m_xyOffset >= RouteBuilder()->XYRoute().GetSlotCount()) m_xyOffset = 0;
  MutableSettings().lastXYDestination = device;
  SaveLocalConfig();
}

void CLx4701::ResolveMDSource() {
  CRouteBuilder* builder = RouteBuilder();
  if (m_clearPresetMapping) builder->MDRoute().ResetPresetLevels();
  const std::int32_t device = LookUpDevice(m_source, true);
  SetMDPresetDevice(device > 0 ? device : -1);
  if (device > 0) ShowOnPresetMonitor(device);
}

void CLx4701::SetMDPresetDevice(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  builder->MDRoute().SetPresetDevice(device);
  builder->UpdateMDTally();
  builder->UpdateMDPresetLPR();
  builder->SetDirty(true);
  builder->RebuildNotifications();
}

void CLx4701::ResolveMDDest() { AddMDDestinationAtSelection(LookUpDevice(m_dest, false)); }

void CLx4701::AddMDDestinationAtSelection(std::int32_t device) {
  CRouteBuilder* builder = RouteBuilder();
  const std::int32_t selected = Buttons().GetSelectedSelectionButton();
  if (selected >= 0) builder->AddLocalMDDestination(device, selected + m_mdOffset);
  builder->SaveLocalMDDevices();
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

CLx4701::Entry& CLx4701::CurrentEntry() { return IsSourceEntryState(State()) ? m_source : m_dest; }

void CLx4701::ResolveCurrentEntry() {
  switch (State()) {
    case kXYSourceEntry: ResolveXYSource(); break;
    case kXYDestEntry: ResolveXYDest(); break;
    case kMDSourceEntry: ResolveMDSource(); break;
    case kMDDestEntry: ResolveMDDest(); break;
    default: break;
  }
}

void CLx4701::ShowDescriptor(const Entry& entry) { m_display->MakeLabelField(entry.descriptor); }

CLx4701::After CLx4701::StartCategory(LxPanelButton& button) {
  // The side state first, so that a category press always lands on its side.
  const std::int32_t side = State();
  const bool sourceSide = side == kXYSource || side == kMDSource;
  const std::int32_t category = sourceSide ? button.params[0] : button.params[1];
  if (category <= 0) return After::kRedraw;
  if (side == kXYSource) {
    RouteBuilder()->XYRoute().ClearSelectedPresets();
    m_lastPresetSource = 0;
  }
  Entry& entry = sourceSide ? m_source : m_dest;
  entry.category = category;
  entry.descriptor.clear();
  m_suffixLengths.clear();
  SetState(side + 1);
  std::string name;
  HRESULT hr = E_FAIL;
  try {
    hr = LocalDb()->GetCategoryName(category, &name);
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLx4701::StartCategory() calling GetCategoryName() on LocalDB"));
    hr = E_FAIL;
  }
  m_display->SetMessageText(SUCCEEDED(hr) && !name.empty() ? name.substr(0, kCategoryNameLength) : "BAD DATA");
  return After::kRedraw;
}

CLx4701::After CLx4701::AddSuffix(LxPanelButton& button) {
  if (button.params[3] < 0) return After::kRedraw;
  std::string suffix;
  if (FAILED(LocalDb()->GetSuffixByID(button.params[3], &suffix))) return After::kRedraw;
  Entry& entry = CurrentEntry();
  entry.descriptor += suffix;
  m_suffixLengths.push_back(suffix.size());
  ShowDescriptor(entry);
  ResolveCurrentEntry();
  return After::kRedraw;
}

CLx4701::After CLx4701::Backspace(LxPanelButton& button) {
  if (m_suffixLengths.empty()) {
    switch (State()) {
      case kXYSourceEntry: return ToXYSource(button);
      case kXYDestEntry: return ToXYDest(button);
      case kMDSourceEntry: return ToMDList(button);
      default: return ToMDDest(button);
    }
  }
  Entry& entry = CurrentEntry();
  const std::size_t length = std::min(m_suffixLengths.back(), entry.descriptor.size());
  m_suffixLengths.pop_back();
  entry.descriptor.resize(entry.descriptor.size() - length);
  ShowDescriptor(entry);
  ResolveCurrentEntry();
  return After::kRedraw;
}

std::int32_t CLx4701::ScrollStartDevice() {
  CRouteBuilder* builder = RouteBuilder();
  switch (State()) {
    case kXYSourceEntry: return builder->XYRoute().GetPresetDeviceAtSlot(builder->XYRoute().GetFirstSelectedSlot());
    case kXYDestEntry: return m_dest.descriptor.empty() ? 0 : builder->XYRoute().DestinationDevice();
    case kMDSourceEntry: {
      CMultiDstRouteEntry* first = builder->MDRoute().GetFirstSelectedEntry();
      if (m_source.descriptor.empty() || !first) return 0;
      return first->GetSourceDevice(first->FirstAvailableLevel());
    }
    default: {
      CMultiDstRouteEntry* entry = builder->MDRoute().FindEntryAtSlot(SelectedMDSlot());
      return m_dest.descriptor.empty() || !entry ? 0 : entry->DestinationDevice();
    }
  }
}

CLx4701::After CLx4701::ToggleScroll(LxPanelButton&) {
  m_scrollMode = !m_scrollMode;
  if (!m_scrollMode) return After::kRedraw;
  Entry& entry = CurrentEntry();
  const std::int32_t type = IsSourceEntryState(State()) ? kSourceType : kDestinationType;
  std::int32_t device = std::max(ScrollStartDevice(), 0);
  std::int32_t index = -1;
  if (FAILED(LocalDb()->GetIndexForCategory(entry.category, &index))) return After::kRedraw;
  if (device <= 0 && FAILED(LocalDb()->GetDeviceByIndex(index, 0, type, &device))) return After::kRedraw;
  std::string descriptor;
  if (SUCCEEDED(LocalDb()->GetDescriptorForDevice(index, device, &descriptor))) {
    entry.descriptor = descriptor;
    ShowDescriptor(entry);
    ResolveCurrentEntry();
  }
  return After::kRedraw;
}

bool CLx4701::FindScrollPlace(ScrollPlace* place) {
  const Entry& entry = CurrentEntry();
  place->type = IsSourceEntryState(State()) ? kSourceType : kDestinationType;
  ILxLocalDB6Itf* db = LocalDb();
  if (FAILED(db->GetIndexForCategory(entry.category, &place->index)) ||
      FAILED(db->GetDeviceCountForCategoryAtIndex(place->index, place->type, &place->count)) || place->count <= 0)
    return false;
  std::int32_t device = 0;
  if (FAILED(db->GetDeviceByDescriptor(place->index, entry.descriptor, &device)) ||
      FAILED(db->GetIndexForDevice(place->index, place->type, device, &place->position)))
    place->position = -1;
  return true;
}

bool CLx4701::ScrollAtEnd(int step) {
  ScrollPlace place;
  if (!FindScrollPlace(&place) || place.position < 0) return true;
  return step > 0 ? place.position + 1 >= place.count : place.position <= 0;
}

void CLx4701::StepScroll(int step) {
  ScrollPlace place;
  if (!FindScrollPlace(&place)) return;
  const std::int32_t position = ((place.position + step) % place.count + place.count) % place.count;  // wraps
  std::int32_t device = 0;
  std::string descriptor;
  if (FAILED(LocalDb()->GetDeviceByIndex(place.index, position, place.type, &device)) ||
      FAILED(LocalDb()->GetDescriptorForDevice(place.index, device, &descriptor)))
    return;
  Entry& entry = CurrentEntry();
  entry.descriptor = descriptor;
  ShowDescriptor(entry);
  ResolveCurrentEntry();
}

}  // namespace lx::panel
