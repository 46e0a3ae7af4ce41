// The scopes and leases in the registry: HKLM\SOFTWARE\Quorvex\DHCP\Scope<n> (n from 0, ending
// at the first missing key) with the values InterfaceIP, StartingIP, EndingIP, SubnetMask,
// BCastAddr and Gateway (dotted-decimal strings), and under each scope the key Leases with one
// value per client: named by its hardware address ("0 16 203 1 2 3 "), data its address.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "Server/LxDHCP/ScopeConfig.h"
#include "Server/LxDHCP/ScopeLeases.h"

namespace lx::dhcp {

inline constexpr const char* kDhcpKey = "SOFTWARE\\Quorvex\\DHCP";

struct ScopeReading {
  enum class Outcome { kNoScope, kNotServed, kServed } outcome = Outcome::kNoScope;
  ScopeConfig scope;  // kServed
  std::string why;    // kNotServed: the log line's reason
};

// Scope `index`: kNoScope when its key is missing (the list ends there); kNotServed when
// InterfaceIP is on an excluded network, or a value is missing, not an IPv4 address, or the
// range is empty.
ScopeReading ReadScope(int index);

// The leases under a scope's key; values that are not a hardware address name with an address
// are left out and logged.
std::map<HardwareAddress, std::uint32_t> ReadLeases(int index, const Logger& log);

class RegistryLeaseStore : public LeaseStore {
 public:
  explicit RegistryLeaseStore(int index) : m_index(index) {}
  bool Save(const HardwareAddress& client, std::uint32_t address) override;
  bool Remove(const HardwareAddress& client) override;

 private:
  int m_index;
};

}  // namespace lx::dhcp
