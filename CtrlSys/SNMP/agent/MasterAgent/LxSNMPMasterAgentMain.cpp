// LxSNMPMasterAgent: the SNMP master agent as a system service (README.md). Without an argument
// it runs in the foreground until SIGTERM; -Service, -InstallService and -UninstallService
// register, install and remove it.
#include "Frame/AgentProgram.h"
#include "MasterAgent/MasterAgent.h"

int main(int argc, char** argv) {
  return lx::snmp::RunAgentProgram(lx::snmp::kMasterServiceName, argc, argv, lx::snmp::RunMasterAgent);
}
