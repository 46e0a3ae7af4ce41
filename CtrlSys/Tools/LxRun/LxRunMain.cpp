// LxRun [SITE-FOLDER | --installed]: a whole controller in the foreground on the demo site or on
// the installed host's own configuration (README.md).
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <unistd.h>

#include "ControllerSite.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Sys/Processes.h"
#include "Platform/Sys/ProgramUsage.h"
#include "StartupWatch.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the programs left after the bus stopped have to end before they are ended. A server
// ends by itself once its clients let go of it, and waits for them a while (the log file server 5 s,
// its queued lines written meanwhile): ended at that very moment, it would lose those lines, and a
// sanitizer build's check at its exit would be cut short.
constexpr std::uint32_t kLeftProgramGraceMs = 15000;

constexpr auto kStartupLimit = 90s;
// How long "Ready." waits, once everything else is, for the servers of peers (the panel server,
// the interfaces) to serve each application this host's catalog gives them: each learns of the
// active role on its own, and an interface that connects out reaches its peer after a while.
constexpr auto kServingLimit = 20s;
constexpr auto kLookPeriod = 250ms;
constexpr auto kWaitingLinePeriod = 5s;

const Clock::time_point g_start = Clock::now();

void Print(const std::string& line) {
  const double seconds = std::chrono::duration<double>(Clock::now() - g_start).count();
  std::printf("[%6.1f s] %s\n", seconds, line.c_str());
  std::fflush(stdout);
}

int Fail(const std::string& why) {
  Print("Cannot run: " + why);
  return 1;
}

std::string OwnBinFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
}

// Whether the watch sees the controller ready: everything up, and every server of peers serving
// or given its time since the rest was (`upSince` keeps when that was; the clock's end while not).
bool Ready(lx::run::StartupWatch& watch, Clock::time_point& upSince) {
  if (!watch.Look()) {
    upSince = Clock::time_point::max();
    return false;
  }
  const Clock::time_point now = Clock::now();
  if (upSince == Clock::time_point::max()) upSince = now;
  return watch.EveryServerServes() || now - upSince >= kServingLimit;
}

// Looks until ready, a stop request or the supervisor's end. False when stopped or ended.
bool WaitUntilReady(lx::run::StartupWatch& watch, lx::ChildProcess& supervisor, bool* stopRequested) {
  // Nothing the run waits for can mend it: the master reads the host's applications once.
  if (const std::optional<std::string> problem = watch.HostProblem()) {
    Fail(*problem);
    return false;
  }
  auto nextWaitingLine = Clock::now() + kWaitingLinePeriod;
  Clock::time_point upSince = Clock::time_point::max();
  while (Clock::now() - g_start < kStartupLimit) {
    if (Ready(watch, upSince)) return true;
    if (lx::TerminationSignals::Wait(kLookPeriod) != 0) {
      *stopRequested = true;
      return false;
    }
    if (supervisor.WaitFor(0ms)) return false;
    if (Clock::now() >= nextWaitingLine) {
      Print("waiting on: " + watch.WaitingOn());
      nextWaitingLine = Clock::now() + kWaitingLinePeriod;
    }
  }
  Print("Not ready after " + std::to_string(kStartupLimit.count()) + " s:");
  watch.ReportNotReady();
  return false;
}

void PrintReady(const lx::run::ControllerSite& site, lx::run::StartupWatch& watch) {
  Print("Ready. Logs in " + site.logsDir + "; the system log's echo: telnet 127.0.0.1 9192.");
  watch.ReportOptionalNotRunning();
  watch.ReportNotServing();
  if (!watch.ClientProtocolServed()) {
    Print("The client protocol (port " + std::to_string(lx::run::kClientProtocolPort) +
          ") does not answer yet; the distributor's log tells why (" + site.logsDir + "/LxDistributor.log).");
  }
  Print("Ctrl-C stops the controller.");
}

// The router emulator, announced; null (and the reason printed) when it cannot be started.
std::unique_ptr<lx::ChildProcess> StartEmulator(const lx::run::ControllerSite& site) {
  std::string error;
  std::unique_ptr<lx::ChildProcess> emulator = site.StartRouterEmulator(&error);
  if (!emulator) {
    Fail(error);
    return nullptr;
  }
  Print("LXEP router emulator running (pid " + std::to_string(emulator->Pid()) + ") for the LXEP router; log " +
        site.LogPath("LxRouterEmulator.log"));
  return emulator;
}

// The frame's scripted control card, announced; null when there is none (said why).
std::unique_ptr<lx::ChildProcess> StartControlCard(const lx::run::ControllerSite& site) {
  std::string error;
  std::unique_ptr<lx::ChildProcess> card = site.StartControlCard(&error);
  if (card) {
    Print("Scripted control card running (pid " + std::to_string(card->Pid()) + ") for the demo frame; log " +
          site.LogPath("LxScriptedControlCard.log"));
  } else {
    Print("No scripted control card (" + (error.empty() ? std::string("not in the program folder") : error) +
          "): the demo frame stays unanswered");
  }
  return card;
}

// An emulator that ended is said so and started again: the LXEP router is gone without it.
void KeepEmulatorRunning(const lx::run::ControllerSite& site, std::unique_ptr<lx::ChildProcess>& emulator) {
  if (emulator) {
    const std::optional<int> code = emulator->WaitFor(0ms);
    if (!code) return;
    Print("LXEP router emulator ended with " + std::to_string(*code) + "; starting it again");
  }
  emulator = StartEmulator(site);
}

