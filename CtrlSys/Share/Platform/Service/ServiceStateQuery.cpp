/*
 * Decides which service manager this process talks to and builds the matching state query or
 * control. Both factories make the same choice anew at each call, so a query and a control agree
 * as long as the environment variable and systemd's folder stay as they are.
 */
#include "Platform/Service/ServiceStateQuery.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "Platform/Paths/InstallPaths.h"
#include "Platform/Service/ServiceControl.h"
#include "Platform/Service/SupervisorServiceControl.h"
#include "Platform/Service/SupervisorServiceState.h"
#include "Platform/Service/SystemdServiceControl.h"
#include "Platform/Service/SystemdServiceState.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx {

bool IsValidServiceName(std::string_view serviceName) {
  if (serviceName.empty() || serviceName.size() > 200 || serviceName.front() == '.') return false;
  for (const char c : serviceName) {
    // Explicit ASCII ranges keep the locale out of it; '/' and '@' are refused, so "a/b" and "a@b"
    // fail.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

ServiceBackEnd ChooseServiceBackEnd(const char* setting, bool systemdRuns) {
  // A string_view must not be built from null. A setting wins over systemdRuns: "supervisor" with
  // true gives kSupervisor, null with true gives kSystemd.
  const std::string_view value = setting ? setting : "";
  if (value == "systemd") return ServiceBackEnd::kSystemd;
  if (value == "supervisor") return ServiceBackEnd::kSupervisor;
  if (!value.empty()) {
    throw std::invalid_argument(std::string(kServiceControlVariable) + " must be \"systemd\" or \"supervisor\", not \"" +
                                std::string(value) + "\"");
  }
  return systemdRuns ? ServiceBackEnd::kSystemd : ServiceBackEnd::kSupervisor;
}

bool SystemdRuns(const std::string& systemdRunFolder) {
  // With the error code a failed look does not throw and counts as no systemd.
  std::error_code ec;
  return std::filesystem::is_directory(systemdRunFolder, ec);
}

namespace {

ServiceBackEnd ThisHostsBackEnd() { return ChooseServiceBackEnd(std::getenv(kServiceControlVariable), SystemdRuns()); }

}  // namespace

std::string SupervisorRunFolder() { return UserLocalRoot() + "/run"; }

std::unique_ptr<IServiceStateQuery> MakeServiceStateQuery() {
  if (ThisHostsBackEnd() == ServiceBackEnd::kSystemd) return std::make_unique<SystemdServiceStateQuery>();
  return std::make_unique<SupervisorServiceStateQuery>(SupervisorRunFolder());
}

std::unique_ptr<IServiceControl> MakeServiceControl() {
  if (ThisHostsBackEnd() == ServiceBackEnd::kSystemd) return std::make_unique<SystemdServiceControl>();
  return std::make_unique<SupervisorServiceControl>(SupervisorRunFolder());
}

bool IsSystemService(const std::string& programFolder, std::string_view serviceName) {
  // The name is checked before it joins the path, so "../x" never reaches the file test. An empty
  // folder would make the path start at the root.
  return !programFolder.empty() && IsValidServiceName(serviceName) &&
         IsRunnableFile(programFolder + "/" + std::string(serviceName));
}

}  // namespace lx
