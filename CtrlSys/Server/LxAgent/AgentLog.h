// The agent's own log ("LocalAgent.log" in the user-local logs folder), echoed to telnet clients
// on port 46822. With UseAgentLog 0 (the default) no file is written; the echo still runs. The
// echo listens on loopback unless AgentLogEchoFromNetwork is not 0.
#pragma once

#include <memory>

#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::agent {

inline constexpr std::uint16_t kAgentLogTelnetPort = 46822;
// The REG_DWORD under the configuration key that, when not 0, opens the echo to the network.
inline constexpr const char* kAgentLogEchoFromNetworkSetting = "AgentLogEchoFromNetwork";

std::unique_ptr<CLxLogFileWithEcho> OpenAgentLog();

}  // namespace lx::agent
