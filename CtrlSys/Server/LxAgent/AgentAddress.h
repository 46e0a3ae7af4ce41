// Which of this host's IPv4 addresses the agent names as its own: the adapter on the subnet of
// the configured primary controller address (Controller1IP), else the host's first adapter.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Net/AdapterAddresses.h"

class CLocalLogFile2;

namespace lx::agent {

struct ControllerAddresses {
  std::optional<std::uint32_t> primary;    // host order; nullopt when absent or unreadable
  std::optional<std::uint32_t> secondary;
  // Controller1IP and Controller2IP.
  static ControllerAddresses FromRegistry();
};

// Host order; 0 when the host has no address at all. Logs the registry's misconfigurations.
std::uint32_t ChooseAgentAddress(const std::vector<lx::AdapterIpv4Address>& adapters,
                                 const ControllerAddresses& controllers, CLocalLogFile2* log);

}  // namespace lx::agent
