// Whether a named system service runs, asked of the service-control layer: systemd's unit state
// where systemd runs, else the pid files of the host agent's own supervisor (README.md).
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace lx {

class IServiceStateQuery {
 public:
  virtual ~IServiceStateQuery() = default;
  // False for a missing service and for any failure on the way.
  virtual bool IsServiceRunning(const std::string& serviceName) = 0;
};

// A service name is a plain file and unit name: letters, digits, '_', '-' and '.', not starting
// with '.', at most 200 characters. Both back ends answer "not running" for any other name, so
// no name reaches outside the run folder or into another unit type.
bool IsValidServiceName(std::string_view serviceName);

enum class ServiceBackEnd { kSystemd, kSupervisor };

// The environment variable that forces a back end: "systemd" or "supervisor"; unset or empty
// leaves the choice to whether systemd runs. The embedded default sets "supervisor", as it runs
// its services under the host agent also on a machine where systemd runs.
inline constexpr const char* kServiceControlVariable = "LX_SERVICE_CONTROL";

// The back end for a setting of that variable (null or "" = none) and whether systemd runs.
// Throws std::invalid_argument for any other setting.
ServiceBackEnd ChooseServiceBackEnd(const char* setting, bool systemdRuns);

// Whether systemd is this host's service manager: the folder it creates at boot exists.
bool SystemdRuns(const std::string& systemdRunFolder = "/run/systemd/system");

// Where the supervisor keeps its pid files and request socket: "<user-local root>/run".
std::string SupervisorRunFolder();

// The query of this host's back end: $LX_SERVICE_CONTROL, else systemd when it runs, else the
// supervisor's pid files under "<user-local root>/run". Throws std::invalid_argument for a bad
// $LX_SERVICE_CONTROL.
std::unique_ptr<IServiceStateQuery> MakeServiceStateQuery();

}  // namespace lx
