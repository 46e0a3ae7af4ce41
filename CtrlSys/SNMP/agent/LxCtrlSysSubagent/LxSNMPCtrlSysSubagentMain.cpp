// LxSNMPCtrlSysSubagent: the control-system SNMP subagent as a system service (README.md).
// Without an argument it runs in the foreground until SIGTERM; -Service, -InstallService and
// -UninstallService register, install and remove it.
#include "Frame/AgentProgram.h"
#include "LxCtrlSysSubagent/ControlSystemSubagent.h"

int main(int argc, char** argv) {
  return lx::snmp::RunAgentProgram(lx::snmp::ctrlsys::kCtrlSysServiceName, argc, argv,
                                   lx::snmp::ctrlsys::RunControlSystemSubagent);
}
