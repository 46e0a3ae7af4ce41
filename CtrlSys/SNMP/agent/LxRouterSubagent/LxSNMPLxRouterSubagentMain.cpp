// LxSNMPLxRouterSubagent: the router-frame SNMP subagent as a system service (README.md).
// Without an argument it runs in the foreground until SIGTERM; -Service, -InstallService and
// -UninstallService register, install and remove it.
#include "Frame/AgentProgram.h"
#include "LxRouterSubagent/RouterSubagent.h"

int main(int argc, char** argv) {
  return lx::snmp::RunAgentProgram(lx::snmp::router::kRouterServiceName, argc, argv,
                                   lx::snmp::router::RunRouterSubagent);
}
