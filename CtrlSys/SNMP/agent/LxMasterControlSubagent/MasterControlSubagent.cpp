/*
 * Assembles the subagent and runs it until `running` ends it. Polling starts after the runtime has
 * started and stops before it shuts down, because each poll's results go to the runtime through
 * the MIB.
 */
#include "LxMasterControlSubagent/MasterControlSubagent.h"

#include "Frame/AgentProgram.h"
#include "Frame/AgentSettings.h"
#include "Frame/Poller.h"
#include "Frame/SubagentRuntime.h"
#include "LxMasterControlSubagent/MasterControlInterface.h"
#include "LxMasterControlSubagent/MasterControlMib.h"

namespace lx::snmp {

namespace {
constexpr std::uint16_t kDefaultProcessorPort = 50001;
}

bool RunMasterControlSubagent(const std::atomic<bool>& running) {
  Poller poller;
  SubagentRuntime runtime({kMasterControlServiceName, kMasterControlSubagentOid, "Quorvex Master Control Subagent"});
  // The sink needs the MIB and the MIB needs the controllers, so the sink captures this pointer by
  // reference and it is filled in below, before polling starts.
  MasterControlMib* mibForSink = nullptr;
  MasterControlInterface controllers(ReadPortSetting("MasterControlPort", kDefaultProcessorPort),
                                     [&mibForSink](std::vector<ControllerRow> rows, PollReports reports) {
                                       mibForSink->Publish(std::move(rows), reports);
                                     });
  MasterControlMib mib(poller, runtime, controllers);
  mibForSink = &mib;
  runtime.AddRegion(mib.Region(), "lxMasterControlGroup");
  const std::string store = StoreFolder();
  if (!runtime.Start(store, AgentXSocket(store))) return CannotServe("The SNMP library could not start");
  poller.Register(&controllers);
  poller.Start();
  runtime.Run(running);
  poller.Stop();
  poller.Unregister(&controllers);
  runtime.Shutdown();
  return true;
}

}  // namespace lx::snmp
