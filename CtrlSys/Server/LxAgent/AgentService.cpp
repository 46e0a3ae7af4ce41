#include "Server/LxAgent/AgentService.h"

#include <memory>

#include "Platform/Bus/Bus.h"
#include "Server/LxAgent/AgentLog.h"
#include "Server/LxAgent/AgentObjects.h"
#include "Server/LxAgent/ControllerStateService.h"
#include "Server/LxAgent/ProcessTable.h"
#include "Server/LxAgent/ServiceModule.h"

namespace lx::agent {

int RunAgent(bool asService) {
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
  if (FAILED(server.RegisterClassObjects()) || FAILED(server.ResumeClassObjects())) {
    LogEvent(asService, "Could not offer the agent's classes on the bus");
  }
  LogEvent(asService, "Service started");
  {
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
