// LxControllerStandIn SITE-FOLDER: one controller on a site the caller prepared, as the run
// command brings it up but with the agent and the master started as the supervisor would
// (StandInSupervisor.h), until SIGTERM or SIGINT; then the master and the agent are stopped in
// that order. For tests that run a controller in a network namespace of its own.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "ControllerSite.h"
#include "Platform/Bus/PrivateBus.h"
#include "StandInSupervisor.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <site folder>\n", argv[0]);
    return 2;
  }
  lx::TerminationSignals::Block();
  std::error_code ec;
  const std::string bin = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().string();
  const lx::run::ControllerSite site = lx::run::ControllerSite::At(argv[1], bin);
  std::string error;
  bool built = false;
  if (!site.Ensure(&built, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  site.Use();
  if (!site.LinkProgramFolder(&error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  auto bus = lx::bus::PrivateBus::Start(site.runDir, site.installRoot + "/share/dbus-1/services", &error);
  if (!bus) return std::fprintf(stderr, "private bus: %s\n", error.c_str()), 1;
  ::setenv("LX_BUS_ADDRESS", bus->Address().c_str(), 1);
  if (!site.RegisterSystem(&error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  auto emulator = site.StartRouterEmulator(&error);
  if (!emulator) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
  int code = 0;
  {
    lx::run::testing::StandInSupervisor services(site);
    for (const char* service : {"LxAgent", "LxMasterCO"}) {
      if (!services.Start(service, &error)) return std::fprintf(stderr, "%s\n", error.c_str()), 1;
    }
    std::printf("started\n");
    std::fflush(stdout);
    while (lx::TerminationSignals::Wait(std::chrono::seconds(1)) == 0) {
    }
    for (const int stopped : services.Stop()) code |= stopped;
  }
  emulator->Stop(SIGTERM);
  bus.reset();
  site.RemoveRunFiles();
  return code == 0 ? 0 : 1;
}
