/*
 * Entries come in through AddDevice, which files each under its key, under its device and, for
 * keys of digits, under its number. BuildSelectionLists then walks either the number map or the
 * descriptor map and numbers the known devices from 0 in that order, so it has to run after the
 * entries are in. The list lookups read only what the last build left, while the descriptor
 * lookups see an entry at once.
 */
#include "LxLocalDBObj/Category.h"

#include <cctype>
#include <limits>

namespace Category {

namespace {
constexpr std::size_t kDescriptorWidth = 32;

// Blanks pass because MakeDescriptorKey pads keys with them. An empty or all-blank key passes as
// well, and ReadNumber turns it into 0.
bool IsNumericKey(const std::string& key) {
  return key.find_first_not_of("0123456789 ") == std::string::npos;
}

// Leading blanks skipped, digits read up to the first other character; saturates instead of
// overflowing on a long run of digits.
std::int32_t ReadNumber(const std::string& key) {
  std::int64_t value = 0;
  std::size_t i = key.find_first_not_of(' ');
  for (; i != std::string::npos && i < key.size() && std::isdigit(static_cast<unsigned char>(key[i])); ++i) {
    value = value * 10 + (key[i] - '0');
    // Tested after every digit, so the 64-bit value stays far from its own limit: "2147483648"
    // gives 2147483647.
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  }
  return static_cast<std::int32_t>(value);
}
}  // namespace

ListKind ListKindOfDeviceType(std::int32_t deviceType) {
  return deviceType == sourceDevice ? ListKind::Source
         : deviceType == destinationDevice ? ListKind::Destination
                                           : ListKind::All;
}

std::string MakeDescriptorKey(const std::string& text) {
  // "12" gets 30 blanks in front. A blank sorts before the digits, so padded "9" comes before
  // padded "10" in the descriptor map, as the numbers do.
  if (text.size() >= kDescriptorWidth) return text;
  return std::string(kDescriptorWidth - text.size(), ' ') + text;
}

std::string RemoveWhiteSpace(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

// The maps are filled independently. After (5, "7") and (6, "7") the key finds device 5, yet
// device 6 still has "7" as its descriptor; device 6 gets no place in the lists, which are built
// from the key side.
void CCategory::AddDevice(std::int32_t deviceId, const std::string& key) {
  if (IsNumericKey(key)) {
    const std::int32_t number = ReadNumber(key);
    m_oNumberMap.try_emplace(number, deviceId);
    m_oNumberByDevice.try_emplace(deviceId, number);
  } else {
    // A single key with another character switches the whole category to descriptor order, and
    // nothing here switches it back.
    m_bNumeric = false;
  }
  m_oDescriptorMap.try_emplace(key, deviceId);
  m_oDescriptorByDevice.try_emplace(deviceId, key);
}

void CCategory::SelectionList::Append(std::int32_t deviceId) {
  // The present size is the next position, which keeps positions running from 0 without gaps.
  const auto position = static_cast<std::int32_t>(devices.size());
  devices.emplace(position, deviceId);
  positions.emplace(deviceId, position);
}

void CCategory::BuildSelectionLists(const std::unordered_map<std::int32_t, Device::CDevice>& devices) {
  // Starting from empty lists lets the build be repeated without doubling the entries.
  m_oAll = {};
  m_oSource = {};
  m_oDestination = {};
  auto add = [&](std::int32_t deviceId) {
    auto it = devices.find(deviceId);
    // An unknown device is left out before it takes a position, so the lists stay dense.
    if (it == devices.end()) return;
    m_oAll.Append(deviceId);
    if (it->second.HasSourceLevels()) m_oSource.Append(deviceId);
    if (it->second.HasDestinationLevels()) m_oDestination.Append(deviceId);
  };
  if (m_bNumeric) {
    for (const auto& [number, deviceId] : m_oNumberMap) add(deviceId);
  } else {
    for (const auto& [key, deviceId] : m_oDescriptorMap) add(deviceId);
  }
}

std::string CCategory::GetDescriptor(std::int32_t deviceId) const {
  auto it = m_oDescriptorByDevice.find(deviceId);
  return it == m_oDescriptorByDevice.end() ? std::string() : it->second;
}

std::int32_t CCategory::FindDeviceByDescriptor(const std::string& key) const {
  auto it = m_oDescriptorMap.find(key);
  return it == m_oDescriptorMap.end() ? -1 : it->second;
}

std::int32_t CCategory::GetSelectionIndex(std::int32_t deviceId) const {
  // A device without a number gives 0 here, not the -1 that a missing list position gives.
  if (m_bNumeric) {
    auto it = m_oNumberByDevice.find(deviceId);
    return it == m_oNumberByDevice.end() ? 0 : it->second;
  }
  return GetListIndex(ListKind::All, deviceId);
}

const CCategory::SelectionList& CCategory::List(ListKind kind) const {
  return kind == ListKind::Source ? m_oSource : kind == ListKind::Destination ? m_oDestination : m_oAll;
}

std::int32_t CCategory::GetListDevice(ListKind kind, std::int32_t position) const {
  const auto& devices = List(kind).devices;
  auto it = devices.find(position);
  return it == devices.end() ? -1 : it->second;
}

std::int32_t CCategory::GetListIndex(ListKind kind, std::int32_t deviceId) const {
  const auto& positions = List(kind).positions;
  auto it = positions.find(deviceId);
  return it == positions.end() ? -1 : it->second;
}

std::int32_t CCategory::GetListCount(ListKind kind) const {
  return static_cast<std::int32_t>(List(kind).devices.size());
}

}  // namespace Category
