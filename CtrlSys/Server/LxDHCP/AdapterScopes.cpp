#include "Server/LxDHCP/AdapterScopes.h"

namespace lx::dhcp {

void AdapterScopes::Serve(int scope, const std::string& adapter, std::uint32_t interfaceAddress,
                          std::uint32_t subnetMask, LeaseLookup leases) {
  m_scopes[scope] = Served{adapter, interfaceAddress & subnetMask, subnetMask, std::move(leases)};
}

void AdapterScopes::Leave(int scope) { m_scopes.erase(scope); }

bool AdapterScopes::AnyNeighbour(int scope, const std::function<bool(const Served&)>& visit) const {
  const auto own = m_scopes.find(scope);
  if (own == m_scopes.end()) return false;
  for (const auto& [index, served] : m_scopes) {
    if (index != scope && served.adapter == own->second.adapter && visit(served)) return true;
  }
  return false;
}

bool AdapterScopes::AnotherScopeServes(int scope, std::uint32_t address) const {
  return AnyNeighbour(scope, [&](const Served& served) { return (address & served.mask) == served.network; });
}

bool AdapterScopes::AnotherScopeLeases(int scope, const HardwareAddress& client) const {
  return AnyNeighbour(scope, [&](const Served& served) { return served.leases && served.leases(client); });
}

}  // namespace lx::dhcp
