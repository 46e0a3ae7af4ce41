// The S-Bus interface's service body: its log with telnet echo, the crosspoint model whose
// start-up loop brings the controller side up and then one link per configured R80, and the
// shut-down in order once asked to stop.
#pragma once

#include "Platform/Sys/SyncObjects.h"

namespace lx::sbus {

inline constexpr const char* kServiceName = "LxSonyROT16SBus";
// Setting (REG_DWORD under the configuration key): whether the log's telnet echo takes
// connections from the network (else from this host only).
inline constexpr const char* kLogEchoFromNetworkSetting = "SBusLogEchoFromNetwork";

// Runs until `stop` is set.
void RunSBusService(Event& stop);

}  // namespace lx::sbus
