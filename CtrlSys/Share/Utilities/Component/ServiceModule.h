// The entry of a system program that runs as a service and as a COM local server (the host agent,
// the system master): its command-line switches, its registration (COM classes, the application
// ID and, as a service, the values that make a start without switches a service start), and
// where its start and stop messages go.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Bus/Bus.h"

namespace lx {

struct ServiceProgram {
  std::string programName;  // its bus name and service file: "LxAgent"
  std::string serviceName;  // the service's name and the application ID's name
  GUID appId;               // the application ID of its classes
  std::vector<bus::LocalServerClass> classes;
};

enum class ServiceSwitch { kUnregServer, kRegServer, kService };

// The first token after '-' or '/' in the arguments, up to its first blank and at most 100
// characters, that names a switch (without regard to case); tokens that name none are passed over.
std::optional<ServiceSwitch> FindServiceSwitch(const std::vector<std::string>& arguments);

// The answer to arguments that name no switch (none at all: nothing, the program runs): the usage
// for --help, else their refusal (Platform/Sys/ProgramUsage.h).
std::optional<int> AnswerArgumentsWithoutSwitch(const ServiceProgram& program, const std::vector<std::string>& arguments);

// RegServer: the classes only (an earlier service registration is removed); Service: the classes
// and the service values; UnregServer: both removed. Answers the process's exit code.
int ApplyServiceSwitch(const ServiceProgram& program, ServiceSwitch which, const std::string& programPath);

// True when the application ID is registered as a service ("LocalService") and the program was
// not started by bus activation: it then runs until stopped. Otherwise it runs as a local server.
bool RunsAsService(const ServiceProgram& program);

// A start by the bus's activation of a program registered as a service (a client asked for its
// bus name before the service's own start had taken it) is handed to this host's service control:
// it asks the control to start the service (at once, also during a restart's back-off), waits
// until the program's bus name is served (`waitLimit`) and answers this process's exit code, 0 once
// served and 1 if not. Serving here instead would leave two instances: the activated one holding
// the name, and the service control's own one failing to take it and being started again and
// again. nullopt when this start is no such start, or when no service control could start the
// service: the program then serves here, as a local server.
std::optional<int> HandActivatedStartToServiceControl(const ServiceProgram& program,
                                                     std::chrono::milliseconds waitLimit = std::chrono::seconds(20));

// One start or stop message: the event log (syslog) under the service's name as a service,
// standard output otherwise.
void LogServiceEvent(const ServiceProgram& program, bool asService, const std::string& message);

}  // namespace lx
