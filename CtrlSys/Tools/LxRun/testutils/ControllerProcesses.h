// The processes a controller runs from its program folder, for the tests that check that a
// controller's end leaves none behind, and the removal of a test's folder once they have ended.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Platform/Sys/Processes.h"

namespace lx::run::testing {

// Each running process's number and program path, calling `visit` until it returns false.
template <class Visit>
void VisitProgramsRunning(Visit visit) {
  for (const std::int32_t pid : lx::ListProcessIds().value_or(std::vector<std::int32_t>{})) {
    const std::optional<std::string> path = lx::ProcessProgramPath(pid);
    if (path && !visit(pid, *path)) return;
  }
}

// "<program> (pid N)" for each process whose program lies in `binDir` and whose name `counts`.
inline std::vector<std::string> ProcessesRunningFrom(
    const std::string& binDir, const std::function<bool(const std::string&)>& counts = [](const std::string&) { return true; }) {
  namespace fs = std::filesystem;
  std::vector<std::string> running;
  VisitProgramsRunning([&](std::int32_t pid, const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    if (fs::path(path).parent_path() == fs::path(binDir) && counts(name)) {
      running.push_back(name + " (pid " + std::to_string(pid) + ")");
    }
    return true;
  });
  return running;
}

// Whether a process runs a program from within `folder`, at any depth.
inline bool AProgramRunsFrom(const std::filesystem::path& folder) {
  const std::string prefix = (folder / "").string();
  bool found = false;
  VisitProgramsRunning([&](std::int32_t, const std::string& path) {
    found = path.compare(0, prefix.size(), prefix) == 0;
    return !found;
  });
  return found;
}

// Removes a test's folder once no process runs a program from within it: a server still ending
// when the test's controller has stopped (those the bus started end once it has gone) removes
// its run files as it ends, which a removal at the same time would trip over. Bounded: a process
// still running past `limit` is the test launcher's to report, and the folder is removed anyway.
inline void RemoveFolderOnceItsProgramsEnded(const std::filesystem::path& folder,
                                             std::chrono::milliseconds limit = std::chrono::seconds(15)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (AProgramRunsFrom(folder) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace lx::run::testing
