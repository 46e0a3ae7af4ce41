// Row limits of the master's own configuration tables: a request that would create rows beyond
// a table's limit is refused as a whole before anything changes. The
// subagents' tables are theirs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace lx::snmp {

inline constexpr std::size_t kSecurityTableRowLimit = 30;  // USM users and the three VACM tables
inline constexpr std::size_t kTableRowLimit = 50;          // every other table of the master

// Puts the check in front of each limited table's row-status column; after the library has
// registered its modules. The names of the tables that are not served (nothing to limit there).
std::vector<std::string> ApplyTableSizePolicy();

}  // namespace lx::snmp
