// The subnets served on each adapter. Several scopes may share one adapter (addresses of several
// networks on one bridge); each hears every broadcast there, so a scope tells a request for an
// address that another scope of its adapter serves (that scope answers it) from one for an
// address nobody there gives out, and leaves a client that another scope of its adapter leases
// to to that scope. A scope stays in the table from its first serving until it stops, also while
// its address is away from the adapter, so that its clients stay its own. Used from the network
// loop alone; it takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "Server/LxDHCP/DhcpMessage.h"

namespace lx::dhcp {

class AdapterScopes {
 public:
  // Whether the scope holds a lease of the client.
  using LeaseLookup = std::function<bool(const HardwareAddress& client)>;
  // Scope `scope` is served on `adapter`, from `interfaceAddress` with `subnetMask` (host order).
  void Serve(int scope, const std::string& adapter, std::uint32_t interfaceAddress, std::uint32_t subnetMask,
             LeaseLookup leases = {});
  // Scope `scope` has stopped: its clients are the other scopes' to serve.
  void Leave(int scope);
  // Whether a scope other than `scope`, served on the adapter `scope` is served on, has `address`
  // in its subnet.
  bool AnotherScopeServes(int scope, std::uint32_t address) const;
  // Whether a scope other than `scope`, on the same adapter, holds a lease of `client`.
  bool AnotherScopeLeases(int scope, const HardwareAddress& client) const;

 private:
  struct Served {
    std::string adapter;
    std::uint32_t network;
    std::uint32_t mask;
    LeaseLookup leases;
  };
  // The other scopes on the adapter of `scope`, each until `visit` returns true; whether one did.
  bool AnyNeighbour(int scope, const std::function<bool(const Served&)>& visit) const;
  std::map<int, Served> m_scopes;
};

}  // namespace lx::dhcp
