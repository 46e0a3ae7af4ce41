/*
 * Walks the list getifaddrs allocates, copies its IPv4 entries into a vector and frees it.
 */
#include "Platform/Net/AdapterAddresses.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace lx {

std::optional<std::vector<AdapterIpv4Address>> GetAdapterIpv4Addresses() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::vector<AdapterIpv4Address> addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // An entry without an address has a null ifa_addr, so that is tested before the family is
    // read.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_LOOPBACK)) continue;
    const auto address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
    const auto netmask = entry->ifa_netmask ? reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr : 0u;
    // The name is copied into a std::string, as freeifaddrs takes the original away.
    addresses.push_back({entry->ifa_name, address, netmask});
  }
  freeifaddrs(list);
  return addresses;
}

}  // namespace lx
