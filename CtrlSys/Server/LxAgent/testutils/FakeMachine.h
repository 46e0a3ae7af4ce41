// The machine's processes for the process table's tests: a map of pid to program path that a
// test fills, and which of them another install started; kills and shut-downs are recorded, none happens.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Server/LxAgent/MachineProcesses.h"

namespace lx::agent::testing {

struct FakeMachine final : IMachineProcesses {
  std::mutex lock;
  std::map<std::int32_t, std::string> processes;
  std::set<std::int32_t> otherInstall;  // processes another site started
  bool listable = true;
  std::vector<std::int32_t> killed;

  std::optional<std::vector<std::int32_t>> ListProcessIds() override {
    std::lock_guard guard(lock);
    if (!listable) return std::nullopt;
    std::vector<std::int32_t> pids;
    for (const auto& [pid, path] : processes) pids.push_back(pid);
    return pids;
  }
  std::optional<std::string> ProgramPath(std::int32_t pid) override {
    std::lock_guard guard(lock);
    const auto found = processes.find(pid);
    return found == processes.end() ? std::nullopt : std::optional(found->second);
  }
  bool OfThisInstall(std::int32_t pid) override {
    std::lock_guard guard(lock);
    return otherInstall.count(pid) == 0;
  }
  bool Kill(std::int32_t pid) override {
    std::lock_guard guard(lock);
    killed.push_back(pid);
    return processes.erase(pid) != 0;
  }
  std::vector<lx::HostShutdown> shutdowns;
  lx::ServiceControlResult ShutDown(lx::HostShutdown how) override {
    std::lock_guard guard(lock);
    shutdowns.push_back(how);
    return lx::ServiceControlResult::Failed("not in a test");
  }
};

}  // namespace lx::agent::testing
