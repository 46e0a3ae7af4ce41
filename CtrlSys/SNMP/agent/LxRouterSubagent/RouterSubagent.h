// The router-frame subagent's life: the MIB of the router frames registered with the master
// agent of this host, and the polling of every frame of the router list.
#pragma once

#include <atomic>

namespace lx::snmp::router {

inline constexpr const char* kRouterServiceName = "LxSNMPLxRouterSubagent";
inline constexpr unsigned short kDefaultCardPort = 5194;

bool RunRouterSubagent(const std::atomic<bool>& running);

}  // namespace lx::snmp::router
