// The SNMPv3 engine's boot count, kept by the master in a file of its own. Each start reads it,
// adds one and stores it before the agent answers anything, so that a request captured before a
// restart falls outside the time window after it, whatever the SNMP library keeps of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx::snmp {

// The highest count an engine may reach; it cannot start again after that.
inline constexpr std::uint32_t kMaxEngineBoots = 2147483647;

// This start's count, stored in `file` before it is returned: one more than the stored count.
// Before `file` exists the count goes on from the last `engineBoots` line of `libraryStore` (the
// SNMP library's store, where an agent that kept no file of its own had its count; 1 when it
// holds none), so that managers never see the count go back after an upgrade.
// Nothing, with `error` saying why, when either file cannot be read, a count in it is not one,
// the count is at its limit or the new one cannot be stored: the agent must not start then.
std::optional<std::uint32_t> CountEngineBoot(const std::string& file, const std::string& libraryStore,
                                             std::string& error);

}  // namespace lx::snmp
