// The agent program's entry: its command-line switches, its registration (COM classes, the
// application ID and, as a service, the values that make a start without switches a service
// start), and where its start and stop messages go.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Bus/Bus.h"
#include "Utilities/Component/ServiceModule.h"

namespace lx::agent {

inline constexpr const char* kProgramName = "LxAgent";
inline constexpr const char* kServiceName = "LxAgent";

using Switch = lx::ServiceSwitch;

// The first token after '-' or '/' in the arguments, up to its first blank and at most 100
// characters, that names a switch (without regard to case); tokens that name none are passed over.
std::optional<Switch> FindSwitch(const std::vector<std::string>& arguments);

// Arguments that name no switch: the usage for --help, else refused (nothing without any).
std::optional<int> AnswerArgumentsWithoutSwitch(const std::vector<std::string>& arguments);

// The agent's two classes as its local server offers them.
std::vector<lx::bus::LocalServerClass> AgentClasses();

// RegServer: the classes only (an earlier service registration is removed); Service: the classes
// and the service values; UnregServer: both removed. Answers the process's exit code.
int ApplySwitch(Switch which, const std::string& programPath);

// True when the application ID is registered as a service ("LocalService") and the program was
// not started by bus activation: it then runs until stopped. Otherwise it runs as a local server
// that ends when its last object is released.
bool RunsAsService();

// A start by the bus's activation of the agent registered as a service goes to the service control
// (Utilities/Component/ServiceModule.h): the exit code when it went there.
std::optional<int> HandActivatedStartToServiceControl();

// One start or stop message: the event log (syslog) as a service, standard output otherwise.
void LogEvent(bool asService, const std::string& message);

}  // namespace lx::agent
