// The processes a controller runs from its program folder, for the tests that check that a
// controller's end leaves none behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Sys/Processes.h"

namespace lx::run::testing {

// "<program> (pid N)" for each process whose program lies in `binDir` and whose name `counts`.
inline std::vector<std::string> ProcessesRunningFrom(
    const std::string& binDir, const std::function<bool(const std::string&)>& counts = [](const std::string&) { return true; }) {
  namespace fs = std::filesystem;
  std::vector<std::string> running;
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    const std::optional<std::string> path = lx::ProcessProgramPath(pid);
    if (!path || fs::path(*path).parent_path() != fs::path(binDir)) continue;
    const std::string name = fs::path(*path).filename().string();
    if (counts(name)) running.push_back(name + " (pid " + std::to_string(pid) + ")");
  }
  return running;
}

}  // namespace lx::run::testing
