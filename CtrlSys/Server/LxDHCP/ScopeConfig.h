// One scope's addresses, as read from its registry key (all host order).
#pragma once

#include <cstdint>

namespace lx::dhcp {

struct ScopeConfig {
  int index = 0;
  std::uint32_t interfaceAddress = 0;  // the service's own address there: server identifier and siaddr
  std::uint32_t startingAddress = 0;
  std::uint32_t endingAddress = 0;
  std::uint32_t subnetMask = 0;
  std::uint32_t broadcastAddress = 0;
  std::uint32_t gateway = 0;
};

}  // namespace lx::dhcp
