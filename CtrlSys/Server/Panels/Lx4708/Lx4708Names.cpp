// Devices picked by name: a category button starts the name of a source or destination, the
// category buttons then add their suffixes, and every change looks the name up as a descriptor
// of the category in the local database. While the name scrolls, the page buttons step through
// the category's devices instead.
#include "Lx4708.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSourceType = 1;
constexpr std::int32_t kDestType = 2;
constexpr std::size_t kCellWidth = 8;

}  // namespace

// Parameters 1 and 2 name the source and destination categories, 5 and 6 while shifted.
std::int32_t CLx4708::CategoryParam(const LxPanelButton& button, bool source) const {
  // Counted from 0 here: a shifted destination gives 4 + 1 = params[5], which is parameter 6.
  const std::size_t index = (m_categoryShiftActive ? 4 : 0) + (source ? 0 : 1);
  return button.params[index];
}

bool CLx4708::LookUpCategoryName(std::int32_t category) {
  std::string name;
  return LocalDb() && SUCCEEDED(LocalDb()->GetCategoryName(category, &name));
}

int CLx4708::OnCategoryXYSource(LxPanelButton* button) {
  SetState(kXYSource);
  const std::int32_t category = CategoryParam(*button, true);
  if (category <= 0) return kHandled;
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  builder->XYRoute().ClearSelectedPresets();
  // Starts over with both texts empty. categoryOnly stays true until a suffix is pressed, and
  // StartNameScroll() needs it to begin scrolling.
  m_source = NameBuild{category, {}, {}, true};
  SetState(kXYSourceName);
  builder->SetXYPresetDevice(0, m_levelContract);
  m_xyPresetSource = 0;
  return kHandled;
}

int CLx4708::OnCategoryXYDest(LxPanelButton* button) {
  SetState(kXYDest);
  const std::int32_t category = CategoryParam(*button, false);
  if (category <= 0) return kHandled;
  // Both texts are emptied before the lookup. If the database does not know the category, the
  // panel stays in kXYDest and m_dest keeps its earlier category.
  m_dest.name.clear();
  m_dest.cellText.clear();
  m_dest.categoryOnly = true;
  if (LookUpCategoryName(category)) {
    m_dest.category = category;
    SetState(kXYDestName);
  }
  return kHandled;
}

int CLx4708::OnCategoryMDSource(LxPanelButton* button) {
  SetState(kMDSource);
  const std::int32_t category = CategoryParam(*button, true);
  if (category <= 0) return kHandled;
  m_source = NameBuild{category, {}, {}, true};
  SetState(kMDSourceName);
  return kHandled;
}

int CLx4708::OnCategoryMDDest(LxPanelButton* button) {
  SetState(kMDDest);
  const std::int32_t category = CategoryParam(*button, false);
  if (category <= 0) return kHandled;
  m_dest = NameBuild{category, {}, {}, true};
  SetState(kMDDestName);
  return kHandled;
}

// The suffix goes onto the name and onto the shown text, which keeps its last eight characters.
void CLx4708::AppendSuffix(NameBuild* build, std::int32_t suffixId) {
  std::string suffix;
  // With no database, a failed call or an empty suffix, the name stays as it was and no length is
  // recorded; the callers look the name up again all the same.
  if (!LocalDb() || FAILED(LocalDb()->GetSuffixByID(suffixId, &suffix)) || suffix.empty()) return;
  // Works on text that still has room: "CAM1" plus "23456" makes nine characters, so one is cut
  // from the front and "AM123456" remains. Text already eight long is left alone while the name
  // goes on growing.
  if (build->cellText.size() < kCellWidth) {
    build->cellText += suffix;
    if (build->cellText.size() > kCellWidth) build->cellText.erase(0, build->cellText.size() - kCellWidth);
  }
  build->name += suffix;
  m_suffixLengths.push_back(static_cast<std::int32_t>(suffix.size()));
}

int CLx4708::OnSuffixXYSourceName(LxPanelButton* button) {
  SetState(kXYSourceName);
  // A negative parameter means the button has no suffix: the state is set, but name, preset and
  // categoryOnly stay.
  if (button->params[3] < 0) return kHandled;
  AppendSuffix(&m_source, button->params[3]);
  ApplyXYSourceName();
  // From here the user is spelling a name, so StartNameScroll() refuses until a category is picked
  // again.
  m_source.categoryOnly = false;
  return kHandled;
}

int CLx4708::OnSuffixXYDestName(LxPanelButton* button) {
  SetState(kXYDestName);
  if (button->params[3] < 0) return kHandled;
  AppendSuffix(&m_dest, button->params[3]);
  ApplyXYDestName();
  m_dest.categoryOnly = false;
  return kHandled;
}

