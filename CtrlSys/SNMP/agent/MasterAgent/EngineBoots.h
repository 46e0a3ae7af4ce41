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

// This start's count (1 when the file is missing), stored in `file` before it is returned.
// Nothing, with `error` saying why, when the file cannot be read, holds anything but a count,
// the count is at its limit or the new one cannot be stored: the agent must not start then.
std::optional<std::uint32_t> CountEngineBoot(const std::string& file, std::string& error);

}  // namespace lx::snmp
