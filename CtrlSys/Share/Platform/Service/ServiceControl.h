// Starting, stopping and restarting a named system service, from systemd over D-Bus where
// systemd runs, else from the project's own supervisor over its request socket (README.md). Each
// call returns once the action has happened, with its true result.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "Platform/Service/ServiceStateQuery.h"

namespace lx {

struct ServiceControlResult {
  bool ok = false;
  std::string error;  // why it failed; empty on success

  static ServiceControlResult Done() { return {true, {}}; }
  static ServiceControlResult Failed(std::string why) { return {false, std::move(why)}; }
};

class IServiceControl : public IServiceStateQuery {
 public:
  // A running service stays running and answers success.
  virtual ServiceControlResult StartService(const std::string& serviceName) = 0;
  // Answers once the service's process has ended; a stopped service answers success.
  virtual ServiceControlResult StopService(const std::string& serviceName) = 0;
  // Stops the service when it runs, then starts it.
  virtual ServiceControlResult RestartService(const std::string& serviceName) = 0;
};

// Whether `serviceName` names one of the system's services: a valid service name whose program
// file lies in `programFolder` and may be run.
bool IsSystemService(const std::string& programFolder, std::string_view serviceName);

// The control of this host's back end, chosen as MakeServiceStateQuery chooses. Throws
// std::invalid_argument for a bad $LX_SERVICE_CONTROL.
std::unique_ptr<IServiceControl> MakeServiceControl();

}  // namespace lx
