// The subnets served on each adapter. Several scopes may share one adapter (addresses of several
// networks on one bridge); each hears every broadcast there, so a scope tells a request for an
// address that another scope of its adapter serves (that scope answers it) from one for an
// address nobody there gives out. Used from the network loop alone; it takes no lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace lx::dhcp {

class AdapterScopes {
 public:
  // Scope `scope` is served on `adapter`, from `interfaceAddress` with `subnetMask` (host order).
  void Serve(int scope, const std::string& adapter, std::uint32_t interfaceAddress, std::uint32_t subnetMask);
  void Leave(int scope);
  // Whether a scope other than `scope`, served on the adapter `scope` is served on, has `address`
  // in its subnet.
  bool AnotherScopeServes(int scope, std::uint32_t address) const;

 private:
  struct Served {
    std::string adapter;
    std::uint32_t network;
    std::uint32_t mask;
  };
  std::map<int, Served> m_scopes;
};

}  // namespace lx::dhcp
