// The start-up of a whole controller through the agent and the master, beside the same
// components started and initialised straight by one client, and the resident memory of each
// program once the controller is ready, on the demo site and on a large generated site
// (README.md).
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ControllerSite.h"
#include "common/BenchSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/Processes.h"
#include "StartupWatch.h"
#include "SystemRegistration.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kRounds = 3;
constexpr auto kLimit = 90s;
constexpr auto kStopLimit = 60s;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

using lx::bench::SiteKind;
using Site = lx::bench::BenchSite;

template <class I>
bool Initialize(IUnknown* data, const CLSID& clsid, ComPtr<I>* made) {
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, I::kIid, made->PutVoid()))) return false;
  ComPtr<ILxMajorComponentItf> major;
  LxStatus status = sLxFailed;
  return SUCCEEDED((*made)->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid())) &&
         SUCCEEDED(major->Initialize(data, 0, &status)) && status == sLxSuccess;
}

void Shutdown(IUnknown* component) {
  ComPtr<ILxMajorComponentItf> major;
  if (component && SUCCEEDED(component->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
}

// The baseline: the database server, the router server and the distributor created and
// initialised one after the other by this process, without agent and master.
double DirectStartSeconds(const Site& site) {
  site.WaitUntilQuiet();
  const auto begin = Clock::now();
  ComPtr<ILxData> data;
  ComPtr<ILxRtrServer6Itf> routers;
  ComPtr<ILxDevControl2Itf> distributor;
  const bool ok = SUCCEEDED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, data.PutVoid())) &&
                  Initialize(data.Get(), CLSID_LxRtrServerImpl, &routers) &&
                  Initialize(data.Get(), CLSID_LxDistributorItf, &distributor);
  const double seconds = Seconds(Clock::now() - begin);
  Shutdown(distributor.Get());
  distributor.Reset();
  // As the master's stop does: the distributor's process, whose last calls go to the router
  // server, ends first; a call after the router server's end would start another by activation,
  // which the next round would find running.
  if (!site.WaitUntilEnded("LxDistributorCO")) std::fprintf(stderr, "the baseline's distributor did not end\n");
  Shutdown(routers.Get());
  Shutdown(data.Get());
  return ok ? seconds : -1;
}

struct MasterRound {
  double componentsSeconds = -1;  // every component started and healthy
  double readySeconds = -1;       // and the controller active, its routers too
  double supervisorStopSeconds = -1;  // from the stop request until the supervisor has ended with success
  double stopSeconds = -1;            // and until every program of the site has ended
  std::map<std::string, std::uint64_t> residentBytes;
};

MasterRound MasterStart(const Site& site) {
  site.WaitUntilQuiet();
  MasterRound result;
  const auto begin = Clock::now();
  // LX_BENCH_TRACE prints the start-up watch's lines with their times, to see where a start goes.
  const bool trace = std::getenv("LX_BENCH_TRACE") != nullptr;
  lx::run::StartupWatch watch(site.Controller(), [&](const std::string& line) {
    if (trace) std::fprintf(stderr, "%6.3f s  %s\n", Seconds(Clock::now() - begin), line.c_str());
  });
  std::string error;
  std::unique_ptr<lx::ChildProcess> supervisor = site.Controller().StartSupervisor(&error);
  if (!supervisor) throw std::runtime_error(error);
  while (Clock::now() - begin < kLimit) {
    const bool ready = watch.Look();
    if (watch.EveryComponentHealthy() && result.componentsSeconds < 0) result.componentsSeconds = Seconds(Clock::now() - begin);
    if (ready) {
      result.readySeconds = Seconds(Clock::now() - begin);
      break;
    }
    std::this_thread::sleep_for(20ms);
  }
  if (result.readySeconds < 0) std::fprintf(stderr, "not ready in %lld s, waiting on %s\n",
                                            static_cast<long long>(kLimit.count()), watch.WaitingOn().c_str());
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    const std::optional<std::string> path = lx::ProcessProgramPath(pid);
    if (!path || fs::path(*path).parent_path() != fs::path(site.Controller().binDir)) continue;
    const std::string name = fs::path(*path).filename().string();
    for (const lx::run::SystemProgram& program : lx::run::SystemPrograms()) {
      if (name == program.program) result.residentBytes[name] = lx::ProcessResidentBytes(pid).value_or(0);
    }
  }
  const auto stopBegin = Clock::now();
  const int exitCode = supervisor->Stop(SIGINT, lx::run::kSupervisorStopLimit);
  if (exitCode == 0) result.supervisorStopSeconds = Seconds(Clock::now() - stopBegin);
  // Programs the supervisor does not run (the log server, started on demand) end by themselves
  // once their last client has gone.
  while (!site.ProgramIds().empty() && Clock::now() - stopBegin < kStopLimit) std::this_thread::sleep_for(5ms);
  std::string left;
  for (const std::int32_t pid : site.ProgramIds()) {
    left += " " + fs::path(lx::ProcessProgramPath(pid).value_or("?")).filename().string();
  }
  if (exitCode == 0 && left.empty()) result.stopSeconds = Seconds(Clock::now() - stopBegin);
  else std::fprintf(stderr, "stop not clean: exit code %d, left running:%s\n", exitCode, left.c_str());
  return result;
}

