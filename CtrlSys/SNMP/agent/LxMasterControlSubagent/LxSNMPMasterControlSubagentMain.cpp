// LxSNMPMasterControlSubagent: the master-control SNMP subagent as a system service (README.md).
// Without an argument it runs in the foreground until SIGTERM; -Service, -InstallService and
// -UninstallService register, install and remove it.
#include "Frame/AgentProgram.h"
#include "LxMasterControlSubagent/MasterControlSubagent.h"

int main(int argc, char** argv) {
  return lx::snmp::RunAgentProgram(lx::snmp::kMasterControlServiceName, argc, argv, lx::snmp::RunMasterControlSubagent);
}