int CLx4708::OnSuffixMDSourceName(LxPanelButton* button) {
  SetState(kMDSourceName);
  if (button->params[3] < 0) return kHandled;
  AppendSuffix(&m_source, button->params[3]);
  ApplyMDSourceName();
  m_source.categoryOnly = false;
  return kHandled;
}

int CLx4708::OnSuffixMDDestName(LxPanelButton* button) {
  SetState(kMDDestName);
  if (button->params[3] < 0) return kHandled;
  AppendSuffix(&m_dest, button->params[3]);
  ApplyMDDestName();
  m_dest.categoryOnly = false;
  return kHandled;
}

bool CLx4708::RemoveLastSuffix(NameBuild* build) {
  if (m_suffixLengths.empty()) return false;
  const auto length = static_cast<std::size_t>(m_suffixLengths.back());
  m_suffixLengths.pop_back();
  // Suffixes "1" and "23" give "123" with lengths 1 and 2; one clear erases from position 3 - 2 =
  // 1 and leaves "1". The minimum matters because scrolling replaces the name without touching the
  // recorded lengths: a length beyond the name would wrap the unsigned subtraction and make
  // erase() throw.
  build->name.erase(build->name.size() - std::min(length, build->name.size()));
  if (!build->cellText.empty()) build->cellText.pop_back();
  return true;
}

int CLx4708::OnClearXYSourceName(LxPanelButton*) {
  if (!RemoveLastSuffix(&m_source)) return EnterXYSourceMode(nullptr);
  ApplyXYSourceName();
  return kHandled;
}

int CLx4708::OnClearXYDestName(LxPanelButton*) {
  if (!RemoveLastSuffix(&m_dest)) return EnterXYDestMode(nullptr);
  ApplyXYDestName();
  return kHandled;
}

int CLx4708::OnClearMDSourceName(LxPanelButton*) {
  if (!RemoveLastSuffix(&m_source)) return EnterMDSourceMode(nullptr);
  ApplyMDSourceName();
  return kHandled;
}

int CLx4708::OnClearMDDestName(LxPanelButton*) {
  if (!RemoveLastSuffix(&m_dest)) return EnterMDDestMode(nullptr);
  ApplyMDDestName();
  return kHandled;
}

// The device of the name in its category; 0 when the category or the name is unknown.
std::int32_t CLx4708::ResolveName(const NameBuild& build, bool mdSide) {
  ILxLocalDB6Itf* db = LocalDb();
  if (!db) return 0;
  std::int32_t index = -1;
  try {
    if (FAILED(db->GetIndexForCategory(build.category, &index)) || index == -1) return 0;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine(mdSide ? "CLx4708::ResolveName() finding an MD category on LocalDB"
                                                    : "CLx4708::ResolveName() finding an XY category on LocalDB"));
    return 0;
  }
  std::int32_t device = 0;
  // Separate try blocks let the log line tell which call threw; the caller sees 0 either way, as
  // for an unknown name.
  try {
    if (FAILED(db->GetDeviceByDescriptor(index, build.name, &device))) return 0;
  } catch (...) {
    Log(llmLxErrors, lx::CaughtExceptionLine("CLx4708::ResolveName() calling GetDeviceByDescriptor() on LocalDB"));
    return 0;
  }
  return device > 0 ? device : 0;
}

void CLx4708::ApplyXYSourceName() {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  // Runs before the lookup, so the mappings go even when the name turns out to be unknown.
  if (m_clearPresetMapping) builder->ClearPresetMappings();
  const std::int32_t device = ResolveName(m_source, false);
  if (device > 0) {
    builder->SetXYPresetDevice(device, m_levelContract);
    ShowOnPresetMonitor(device);
  } else {
    builder->SetXYPresetDevice(-1, true);
  }
  m_xyPresetSource = device;
}

// A name that matches nothing yet gives the builder -1 and returns to the first level page, but
// m_rememberedXYDestination keeps the last destination that was found, and nothing is saved.
void CLx4708::ApplyXYDestName() {
  const std::int32_t device = ResolveName(m_dest, false);
  if (device > 0) {
    SelectXYDestination(device);
    return;
  }
  m_xyLevelPageOffset = 0;
  CLx470xPanel::RouteBuilder()->SetSingleXYDestinationID(-1, m_xyHold);
}

void CLx4708::SelectXYDestination(std::int32_t device) {
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  builder->SetSingleXYDestinationID(device, m_xyHold);
  // The count belongs to the destination set just above, so the order matters. With 8 slots and an
  // offset of 16 the page would lie past the end, so it goes back to 0.
  if (builder->XYRoute().GetSlotCount() < m_xyLevelPageOffset) m_xyLevelPageOffset = 0;
  m_rememberedXYDestination = device;
  SaveLocalConfig();
}

