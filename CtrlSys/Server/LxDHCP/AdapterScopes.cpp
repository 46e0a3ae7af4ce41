#include "Server/LxDHCP/AdapterScopes.h"

namespace lx::dhcp {

void AdapterScopes::Serve(int scope, const std::string& adapter, std::uint32_t interfaceAddress,
                          std::uint32_t subnetMask) {
  m_scopes[scope] = Served{adapter, interfaceAddress & subnetMask, subnetMask};
}

void AdapterScopes::Leave(int scope) { m_scopes.erase(scope); }

bool AdapterScopes::AnotherScopeServes(int scope, std::uint32_t address) const {
  const auto own = m_scopes.find(scope);
  if (own == m_scopes.end()) return false;
  for (const auto& [index, served] : m_scopes) {
    if (index != scope && served.adapter == own->second.adapter && (address & served.mask) == served.network)
      return true;
  }
  return false;
}

}  // namespace lx::dhcp
