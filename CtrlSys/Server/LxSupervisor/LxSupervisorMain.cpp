// LxSupervisor: runs the system's services where systemd does not (README.md).
//   LxSupervisor [--grace-seconds=N] SERVICE...
#include <charconv>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <string_view>

#include "Platform/Service/ServiceControl.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/ProgramUsage.h"
#include "Server/LxSupervisor/Supervisor.h"

namespace {

// The "=" belongs to the prefix, so what follows it is the bare number; "--grace-seconds 5" as two
// arguments is refused as an unknown service.
constexpr std::string_view kGraceOption = "--grace-seconds=";
constexpr std::string_view kUsage = "LxSupervisor [--grace-seconds=N] SERVICE...";
constexpr std::string_view kDescription =
    "Runs the named services of its own folder, restarts those that end, and stops them on SIGINT or SIGTERM.";

int Usage(const std::string& problem) { return lx::RefuseCommandLine("LxSupervisor", problem, kUsage, kDescription); }

}  // namespace

int main(int argc, char** argv) {
  lx::supervisor::SupervisorSettings settings;
  // Set before the loop, which looks each named service up in this folder.
  settings.programFolder = std::filesystem::path(lx::CurrentProgramPath()).parent_path().string();
  settings.runFolder = lx::SupervisorRunFolder();
  // Only finds duplicates; settings.services keeps the command line's order, in which services are
  // started and, reversed, stopped.
  std::set<std::string> named;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (lx::IsHelpRequest(argument)) return lx::AnswerHelp(kUsage, kDescription);
    if (argument.starts_with(kGraceOption)) {
      const std::string_view value = argument.substr(kGraceOption.size());
      unsigned seconds = 0;
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
      // from_chars stops at the first non-digit without an error: "10s" yields 10 with `end` at
      // the "s", so `end` must be checked too. An empty value or "-5" sets `error`.
      if (error != std::errc() || end != value.data() + value.size() || seconds == 0 || seconds > 3600) {
        return Usage("the grace period is a number of seconds from 1 to 3600");
      }
      // Given twice, the last value holds.
      settings.gracePeriod = std::chrono::seconds(seconds);
    } else if (argument == "LxSupervisor" || !lx::IsSystemService(settings.programFolder, argument)) {
      return Usage("no service " + std::string(argument) + " in " + settings.programFolder);
    } else if (!named.insert(std::string(argument)).second) {
      return Usage("service " + std::string(argument) + " named twice");
    } else {
      settings.services.emplace_back(argument);
    }
  }
  if (settings.services.empty()) return Usage("no service named");
  // Blocks until the shutdown is complete; returns 1 if the request socket could not be opened, a
  // service crashed or a stop failed, otherwise 0.
  return lx::supervisor::Supervisor(std::move(settings), std::cout).Run();
}
