// Settings of the SNMP library that every agent of this host shares: what it stores goes to the
// agent's store folder and nothing else is read (no system-wide configuration, no MIB files);
// its own messages go to standard error. The store is read once, as the library's persistent folder.
#pragma once

#include <string>

namespace lx::snmp {

void PrepareNetSnmpLibrary(const std::string& storeFolder);

}  // namespace lx::snmp
