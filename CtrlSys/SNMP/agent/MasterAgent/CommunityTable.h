// The community table the master serves (read-only): one row per usable community of its
// settings, indexed by the community text, in the default context of this engine, with
// transport tag "access". Managers read which communities exist; they are made and changed only
// through the settings.
#pragma once

#include <string>
#include <vector>

namespace lx::snmp {

// After the library started (the engine ID is known). False when the table cannot be registered.
bool RegisterCommunityTable(const std::vector<std::string>& communities);

}  // namespace lx::snmp
