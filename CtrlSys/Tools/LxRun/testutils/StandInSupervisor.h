// The agent and the master as the supervisor runs them, for tests and benchmarks that do not
// depend on the supervisor program: each service's program started from the program folder,
// its pid file written atomically once it runs and removed once it has ended, and the services
// stopped with SIGINT in the reverse order.
#pragma once

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ControllerSite.h"

namespace lx::run::testing {

class StandInSupervisor {
 public:
  // How long a service may take to stop before it is killed (the master's shut-down included).
  static constexpr std::chrono::seconds kStopLimit{45};

  explicit StandInSupervisor(const ControllerSite& site) : m_site(site) {}
  ~StandInSupervisor() { Stop(); }
  StandInSupervisor(const StandInSupervisor&) = delete;
  StandInSupervisor& operator=(const StandInSupervisor&) = delete;

  // False, with the reason in *error, when the program cannot be started.
  bool Start(const std::string& service, std::string* error) {
    auto child = ChildProcess::Start(m_site.ProgramPath(service), {}, error);
    if (!child) return false;
    const std::string pidFile = PidFile(service);
    std::ofstream(pidFile + ".new") << child->Pid() << "\n";
    std::error_code ec;
    std::filesystem::rename(pidFile + ".new", pidFile, ec);
    m_children.emplace_back(service, std::move(child));
    return !ec;
  }
  // The exit codes, the last service started first.
  std::vector<int> Stop() {
    std::vector<int> codes;
    while (!m_children.empty()) {
      codes.push_back(m_children.back().second->Stop(SIGINT, kStopLimit));
      std::error_code ec;
      std::filesystem::remove(PidFile(m_children.back().first), ec);
      m_children.pop_back();
    }
    return codes;
  }
  std::string PidFile(const std::string& service) const { return m_site.runDir + "/" + service + ".pid"; }

 private:
  const ControllerSite& m_site;
  std::vector<std::pair<std::string, std::unique_ptr<ChildProcess>>> m_children;
};

}  // namespace lx::run::testing
