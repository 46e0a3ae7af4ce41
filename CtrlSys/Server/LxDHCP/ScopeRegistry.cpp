/*
 * Turns registry text into the scopes and leases the service works with, and writes lease changes
 * back. ReadScope checks a scope's values before a server is built on them, and ReadLeases gathers
 * the stored leases for ScopeLeases::Load. RegistryLeaseStore opens its keys anew on each call, so
 * it holds no handle between changes. Names and addresses go out through the formatters whose
 * parsers read them back at the next start.
 */
#include "Server/LxDHCP/ScopeRegistry.h"

#include <array>

#include "Platform/Net/Endpoint.h"
#include "Platform/Registry/RegistryKey.h"

namespace lx::dhcp {

namespace {

constexpr const char* kLeasesKey = "Leases";
// Interface addresses on these networks are never served.
constexpr std::array<const char*, 3> kExcludedNetworks = {"192.168.100", "192.168.101", "192.168.102"};

std::string ScopeKeyPath(int index) { return std::string(kDhcpKey) + "\\Scope" + std::to_string(index); }

struct AddressValue {
  const char* name;
  std::uint32_t ScopeConfig::*field;
};
constexpr AddressValue kAddressValues[] = {
    {"InterfaceIP", &ScopeConfig::interfaceAddress}, {"StartingIP", &ScopeConfig::startingAddress},
    {"EndingIP", &ScopeConfig::endingAddress},       {"SubnetMask", &ScopeConfig::subnetMask},
    {"BCastAddr", &ScopeConfig::broadcastAddress},   {"Gateway", &ScopeConfig::gateway},
};

bool OnExcludedNetwork(const std::string& text) {
  for (const char* network : kExcludedNetworks) {
    if (text.find(network) != std::string::npos) return true;
  }
  return false;
}

ScopeReading NotServed(std::string why) { return {ScopeReading::Outcome::kNotServed, {}, std::move(why)}; }

}  // namespace

ScopeReading ReadScope(int index) {
  const auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, ScopeKeyPath(index), KEY_READ);
  // The default outcome is kNoScope, which ends the walk in DhcpService::Run.
  if (!key) return {};
  ScopeReading reading{ScopeReading::Outcome::kServed, {}, {}};
  reading.scope.index = index;
  for (const AddressValue& value : kAddressValues) {
    const auto text = key.ReadString(value.name);
    if (!text) return NotServed(std::string(value.name) + " is missing or not a string");
    if (value.field == &ScopeConfig::interfaceAddress && OnExcludedNetwork(*text)) {
      return NotServed("InterfaceIP " + *text + " is on an excluded network");
    }
    const auto address = lx::net::ParseIpv4(*text);
    if (!address) return NotServed(std::string(value.name) + " \"" + *text + "\" is not an IPv4 address");
    reading.scope.*value.field = *address;
  }
  // Equal ends pass: they make a range of one address.
  if (reading.scope.startingAddress > reading.scope.endingAddress) return NotServed("StartingIP lies after EndingIP");
  return reading;
}

std::map<HardwareAddress, std::uint32_t> ReadLeases(int index, const Logger& log) {
  std::map<HardwareAddress, std::uint32_t> leases;
  const auto key = RegistryKey::Open(HKEY_LOCAL_MACHINE, ScopeKeyPath(index) + "\\" + kLeasesKey, KEY_READ);
  if (!key) return leases;
  for (const std::string& name : key.ValueNames()) {
    const auto client = ParseHardwareAddress(name);
    const auto text = key.ReadString(name);
    const auto address = text ? lx::net::ParseIpv4(*text) : std::nullopt;
    if (!client || !address) {
      log("Scope " + std::to_string(index) + ": lease value \"" + name +
          "\" left out: not a hardware address with an IPv4 address");
      continue;
    }
    // Two clients may still share an address here; ScopeLeases::Load keeps the first in hardware
    // address order.
    leases[*client] = *address;
  }
  return leases;
}

bool RegistryLeaseStore::Save(const HardwareAddress& client, std::uint32_t address) {
  const auto scope = RegistryKey::Open(HKEY_LOCAL_MACHINE, ScopeKeyPath(m_index), KEY_ALL_ACCESS);
  if (!scope) return false;
  // The first lease of a scope creates the Leases key. The scope's own key is only opened, so a
  // lease can't bring back a deleted scope; the false returned then makes Grant withhold the
  // acknowledgement.
  const auto leases = scope.CreateSubKey(kLeasesKey);
  return leases && leases.WriteString(FormatHardwareAddress(client), lx::net::FormatIpv4(address)) == ERROR_SUCCESS;
}

bool RegistryLeaseStore::Remove(const HardwareAddress& client) {
  const auto leases = RegistryKey::Open(HKEY_LOCAL_MACHINE, ScopeKeyPath(m_index) + "\\" + kLeasesKey, KEY_ALL_ACCESS);
  if (!leases) return true;
  const LONG result = leases.DeleteValue(FormatHardwareAddress(client));
  // A value already gone counts as removed. On false DropLease just logs, having already dropped
  // the lease from memory.
  return result == ERROR_SUCCESS || result == ERROR_FILE_NOT_FOUND;
}

}  // namespace lx::dhcp
