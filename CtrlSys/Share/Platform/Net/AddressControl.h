// Adding and removing IPv4 addresses on this host's adapters (rtnetlink), for the virtual
// addresses a redundant controller carries while it is active. Changing addresses needs
// CAP_NET_ADMIN; without it nothing is asked of the kernel.
#pragma once

#include <cstdint>
#include <string>

namespace lx {

// Whether this process holds CAP_NET_ADMIN in its effective set.
bool HasNetAdminCapability();

enum class AddressChange {
  kDone,
  kNotPermitted,   // no CAP_NET_ADMIN
  kNoSuchAdapter,
  kAlreadyExists,  // adding an address the adapter carries
  kNotFound,       // removing an address the adapter does not carry
  kInvalid,        // an address or mask the kernel refuses
  kFailed,         // any other failure (netlink unreachable, unexpected answer)
};

// Adds `address` with `netmask` (both in network byte order; the mask's prefix length is what
// is given to the kernel) to the adapter named `adapter`.
AddressChange AddIpv4Address(const std::string& adapter, std::uint32_t address, std::uint32_t netmask);
// Removes `address` from the adapter named `adapter`.
AddressChange DeleteIpv4Address(const std::string& adapter, std::uint32_t address, std::uint32_t netmask);

// "done", "not permitted", ...
const char* AddressChangeText(AddressChange result);

}  // namespace lx
