/*
 * Decides how a service program starts from two facts: whether its application ID carries the
 * LocalService value, and whether the environment marks the start as a bus activation.
 * ApplyServiceSwitch writes or removes that registration, so it has to run before the other calls
 * can see it. RunsAsService and HandActivatedStartToServiceControl read both facts and split the
 * registered case between them: a registered program started directly runs as a service, one
 * started by the bus goes through the service control. What these functions share is the registry
 * and the ServiceProgram passed in, not state in memory.
 */
#include "Utilities/Component/ServiceModule.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "Platform/Com/Guid.h"
#include "Platform/Registry/RegistryKey.h"
#include "Platform/Service/ServiceControl.h"
#include "Platform/Sys/EventLog.h"
#include "Platform/Sys/ProgramUsage.h"

namespace lx {

namespace {

constexpr std::size_t kMaxSwitchLength = 100;
constexpr const char* kLocalServiceValue = "LocalService";
constexpr const char* kServiceParametersValue = "ServiceParameters";

// The cast to unsigned char is needed because tolower is undefined for a negative char other than
// EOF, which a non-ASCII argument byte can be.
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::optional<ServiceSwitch> SwitchNamed(const std::string& token) {
  const std::string name = Lower(token);
  if (name == "unregserver") return ServiceSwitch::kUnregServer;
  if (name == "regserver") return ServiceSwitch::kRegServer;
  if (name == "service") return ServiceSwitch::kService;
  return std::nullopt;
}

std::string AppIdKeyPath(const ServiceProgram& program) { return "AppID\\" + GuidToString(program.appId); }

// Returns the first error of the writes. The service values are deleted even after a failed write,
// and written again only while everything before succeeded.
LONG WriteAppId(const ServiceProgram& program, bool asService) {
  const RegistryKey appId = RegistryKey::Create(HKEY_CLASSES_ROOT, AppIdKeyPath(program));
  LONG err = appId.WriteString("", program.serviceName);
  if (err == ERROR_SUCCESS) {
    err = RegistryKey::Create(HKEY_CLASSES_ROOT, "AppID\\" + program.programName)
              .WriteString("AppID", GuidToString(program.appId));
  }
  // Deleted for both kinds of registration: a LocalService value left from an earlier -Service
  // would make RegisteredAsService still answer true after -RegServer. The results are not used,
  // as a first registration has nothing to delete.
  appId.DeleteValue(kLocalServiceValue);
  appId.DeleteValue(kServiceParametersValue);
  if (err == ERROR_SUCCESS && asService) err = appId.WriteString(kLocalServiceValue, program.serviceName);
  if (err == ERROR_SUCCESS && asService) err = appId.WriteString(kServiceParametersValue, "-Service");
  return err;
}

void RemoveAppId(const ServiceProgram& program) {
  const RegistryKey appIds = RegistryKey::Open(HKEY_CLASSES_ROOT, "AppID", KEY_ALL_ACCESS);
  if (!appIds) return;
  appIds.DeleteTree(GuidToString(program.appId));
  appIds.DeleteTree(program.programName);
}

// The D-Bus daemon sets this variable for the programs it activates; a start by hand or by a
// service manager normally lacks it.
bool StartedByActivation() { return std::getenv("DBUS_STARTER_ADDRESS") != nullptr; }

// Only the presence of the value counts; its text is not compared with the service name.
bool RegisteredAsService(const ServiceProgram& program) {
  const RegistryKey appId = RegistryKey::Open(HKEY_CLASSES_ROOT, AppIdKeyPath(program));
  return appId && appId.ReadString(kLocalServiceValue).has_value();
}

}  // namespace

// "--RegServer" shows why the search goes on inside an argument: the first '-' gives the token
// "-RegServer", which names nothing, the second gives "RegServer", which matches.
std::optional<ServiceSwitch> FindServiceSwitch(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    // Every '-' or '/' starts a token; a token that names nothing is passed over.
    for (std::size_t at = argument.find_first_of("-/"); at != std::string::npos;
         at = argument.find_first_of("-/", at + 1)) {
      std::string token = argument.substr(at + 1, kMaxSwitchLength);
      token = token.substr(0, token.find(' '));
      if (const std::optional<ServiceSwitch> found = SwitchNamed(token)) return found;
    }
  }
  return std::nullopt;
}

std::optional<int> AnswerArgumentsWithoutSwitch(const ServiceProgram& program, const std::vector<std::string>& arguments) {
  if (arguments.empty()) return std::nullopt;
  return AnswerUnknownArgument(program.programName, arguments.front(),
                               program.programName + " [-RegServer | -Service | -UnregServer]",
                               "Without an argument it runs until stopped.");
}

// The classes are registered first, so a failure there leaves the application ID unwritten. On
// removal the exit code depends on the classes alone.
int ApplyServiceSwitch(const ServiceProgram& program, ServiceSwitch which, const std::string& programPath) {
  bus::LocalServer registrar(program.programName, program.classes);
  if (which == ServiceSwitch::kUnregServer) {
    RemoveAppId(program);
    return FAILED(registrar.Unregister()) ? 1 : 0;
  }
  if (FAILED(registrar.Register(programPath))) return 1;
  return WriteAppId(program, which == ServiceSwitch::kService) == ERROR_SUCCESS ? 0 : 1;
}

bool RunsAsService(const ServiceProgram& program) { return !StartedByActivation() && RegisteredAsService(program); }

std::optional<int> HandActivatedStartToServiceControl(const ServiceProgram& program, std::chrono::milliseconds waitLimit) {
  if (!StartedByActivation() || !RegisteredAsService(program)) return std::nullopt;
  std::unique_ptr<IServiceControl> control;
  try {
    control = MakeServiceControl();
  } catch (const std::invalid_argument&) {
    // No service control can be made from the present settings, so the caller serves here itself.
    return std::nullopt;
  }
  const ServiceControlResult started = control->StartService(program.serviceName);
  if (!started.ok) {
    std::printf("Started by the bus, and the service control could not start %s (%s): serving here.\n",
                program.serviceName.c_str(), started.error.c_str());
    std::fflush(stdout);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + waitLimit;
  // The name is checked before the deadline, so even a zero waitLimit gets one look. Anything but
  // a definite true keeps the loop waiting.
  while (bus::IsProgramServing(program.programName) != true) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::printf("Started by the bus: the service %s was started, and its bus name is not served.\n",
                  program.serviceName.c_str());
      std::fflush(stdout);
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::printf("Started by the bus: the service %s serves its name; this start ends.\n", program.serviceName.c_str());
  // Standard output is fully buffered when it goes to a pipe or file; the flush makes the line
  // visible at once.
  std::fflush(stdout);
  return 0;
}

void LogServiceEvent(const ServiceProgram& program, bool asService, const std::string& message) {
  if (asService) {
    EventLog(program.serviceName).Report(EventType::kInformation, message);
  } else {
    std::printf("%s\n", message.c_str());
    std::fflush(stdout);
  }
}

}  // namespace lx
