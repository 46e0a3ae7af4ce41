// Installing a service: on systemd, its unit file (put by the install in the unit folder beside
// the program folder) linked into systemd's search path and left disabled, as the system's
// installer enables what a site runs; where the supervisor runs the services, the programs of
// its folder are its services and there is nothing to install or remove.
#include <filesystem>

#include "Platform/Service/ServiceStateQuery.h"
#include "Platform/ServiceWrapper/ServiceWrapper.h"
#include "Platform/Sys/ChildProcess.h"

namespace lx {
namespace {

constexpr const char* kSystemctl = "/usr/bin/systemctl";

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class SystemdInstaller final : public IServiceInstaller {
 public:
  Result Install(const std::string& serviceName) override {
    if (!IsValidServiceName(serviceName)) return {Outcome::kFailed, "not a service name"};
    if (Property(serviceName, "LoadState") == "loaded") return {Outcome::kExists, {}};
    const std::filesystem::path program(CurrentProgramPath());
    const std::string unit =
        (program.parent_path() / LX_BIN_TO_LIB / "systemd/system" / (serviceName + ".service")).lexically_normal();
    return Systemctl({"link", unit});
  }

  Result Uninstall(const std::string& serviceName) override {
    if (!IsValidServiceName(serviceName)) return {Outcome::kNotInstalled, {}};
    if (Property(serviceName, "LoadState") != "loaded") return {Outcome::kNotInstalled, {}};
    const std::string active = Property(serviceName, "ActiveState");
    if (active != "inactive" && active != "failed") return {Outcome::kStillRunning, {}};
    return Systemctl({"disable", serviceName + ".service"});
  }

 private:
  static std::string Property(const std::string& serviceName, const char* name) {
    const auto out = RunProgramForOutput(kSystemctl, {kSystemctl, "show", "--value", "-p", name, serviceName + ".service"});
    return out && !out->exit.bySignal && out->exit.code == 0 ? Trimmed(out->output) : std::string();
  }

  static Result Systemctl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), kSystemctl);
    std::string error;
    const auto out = RunProgramForOutput(kSystemctl, arguments, &error);
    if (!out) return {Outcome::kFailed, error};
    if (out->exit.bySignal || out->exit.code != 0) return {Outcome::kFailed, "systemctl ended with " + out->exit.Describe()};
    return {Outcome::kDone, {}};
  }
};

class SupervisorInstaller final : public IServiceInstaller {
 public:
  Result Install(const std::string& serviceName) override {
    if (IsRunnableFile(CurrentProgramPath())) return {Outcome::kDone, {}};
    return {Outcome::kFailed, serviceName + " is not a program the supervisor can run"};
  }
  Result Uninstall(const std::string&) override { return {Outcome::kNotInstalled, {}}; }
};

}  // namespace

std::unique_ptr<IServiceInstaller> MakeServiceInstaller() {
  if (SystemdRuns()) return std::make_unique<SystemdInstaller>();
  return std::make_unique<SupervisorInstaller>();
}

}  // namespace lx
