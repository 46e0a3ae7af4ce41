// Leases kept in memory, for the tests and the fuzz targets; every save fails while `failSaves`
// is set.
#pragma once

#include <map>

#include "Server/LxDHCP/ScopeLeases.h"

namespace lx::dhcp::testing {

class MemoryLeaseStore : public LeaseStore {
 public:
  bool Save(const HardwareAddress& client, std::uint32_t address) override {
    if (failSaves) return false;
    saved[client] = address;
    return true;
  }
  bool Remove(const HardwareAddress& client) override {
    saved.erase(client);
    return true;
  }
  std::map<HardwareAddress, std::uint32_t> saved;
  bool failSaves = false;
};

}  // namespace lx::dhcp::testing
