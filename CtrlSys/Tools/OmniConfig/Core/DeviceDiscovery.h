// The devices that answer the network discovery (UDP 49999), as the discovery dialog lists
// them: address, device ID and the model name of the ID, optionally only the IDs of a filter,
// sorted by a column.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Utilities/Discovery/DiscoveryEndpoint.h"

namespace lx::omniconfig {

struct DiscoveredDevice {
  std::uint32_t address = 0;  // host order: the first number of the dotted form most significant
  std::uint32_t second = 0;   // the reply's second word, not shown
  std::uint32_t deviceId = 0;
  std::string typeName;
  bool operator==(const DiscoveredDevice&) const = default;
};

// One discovery round: the answers that came.
using DiscoverySearch = std::function<std::vector<lx::discovery::DiscoveryAnswer>()>;

// The search of the tool: one request by directed broadcast on every interface, waiting
// 250 ms for the answers of each. The querier starts on the first search.
class NetworkDiscovery {
 public:
  static constexpr std::chrono::milliseconds kWaitPerInterface{250};
  std::vector<lx::discovery::DiscoveryAnswer> Search();

 private:
  lx::discovery::DiscoveryEndpoint m_endpoint;
};

// The answers as devices, in answer order; with a filter only the listed device IDs.
std::vector<DiscoveredDevice> BuildDeviceList(
    const std::vector<lx::discovery::DiscoveryAnswer>& answers,
    const std::vector<std::uint32_t>& filter);

enum class DeviceColumn { kAddress, kDeviceId, kTypeName };
// Addresses in numeric order (10.0.0.9 before 10.0.0.10 before 10.0.1.2), device IDs as
// unsigned numbers, names by their characters (case counts).
void SortDevices(std::vector<DiscoveredDevice>& devices, DeviceColumn column, bool ascending);

// "10.0.0.9" and "0x10000081".
std::string DottedAddress(std::uint32_t address);
std::string DeviceIdText(std::uint32_t deviceId);

}  // namespace lx::omniconfig
