#include "Server/LxAgent/AgentLog.h"

#include "Platform/Registry/CtrlSysConfig.h"
#include "Utilities/Core/SystemPath.h"

namespace lx::agent {

namespace {
constexpr std::uint32_t kTelnetHistoryLines = 1000;
}

std::unique_ptr<CLxLogFileWithEcho> OpenAgentLog() {
  auto log = std::make_unique<CLxLogFileWithEcho>(kAgentLogTelnetPort, kTelnetHistoryLines,
                                                  ReadEchoReach(kAgentLogEchoFromNetworkSetting));
  log->SetLogMode(llmLxAllEvents);
  if (ReadCtrlSysConfigDword("UseAgentLog") == 0) {
    log->SetEchoOnly(true);
  } else {
    log->SetFileName(GetSystemPath(kLxPathLogs, IsPredecessorProduct()) + "LocalAgent.log");
    log->Open();
  }
  return log;
}

}  // namespace lx::agent
