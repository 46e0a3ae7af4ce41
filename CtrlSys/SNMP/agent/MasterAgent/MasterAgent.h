// The master agent's life: SNMP on UDP `ListeningPort` of every interface, the AgentX master
// for the subagents of this host, the access matrix, and every notification sent to the one
// trap destination and written to its log.
#pragma once

#include <atomic>

namespace lx::snmp {

inline constexpr const char* kMasterServiceName = "LxSNMPMasterAgent";

// False when it cannot serve (the reason on standard error and in its log).
bool RunMasterAgent(const std::atomic<bool>& running);

}  // namespace lx::snmp
