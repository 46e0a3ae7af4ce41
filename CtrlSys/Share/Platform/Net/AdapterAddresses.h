// The IPv4 addresses of this host's network adapters (loopback left out), in the order the
// system lists them: an adapter's addresses follow each other, its first address first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lx {

struct AdapterIpv4Address {
  std::string adapterName;
  std::uint32_t address;  // network byte order
  std::uint32_t netmask;  // network byte order
};

// nullopt when the list cannot be read.
std::optional<std::vector<AdapterIpv4Address>> GetAdapterIpv4Addresses();

}  // namespace lx