// The site was registered when it was made: the run command's registration on the same files,
// which its stamp skips, beside a registration of everything again. Seconds of each (the whole
// first); -1 when one failed or was not skipped.
std::pair<double, double> RegistrationSeconds(const Site& site) {
  const lx::run::ControllerSite& controller = site.Controller();
  std::string error;
  bool skipped = false;
  auto begin = Clock::now();
  const bool unchanged = controller.RegisterSystem(&error, &skipped) && skipped;
  const double stamped = unchanged ? Seconds(Clock::now() - begin) : -1;
  begin = Clock::now();
  const bool registered = lx::run::RegisterSystem(controller.binDir, controller.pluginDir, [](const std::string&) {}, &error);
  return {registered ? Seconds(Clock::now() - begin) : -1, stamped};
}

// Runs the rounds on one site and prints their medians and the last round's memory.
void Measure(SiteKind kind, const char* title) {
  std::vector<double> direct, components, ready, supervisorStop, stop;
  MasterRound last;
  const Site site(kind);
  const auto [wholeRegistration, unchangedRegistration] = RegistrationSeconds(site);
  for (int round = 0; round < kRounds; ++round) {
    direct.push_back(DirectStartSeconds(site));
    last = MasterStart(site);
    components.push_back(last.componentsSeconds);
    ready.push_back(last.readySeconds);
    supervisorStop.push_back(last.supervisorStopSeconds);
    stop.push_back(last.stopSeconds);
  }
  std::printf("%s, median of %d rounds (-1: not within %lld s):\n", title, kRounds,
              static_cast<long long>(kLimit.count()));
  std::printf("  baseline: database server, router server and distributor initialised by one client  %6.2f s\n",
              Median(direct));
  std::printf("  through the agent and the master: every component running and healthy         %6.2f s\n",
              Median(components));
  std::printf("  through the agent and the master: ready (this controller active)              %6.2f s\n",
              Median(ready));
  std::printf("  stop (SIGINT to the supervisor): the supervisor ended with success              %6.2f s\n",
              Median(supervisorStop));
  std::printf("  stop (SIGINT to the supervisor): every program of the site ended              %6.2f s\n",
              Median(stop));
  std::printf("  the run command's registration: every program and plug-in %.2f s, nothing changed %.3f s\n",
              wholeRegistration, unchangedRegistration);
  std::printf("  resident memory once ready:\n");
  for (const auto& [program, bytes] : last.residentBytes) {
    std::printf("    %-20s %8.1f MiB\n", program.c_str(), static_cast<double>(bytes) / (1024.0 * 1024.0));
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  return lx::bench::RunEachSiteAlone(argc, argv, "LxControllerStartupBench",
                                     [](SiteKind kind, const char* title, const char*) { Measure(kind, title); });
}
