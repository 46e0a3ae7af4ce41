// The agent's own log ("LocalAgent.log" in the user-local logs folder), echoed to telnet clients
// on port 46822. With UseAgentLog 0 (the default) no file is written; the echo still runs.
#pragma once

#include <memory>

#include "Utilities/Log/LxLogFileWithEcho.h"

namespace lx::agent {

inline constexpr std::uint16_t kAgentLogTelnetPort = 46822;

std::unique_ptr<CLxLogFileWithEcho> OpenAgentLog();

}  // namespace lx::agent
