#include "Server/LxAgent/AgentService.h"

#include <memory>
#include <stdexcept>

#include "Platform/Bus/Bus.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Server/LxAgent/AgentLog.h"
#include "Server/LxAgent/AgentObjects.h"
#include "Server/LxAgent/AgentProtocol.h"
#include "Server/LxAgent/ConfigArchiveWatcher.h"
#include "Server/LxAgent/ControllerStateService.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Server/LxAgent/ServiceModule.h"
#include "Utilities/Core/SystemPath.h"
#include "Utilities/CtrlState/Ipv4Text.h"
#include "Utilities/Discovery/DiscoveryEndpoint.h"

namespace lx::agent {

std::uint32_t AgentDeviceType() {
  if (IsPredecessorProduct()) return lx::discovery::kPredecessorController;
  return ReadControllerNumber() == 1 ? lx::discovery::kController1 : lx::discovery::kController2;
}

int RunAgent(bool asService) {
  if (const std::optional<int> handed = HandActivatedStartToServiceControl()) return *handed;
  std::unique_ptr<lx::IServiceControl> services;
  try {
    services = lx::MakeServiceControl();
  } catch (const std::invalid_argument& error) {
    LogEvent(asService, std::string("Cannot choose the service control: ") + error.what() + "; not started");
    return 1;
  }
  std::unique_ptr<CLxLogFileWithEcho> log = OpenAgentLog();
  ProcessTable table(ProcessTableSettings::FromRegistry(), MakeMachineProcesses(), log.get());
  table.Start();
  SetServedTable(&table);

  lx::bus::LocalServer server(kProgramName, AgentClasses());
  if (!asService) {
    // A local server ends with its last object.
    SetObjectReleasedHandler([](long live) {
      if (live == 0) lx::bus::PostQuit();
    });
  }
  HRESULT served = server.RegisterClassObjects();
  if (SUCCEEDED(served)) served = server.ResumeClassObjects();
  if (FAILED(served)) {
    // Without its bus name no process can reach this agent, and the one that owns the name holds
    // the agent's ports too: running on would only look like an agent. One started by the bus's
    // activation beside a running agent was not needed; any other start fails.
    LogEvent(asService, "Could not take the agent's name on the bus (another agent runs, or no bus): not started");
    table.Stop();
    server.RevokeClassObjects();
    SetServedTable(nullptr);
    return lx::bus::ExitCodeOfUnservedStart(served);
  }
  {
    AgentProtocol protocol(AgentProtocolSettings::FromRegistry(), table, *services, log.get());
    protocol.Start();
    lx::discovery::DiscoveryEndpoint discovery;
    discovery.StartResponder();
    discovery.SetOwnDeviceType(AgentDeviceType());
    ConfigArchiveWatcher configWatcher(log.get());
    LogEvent(asService, "Service started");
    LogEvent(asService, "LxAgent running on " + lx::FormatDottedIPv4(protocol.AgentAddress()));
    ControllerStateService controllerState(log.get());
    server.RunUntilQuit();
    table.Stop();
  }
  SetObjectReleasedHandler(nullptr);
  server.RevokeClassObjects();  // no call is running from here on
  SetServedTable(nullptr);
  LogEvent(asService, "Service stopped");
  return 0;
}

}  // namespace lx::agent