void CLx4708::ApplyMDSourceName() {
  if (m_clearPresetMapping) CLx470xPanel::RouteBuilder()->MDRoute().ResetPresetLevels();
  const std::int32_t device = ResolveName(m_source, true);
  SetMDPresetSource(device > 0 ? device : -1);
}

void CLx4708::ApplyMDDestName() {
  const std::int32_t device = ResolveName(m_dest, true);
  // While the name matches nothing, the page's destinations stay as they are and nothing is saved.
  if (device <= 0) return;
  CRouteBuilder* builder = CLx470xPanel::RouteBuilder();
  // A negative cell means none is selected. With page offset 16, cell 3 fills slot 19. A device
  // already on the page is not added again, though the save and the tally update still run.
  const std::int32_t cell = Buttons().GetSelectedSelectionButton();
  if (cell >= 0 && !IsDuplicateMDRouteOnSameLx4708Page(device)) {
    builder->AddLocalMDDestination(device, m_mdPageOffset + cell);
  }
  builder->SaveLocalMDDevices();
  builder->UpdateMDTally();
  builder->SetDirty(true);
}

bool CLx4708::FindCategoryPlace(const NameBuild& build, std::int32_t type, CategoryPlace* place) {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t device = 0;
  place->type = type;
  // Each call needs the result of the one before, so the chain stops at the first failure. The
  // place may then be partly filled and must be read only after true.
  return db && SUCCEEDED(db->GetIndexForCategory(build.category, &place->index)) && place->index >= 0 &&
         SUCCEEDED(db->GetDeviceByDescriptor(place->index, build.name, &device)) && device >= 0 &&
         SUCCEEDED(db->GetIndexForDevice(place->index, type, device, &place->position)) && place->position >= 0 &&
         SUCCEEDED(db->GetDeviceCountForCategoryAtIndex(place->index, type, &place->count)) && place->count > 0;
}

// The next or previous device of the category, wrapping at both ends.
void CLx4708::StepNameInCategory(NameBuild* build, std::int32_t type, bool next) {
  CategoryPlace place;
  if (!FindCategoryPlace(*build, type, &place)) return;
  std::int32_t position = place.position + (next ? 1 : -1);
  // With five devices, next from 4 gives 5 and wraps to 0, and previous from 0 gives -1 and wraps
  // to 4.
  if (position < 0 || position > place.count - 1) position = next ? 0 : place.count - 1;
  std::int32_t device = 0;
  std::string descriptor;
  if (FAILED(LocalDb()->GetDeviceByIndex(place.index, position, type, &device)) ||
      FAILED(LocalDb()->GetDescriptorForDevice(place.index, device, &descriptor)) || descriptor.empty()) {
    return;
  }
  // Written last, so a failed lookup leaves the old name whole. The route is not touched here; the
  // caller has to apply the name for the preset to follow.
  build->name = descriptor;
  build->cellText = descriptor.substr(0, kCellWidth);
}

void CLx4708::StepSourceNameInCategory(bool next) { StepNameInCategory(&m_source, kSourceType, next); }

// The first page-down after the category: scrolling starts at the current device of the name,
// or at the category's first device when the name is none of them.
bool CLx4708::StartNameScroll(NameBuild* build) {
  // True is returned for the first page-down only: later ones, and those after a suffix, find the
  // flag cleared.
  if (!build->categoryOnly) return false;
  build->categoryOnly = false;
  m_nameScroll = true;
  // The address decides the type, so build must point at m_source or m_dest itself; a copy of the
  // source would be taken as a destination.
  const std::int32_t type = build == &m_source ? kSourceType : kDestType;
  CategoryPlace place;
  if (FindCategoryPlace(*build, type, &place)) return true;
  std::int32_t index = -1;
  std::int32_t device = 0;
  std::string descriptor;
  ILxLocalDB6Itf* db = LocalDb();
  if (db && SUCCEEDED(db->GetIndexForCategory(build->category, &index)) &&
      SUCCEEDED(db->GetDeviceByIndex(index, 0, type, &device)) &&
      SUCCEEDED(db->GetDescriptorForDevice(index, device, &descriptor)) && !descriptor.empty()) {
    build->name = descriptor;
    build->cellText = descriptor.substr(0, kCellWidth);
    if (build == &m_source) {
      State() == kMDSourceName ? ApplyMDSourceName() : ApplyXYSourceName();
    } else {
      State() == kMDDestName ? ApplyMDDestName() : ApplyXYDestName();
    }
  }
  return true;
}

}  // namespace lx::panel
