/*
 * Describes the agent once, by its names, application ID and classes, and passes that description
 * to the shared service code, which does the work behind the switches, start mode, activation
 * handover and messages. The class list stands apart because the description takes it in as well.
 */
#include "Server/LxAgent/ServiceModule.h"

#include "Interfaces/LXAGENTLib.h"
#include "Server/LxAgent/AgentObjects.h"
#include "Utilities/Component/ServiceModule.h"

namespace lx::agent {

namespace {

const ServiceProgram& AgentProgram() {
  // Built on the first call and shared by all later ones, so each function here works from the
  // same description.
  static const ServiceProgram program{kProgramName, kServiceName, kLxAgentImplClass.appId, AgentClasses()};
  return program;
}

}  // namespace

std::optional<Switch> FindSwitch(const std::vector<std::string>& arguments) {
  return FindServiceSwitch(arguments);
}

std::optional<int> AnswerArgumentsWithoutSwitch(const std::vector<std::string>& arguments) {
  return lx::AnswerArgumentsWithoutSwitch(AgentProgram(), arguments);
}

std::vector<lx::bus::LocalServerClass> AgentClasses() {
  // A class added here also enters the description that ApplySwitch hands on.
  return {{&kLxAgentImplClass, "LxAgentImpl Class", &lx::CreateComInstance<CLxAgentImpl>},
          {&kProcessNotifySourceImplClass, "ProcessNotifySourceImpl Class",
           &lx::CreateComInstance<CProcessNotifySourceImpl>}};
}

int ApplySwitch(Switch which, const std::string& programPath) {
  return ApplyServiceSwitch(AgentProgram(), which, programPath);
}

bool RunsAsService() { return lx::RunsAsService(AgentProgram()); }

std::optional<int> HandActivatedStartToServiceControl() { return lx::HandActivatedStartToServiceControl(AgentProgram()); }

void LogEvent(bool asService, const std::string& message) { LogServiceEvent(AgentProgram(), asService, message); }

}  // namespace lx::agent
