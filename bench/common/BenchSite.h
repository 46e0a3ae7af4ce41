// A controller's site for the benchmarks that run a whole controller: a fresh folder with the
// demo site or a generated one, its private bus, the system's registrations and (the demo's)
// router emulator; the controller itself is started through the supervisor, as the run command
// does. Root only: the caller enters a network namespace of its own first.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ControllerSite.h"
#include "Database/testutils/GeneratedSite.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Sys/ChildProcess.h"
#include "Platform/Sys/Processes.h"
#include "StartupWatch.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace lx::bench {

enum class SiteKind { Demo, Generated };

class BenchSite {
 public:
  explicit BenchSite(SiteKind kind) {
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lxbench.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    m_dir = pattern;
    m_site = lx::run::ControllerSite::At(m_dir + "/site", LX_PROGRAM_FOLDER);
    std::string error;
    if (kind == SiteKind::Generated &&
        FAILED(lx::demo::testing::BuildGeneratedSite(m_site.siteDir, lx::demo::testing::GeneratedSiteSize{}, &error))) {
      throw std::runtime_error(error);
    }
    bool built = false;  // the demo site, when no generated one is there
    if (!m_site.Ensure(&built, &error)) throw std::runtime_error(error);
    m_site.Use();
    if (!m_site.LinkOwnPrograms({}, &error)) throw std::runtime_error(error);
    m_bus = lx::bus::PrivateBus::Start(m_site.runDir, m_site.installRoot + "/share/dbus-1/services", &error);
    if (!m_bus) throw std::runtime_error(error);
    ::setenv("LX_BUS_ADDRESS", m_bus->Address().c_str(), 1);
    if (!m_site.RegisterSystem(&error)) throw std::runtime_error(error);
    if (kind == SiteKind::Demo && !(m_emulator = m_site.StartRouterEmulator(&error))) throw std::runtime_error(error);
  }
  ~BenchSite() {
    m_emulator.reset();
    m_bus.reset();
    ::unsetenv("LX_BUS_ADDRESS");
    // LX_BENCH_KEEP_SITE keeps the folder, for the components' logs of the rounds.
    if (std::getenv("LX_BENCH_KEEP_SITE") != nullptr) std::fprintf(stderr, "site kept in %s\n", m_dir.c_str());
    else std::filesystem::remove_all(m_dir);
  }
  BenchSite(const BenchSite&) = delete;
  BenchSite& operator=(const BenchSite&) = delete;

  const lx::run::ControllerSite& Controller() const { return m_site; }

  // The process IDs of the controller's programs running now (the router emulator left out), or
  // of `program` only.
  std::vector<std::int32_t> ProgramIds(const std::string& program = "") const {
    namespace fs = std::filesystem;
    std::vector<std::int32_t> ids;
    for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
      const std::optional<std::string> path = lx::ProcessProgramPath(pid);
      if (!path || fs::path(*path).parent_path() != fs::path(m_site.binDir)) continue;
      const std::string name = fs::path(*path).filename().string();
      if (program.empty() ? name != "LxRouterEmulator" : name == program) ids.push_back(pid);
    }
    return ids;
  }
  // Waits until no program of the controller runs any more (the last round's are gone); a round
  // started beside programs left over would attach to them, so those left are named.
  void WaitUntilQuiet() const {
    if (!WaitUntilEnded("")) std::fprintf(stderr, "still running after 30 s:%s\n", ProgramNames().c_str());
  }
  // Waits until no process of `program` (every program when empty) runs, 30 s at most; false
  // when one still runs.
  bool WaitUntilEnded(const std::string& program) const {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ProgramIds(program).empty()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The names of the programs running now, each after a space.
  std::string ProgramNames() const {
    std::string names;
    for (const std::int32_t pid : ProgramIds())
      names += " " + std::filesystem::path(lx::ProcessProgramPath(pid).value_or("?")).filename().string();
    return names;
  }

 private:
  std::string m_dir;
  lx::run::ControllerSite m_site;
  std::unique_ptr<lx::bus::PrivateBus> m_bus;
  std::unique_ptr<lx::ChildProcess> m_emulator;
};

// The main() of a benchmark of both sites. Without an argument the program runs itself once per
// site ("demo", then "generated", with `<figures>.<site>` as the second argument, a file the
// run may leave a figure in), since a process keeps the first bus and registry it reaches, and
// then calls `compare(figures)`; with a site's name it measures that site in a network
// namespace of its own: `measure(kind, title, figureFile)`.
using MeasureSite = std::function<void(SiteKind kind, const char* title, const char* figureFile)>;
inline int RunEachSiteAlone(int argc, char** argv, const char* program, const MeasureSite& measure,
                            const std::function<void(const std::string& figures)>& compare = {}) {
  const std::string site = argc > 1 ? argv[1] : "";
  if (site.empty()) {
    const std::optional<std::string> self = lx::ProcessProgramPath(lx::CurrentProcessId());
    if (!self) return 1;
    const std::string figures =
        (std::filesystem::temp_directory_path() / (std::string(program) + "." + std::to_string(::getpid()))).string();
    for (const char* kind : {"demo", "generated"}) {
      if (lx::RunProgramAndWait(*self, {kind, figures + "." + kind}) != 0) return 1;
    }
    if (compare) compare(figures);
    for (const char* kind : {"demo", "generated"}) std::filesystem::remove(figures + "." + kind);
    return 0;
  }
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) {
    std::printf("needs a network namespace of its own (root): %s\n", why.c_str());
    return 0;
  }
  lx::bus::testing::DropSocketBufferPrivilege();
  const char* figureFile = argc > 2 ? argv[2] : nullptr;
  try {
    if (site == "demo") {
      measure(SiteKind::Demo, "Demo site", figureFile);
    } else if (site == "generated") {
      measure(SiteKind::Generated, "Generated site: 8 virtual routers of 1,024 x 1,024, 10,000 devices", figureFile);
    } else {
      std::printf("usage: %s [demo | generated [FIGURE-FILE]]\n", program);
      return 2;
    }
  } catch (const std::exception& e) {
    std::printf("%s site: %s\n", site.c_str(), e.what());
    return 1;
  }
  return 0;
}

}  // namespace lx::bench