// Says so of each reaped program that crashed: a server the bus started is this run's child by
// adoption, and nobody else sees how it ended. Whether one did.
bool ReportCrashes(const std::vector<lx::EndedChild>& reaped) {
  bool crashed = false;
  for (const lx::EndedChild& child : reaped) {
    if (const std::optional<std::string> crash = lx::CrashOf(child)) {
      Print(*crash);
      crashed = true;
    }
  }
  return crashed;
}

// The bus, the registrations, the emulator and the supervisor, until Ctrl-C. The exit code.
int RunController(const lx::run::ControllerSite& site) {
  std::string error;
  Print("Starting the private bus");
  // The daemon's own lines (and those of the servers it starts) would crowd the run's.
  const std::string busLog = site.LogPath("PrivateBus.log");
  std::unique_ptr<lx::bus::PrivateBus> bus =
      lx::bus::PrivateBus::Start(site.runDir, site.installRoot + "/share/dbus-1/services", &error, busLog);
  if (!bus) return Fail("private bus: " + error + " (see " + busLog + ")");
  ::setenv("LX_BUS_ADDRESS", bus->Address().c_str(), 1);
  Print("Private bus at " + bus->Address() + "; its output and that of the servers it starts in " + busLog);
  bool unchanged = false;
  if (!site.RegisterSystem(&error, &unchanged)) return Fail(error);
  Print(unchanged ? "The system's programs and router plug-ins are registered as they are (nothing changed since the last run)"
                  : "Registered the system's programs and router plug-ins");

  std::unique_ptr<lx::ChildProcess> emulator = StartEmulator(site);
  if (!emulator) return 1;
  std::unique_ptr<lx::ChildProcess> card = StartControlCard(site);

  std::string starting = "Starting " + std::string(lx::run::kSupervisorProgram);
  for (const char* service : lx::run::kSupervisedServices) starting += std::string(" ") + service;
  Print(starting);
  std::unique_ptr<lx::ChildProcess> supervisor = site.StartSupervisor(&error);
  if (!supervisor) return Fail(error);

  int code = 0;
  {
    lx::run::StartupWatch watch(site, Print);
    bool stopRequested = false;
    if (WaitUntilReady(watch, *supervisor, &stopRequested)) {
      PrintReady(site, watch);
      while (lx::TerminationSignals::Wait(1s) == 0 && !supervisor->WaitFor(0ms)) {
        watch.Look();
        KeepEmulatorRunning(site, emulator);
        // A killed server whose parent went before it is this run's child by adoption.
        std::vector<std::int32_t> owned{supervisor->Pid()};
        if (emulator) owned.push_back(emulator->Pid());
        if (card) owned.push_back(card->Pid());
        if (ReportCrashes(lx::ReapEndedOrphans(owned))) code = 1;
      }
    } else if (!stopRequested) {
      code = 1;
    }
  }
  if (supervisor->WaitFor(0ms)) {
    Print(std::string(lx::run::kSupervisorProgram) + " ended with " + std::to_string(*supervisor->WaitFor(0ms)));
    code = 1;
  } else {
    Print("Stopping the controller");
    const int stopped = supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit);
    if (stopped != 0) code = 1;
  }
  if (emulator) emulator->Stop(SIGTERM);
  if (card) card->Stop(SIGTERM);
  // A server the bus started on demand ends once it notices the bus is gone; orphaned, it is a
  // child of this process by then.
  bus.reset();
  const std::vector<lx::EndedChild> left = lx::EndChildrenLeft(kLeftProgramGraceMs);
  for (const lx::EndedChild& child : left) {
    if (child.killedAfterGrace) {
      Print("Ended " + child.program + " (pid " + std::to_string(child.pid) + "), still running after the bus stopped");
    }
  }
  if (ReportCrashes(left)) code = 1;
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  // An option is never taken for the site's folder.
  const lx::CommandLineRules rules{"[SITE-FOLDER | --installed]",
                                   "Runs a whole controller in the foreground until Ctrl-C: on the demo site in the "
                                   "folder (built when missing; default: the build's demo-site), or with --installed on "
                                   "the installed configuration.",
                                   1};
  const bool installed = argc == 2 && std::string_view(argv[1]) == "--installed";
  if (!installed) {
    if (const std::optional<int> answered = lx::CheckCommandLine(argc, argv, rules)) return *answered;
  }
  lx::TerminationSignals::Block();  // before any thread: Ctrl-C becomes a request
  // What the controller's programs start (the bus's servers among them) stays this run's to end.
  lx::AdoptOrphanedDescendants();
  const std::string binDir = OwnBinFolder();
  const lx::run::ControllerSite site =
      installed ? lx::run::ControllerSite::Installed(binDir + "/" + LX_BIN_TO_PREFIX, binDir)
                : lx::run::ControllerSite::At(argc == 2 ? argv[1] : (binDir + "/../demo-site"), binDir);
  std::string error;
  bool built = false;
  if (!site.Ensure(&built, &error)) return Fail(error);
  if (installed) {
    Print("Using the installed configuration in " + site.installRoot + " (user-local " + site.userLocalRoot + ")");
    // Its files are the services' account's: the whole controller runs as that account, as its units run it.
    if (::geteuid() == 0) {
      if (!site.TakeServiceAccount(LX_SERVICE_USER, Print, &error)) return Fail(error);
      Print(std::string("Running as the services' account ") + LX_SERVICE_USER);
    }
    site.MakeRunFolders();
  } else {
    Print(std::string(built ? "Built the demo site in " : "Using the demo site in ") + site.siteDir);
  }
  site.Use();
  if (!site.LinkProgramFolder(&error)) return Fail(error);

  int code = RunController(site);
  site.RemoveRunFiles();  // the bus has stopped by now
  Print(code == 0 ? "Stopped." : "Stopped, with errors (see above).");
  return code;
}
