// The master-control subagent's run: the MIB registered with the master agent, the processors
// polled from the polling thread, until `running` drops.
#pragma once

#include <atomic>

namespace lx::snmp {

inline constexpr const char* kMasterControlServiceName = "LxSNMPMasterControlSubagent";
bool RunMasterControlSubagent(const std::atomic<bool>& running);

}  // namespace lx::snmp
