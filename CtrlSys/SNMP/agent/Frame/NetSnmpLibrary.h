// Settings of the SNMP library that every agent of this host shares: what it stores goes to the
// agent's store folder and nothing else is read (no system-wide configuration, no MIB files);
// its own messages go to standard error. The store is read once, as the library's persistent folder.
#pragma once

#include <string>

namespace lx::snmp {

void PrepareNetSnmpLibrary(const std::string& storeFolder);

// The library's store of the agent named `agent` (the name it starts the library with) in the
// store folder: the file the library reads at its start and writes at every store.
std::string LibraryStoreFile(const std::string& storeFolder, const std::string& agent);

}  // namespace lx::snmp
