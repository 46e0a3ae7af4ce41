// The 4760's display and lamps: the channels' sources at rest, then the pages of a selection
// (channels, categories, sources) with their title in the last row, and the take of the chosen
// source to the chosen channel.
#include "Lx4760.h"

namespace lx::panel {

namespace {

constexpr std::int32_t kSourceType = 1;
constexpr std::int32_t kMoreRow = 9;
constexpr const char* kNoName = "********";

}  // namespace

// The text centred on the cell; a longer one spills evenly into the cells beside it, and what
// falls outside the row is dropped.
void CLx4760::SetCellText(std::int32_t row, std::int32_t cell, const std::string& text) {
  const std::int32_t rowStart = row * kCells * kCellWidth;
  const std::int32_t rowEnd = rowStart + kCells * kCellWidth;
  const std::int32_t cellStart = rowStart + cell * kCellWidth;
  std::fill(m_display.begin() + cellStart, m_display.begin() + cellStart + kCellWidth, ' ');
  const std::int32_t length = static_cast<std::int32_t>(text.size());
  const std::int32_t first = cellStart + (kCellWidth - length) / 2;
  for (std::int32_t i = 0; i < length; ++i) {
    const std::int32_t at = first + i;
    if (at >= rowStart && at < rowEnd) m_display[static_cast<std::size_t>(at)] = text[static_cast<std::size_t>(i)];
  }
}

std::int32_t CLx4760::CategoryIndex(std::int32_t category) const {
  ILxLocalDB6Itf* db = LocalDb();
  std::int32_t index = -1;
  if (!db || FAILED(db->GetIndexForCategory(category, &index))) return -1;
  return index;
}

// The chosen category's sources; 0 when the database cannot say.
std::int32_t CLx4760::SourceCount() const {
  ILxLocalDB6Itf* db = LocalDb();
  const std::int32_t index = CategoryIndex(m_selectedCategory);
  std::int32_t count = 0;
  if (!db || index < 0 || FAILED(db->GetDeviceCountForCategoryAtIndex(index, kSourceType, &count))) return 0;
  return std::max(count, 0);
}

// Each channel's source as the status of its level: the source's name, "FREE" or "Offline";
// "********" when it has none; blank for a channel without a destination.
void CLx4760::ShowChannels() {
  CMultiDstRoute& list = RouteBuilder()->MDRoute();
  for (std::int32_t channel = 0; channel < kChannelCount; ++channel) {
    const Channel& input = m_channels[static_cast<std::size_t>(channel)];
    CMultiDstRouteEntry* entry = input.device > 0 ? list.FindEntryAtSlot(channel) : nullptr;
    CSingleLevelRoute* level = entry ? entry->FindLevelById(input.level) : nullptr;
    if (!level) continue;
    const std::string& status = level->GetStatusText();
    SetCellText(channel, 0, status.empty() ? kNoName : status);
  }
}

void CLx4760::ShowCategories() {
  ILxLocalDB6Itf* db = LocalDb();
  const std::int32_t count = static_cast<std::int32_t>(m_categories.size());
  for (std::int32_t row = 0; row < kListRows && m_categoryOffset + row < count; ++row) {
    const std::int32_t index = CategoryIndex(m_categories[static_cast<std::size_t>(m_categoryOffset + row)].second);
    std::string name;
    if (db && index >= 0 && SUCCEEDED(db->GetCategoryNameByIndex(index, &name))) SetCellText(row, 1, name);
  }
  if (m_categoryOffset + kListRows < count) SetCellText(kMoreRow, 2, "-More-");
}

void CLx4760::ShowSources() {
  ILxLocalDB6Itf* db = LocalDb();
  const std::int32_t index = CategoryIndex(m_selectedCategory);
  const std::int32_t count = SourceCount();
  for (std::int32_t row = 0; row < kListRows && db && index >= 0; ++row) {
    std::int32_t device = 0;
    if (FAILED(db->GetDeviceByIndex(index, m_sourceOffset + row, kSourceType, &device)) || device <= 0) continue;
    const std::string name = RouteBuilder()->GetDeviceName(device, 0);
    if (!name.empty()) SetCellText(row, 1, name);
  }
  if (m_sourceOffset + kListRows < count) SetCellText(kMoreRow, 2, "-More-");
}

// The channel keys at rest, the list keys and key 10 in a selection.
void CLx4760::LightButtonsByMode() {
  CButtonArray& buttons = Buttons();
  buttons.ClearAllLamps();
  switch (m_mode) {
    case Mode::kChannels: buttons.SetLampRange(0, kChannelCount - 1, kLitLamp); break;
    case Mode::kSelectChannel:
      buttons.SetLampRange(0, kChannelCount - 1, kLitLamp);
      buttons.SetLampRange(10, 10, kLitLamp);
      break;
    case Mode::kSelectCategory:
    case Mode::kSelectSource: buttons.SetLampRange(0, kListRows, kLitLamp); break;
  }
}

void CLx4760::SetupChannels() {
  CRouteBuilder& builder = *RouteBuilder();
  builder.SetMultiDestLimit(kChannelCount);
  builder.MDRoute().SetMultiDestLimit(kChannelCount);
  for (std::int32_t channel = 0; channel < kChannelCount; ++channel) {
    const Channel& input = m_channels[static_cast<std::size_t>(channel)];
    if (input.device > 0) builder.AddSystemMDDestination(input.device, channel, false, true);
  }
  builder.UpdateMDTally();
}

// The source on the row is preset on the chosen channel's entry and taken at once.
void CLx4760::TakeSourceOfRow(std::int32_t row) {
  ILxLocalDB6Itf* db = LocalDb();
  const std::int32_t index = CategoryIndex(m_selectedCategory);
  std::int32_t source = 0;
  if (!db || index < 0 || FAILED(db->GetDeviceByIndex(index, m_sourceOffset + row, kSourceType, &source)) || source <= 0) {
    return;
  }
  CRouteBuilder& builder = *RouteBuilder();
  builder.MDRoute().SetPresetDeviceWithTieline(source);
  builder.UpdateMDPresetLPR();
  builder.SetDirty(true);
  builder.RebuildNotifications();
  builder.ExecuteMDTake(m_takeFlags);
}

}  // namespace lx::panel
