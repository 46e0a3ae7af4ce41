/*
 * Maps the wanted shutdown to a systemctl verb and runs the first runnable systemctl from a fixed
 * list, turning a refusal, a failed start or a bad exit into a failed result that carries the
 * reason.
 */
#include "Platform/Service/HostPower.h"

#include <array>
#include <string>

#include "Platform/Sys/ChildProcess.h"

namespace lx {

namespace {

constexpr std::array<const char*, 2> kSystemctlPaths = {"/usr/bin/systemctl", "/bin/systemctl"};

}  // namespace

ServiceControlResult ShutDownHost(HostShutdown how) {
  if (!SystemdRuns()) return ServiceControlResult::Failed("systemd does not run on this host");
  const std::string verb = how == HostShutdown::kRestart ? "reboot" : "poweroff";
  for (const char* systemctl : kSystemctlPaths) {
    // Only a path that cannot be run leads to the next; after that the outcome is final, even a
    // failure.
    if (!IsRunnableFile(systemctl)) continue;
    std::string error;
    const auto result = RunProgramForOutput(systemctl, {"systemctl", verb}, &error);
    if (!result) return ServiceControlResult::Failed("systemctl cannot be run: " + error);
    if (result->exit.bySignal || result->exit.code != 0) {
      return ServiceControlResult::Failed("systemctl " + verb + " ended with " + result->exit.Describe());
    }
    return ServiceControlResult::Done();
  }
  return ServiceControlResult::Failed("no systemctl on this host");
}

}  // namespace lx
