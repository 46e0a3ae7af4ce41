// Log lines per second through CLogFileManager2::Log with the file on disk, and the p99 time
// of one Log call as the caller sees it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Utilities/Log/LogFileManager2.h"

namespace {

namespace fs = std::filesystem;

fs::path MakeRoot() {
  std::string pattern = (fs::temp_directory_path() / "lxbench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  ::setenv("LX_INSTALL_ROOT", pattern.c_str(), 1);  // no time-code file: "ST " lines
  return pattern;
}

void BM_LogMessage(benchmark::State& state) {
  const fs::path root = MakeRoot();
  CLogFileManager2 manager;
  manager.OpenLog(CModuleVersionInfo(), "BENCH", (root / "bench.log").string(), llmLxDebug);
  manager.SetSizeLimit(std::uint64_t{1} << 40);  // one file, so that its lines can be counted
  std::vector<double> nanoseconds;
  nanoseconds.reserve(1 << 20);
  std::int64_t n = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    manager.Log(llmLxDebug, "Routed source 17 to destination 42 on level 3 for panel 5");
    nanoseconds.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    ++n;
  }
  manager.FlushLogFile();  // the lines count only once they are on disk
  // Lines the writer had to drop when the disk fell behind are not counted.
  std::ifstream file(root / "bench.log");
  std::int64_t lines = 0;
  for (std::string line; std::getline(file, line);) ++lines;
  state.SetItemsProcessed(lines);
  state.counters["dropped"] = static_cast<double>(n + 1 - lines);  // +1: the "Opened log file" line
  std::sort(nanoseconds.begin(), nanoseconds.end());
  if (!nanoseconds.empty()) state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
  manager.CloseLogFile(true);
  fs::remove_all(root);
}
// Mode Debug: no repeat suppression, every call makes a line.
BENCHMARK(BM_LogMessage)->Iterations(200000)->UseRealTime();

// Sustained lines per second to the disk: each iteration logs 1000 lines and waits until they
// are written (1000 stays far below the queue's capacity, so nothing is dropped).
void BM_LinesToDisk(benchmark::State& state) {
  const fs::path root = MakeRoot();
  CLogFileManager2 manager;
  manager.OpenLog(CModuleVersionInfo(), "BENCH", (root / "bench.log").string(), llmLxDebug);
  for (auto _ : state) {
    for (int i = 0; i < 1000; ++i) manager.Log(llmLxDebug, "Routed source 17 to destination 42 on level 3 for panel 5");
    manager.FlushLogFile();
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  manager.CloseLogFile(true);
  fs::remove_all(root);
}
BENCHMARK(BM_LinesToDisk)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
