// The native-protocol service's body: its log, its applications from the control database, one
// controller link each, the TCP server, and the shut-down in order once asked to stop.
#pragma once

#include "Platform/Sys/SyncObjects.h"

namespace lx::np {

inline constexpr const char* kServiceName = "LxExternalNP";
// The service's program, as its serving mark names it.
inline constexpr const char* kProgramName = "LxNPExternal";

// Settings (REG_DWORD / REG_SZ under the configuration key): the address and port the server
// listens on, whether ST may set the system clock, whether the log's telnet echo takes
// connections from the network.
inline constexpr const char* kListenAddressSetting = "NativeProtocolListenAddress";
inline constexpr const char* kPortSetting = "NativeProtocolPort";
inline constexpr const char* kSetsClockSetting = "NativeProtocolSetsClock";
inline constexpr const char* kLogEchoFromNetworkSetting = "NativeProtocolLogEchoFromNetwork";

// Runs until `stop` is set (or at once returns when no application is configured); while it
// listens, its serving mark (Platform/Service/ServingMark.h) lists each application whose link
// serves on an active controller. False when
// the server could not listen (its port taken): the service then ends as failed, so that what
// supervises it starts it again.
bool RunNativeProtocolService(Event& stop);

}  // namespace lx::np
