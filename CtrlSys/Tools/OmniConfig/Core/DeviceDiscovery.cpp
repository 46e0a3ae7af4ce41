/*
 * Runs the discovery query and shapes its answers for a grid. Search starts the querier and
 * gathers raw answers, BuildDeviceList filters them and adds the model names, and SortDevices
 * orders the result in place. The two text functions format the numbers for display, so sorting
 * works on the numbers themselves.
 */
#include "OmniConfig/Core/DeviceDiscovery.h"

#include <algorithm>
#include <cstdio>

#include "OmniConfig/Core/DeviceTypeNames.h"

namespace lx::omniconfig {

std::vector<lx::discovery::DiscoveryAnswer> NetworkDiscovery::Search() {
  m_endpoint.StartQuerier();
  return m_endpoint.QueryAllNetworks(kWaitPerInterface);
}

std::vector<DiscoveredDevice> BuildDeviceList(
    const std::vector<lx::discovery::DiscoveryAnswer>& answers,
    const std::vector<std::uint32_t>& filter) {
  std::vector<DiscoveredDevice> devices;
  for (const lx::discovery::DiscoveryAnswer& a : answers) {
    // An empty filter lets everything through. Repeated answers are not merged.
    if (!filter.empty() && std::ranges::find(filter, a.deviceType) == filter.end()) continue;
    devices.push_back({a.address, a.flag, a.deviceType, DeviceTypeName(a.deviceType)});
  }
  return devices;
}

void SortDevices(std::vector<DiscoveredDevice>& devices, DeviceColumn column, bool ascending) {
  const auto order = [column](const DiscoveredDevice& a, const DiscoveredDevice& b) {
    switch (column) {
      case DeviceColumn::kAddress: return a.address < b.address;
      case DeviceColumn::kDeviceId: return a.deviceId < b.deviceId;
      case DeviceColumn::kTypeName: break;
    }
    return a.typeName < b.typeName;
  };
  // The sort is stable, so devices equal in this column keep the order of an earlier sort.
  if (ascending) {
    std::ranges::stable_sort(devices, order);
  } else {
    // Descending swaps the arguments. Negating the result would call equal devices "less" than
    // each other, which breaks the sort's ordering rule.
    std::ranges::stable_sort(devices, [&order](const auto& a, const auto& b) { return order(b, a); });
  }
}

std::string DottedAddress(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string DeviceIdText(std::uint32_t deviceId) {
  // Two characters of prefix, eight digits and the closing zero make exactly 11.
  char text[11];
  std::snprintf(text, sizeof text, "0x%08X", deviceId);
  return text;
}

}  // namespace lx::omniconfig
