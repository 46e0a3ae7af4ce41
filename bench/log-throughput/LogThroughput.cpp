// Log lines per second through CLogFileManager2::Log with the file on disk, the lines a burst of
// 200,000 loses (goal: none), and the p99 time of one Log call as the caller sees it. The
// baseline is the same lines written straight to a local log file on the calling thread: the
// pace of the disk itself.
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

constexpr const char* kMessage = "Routed source 17 to destination 42 on level 3 for panel 5";
constexpr std::int64_t kBurst = 200000;

fs::path MakeRoot() {
  std::string pattern = (fs::temp_directory_path() / "lxbench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  ::setenv("LX_INSTALL_ROOT", pattern.c_str(), 1);  // no time-code file: "ST " lines
  return pattern;
}

// The lines of the file that carry the benchmark's message.
std::int64_t CountMessageLines(const fs::path& file) {
  std::ifstream in(file);
  std::int64_t lines = 0;
  for (std::string line; std::getline(in, line);) lines += line.find(kMessage) != std::string::npos;
  return lines;
}

// Baseline: every line formatted, written and flushed by the caller itself.
void BM_DirectToFile(benchmark::State& state) {
  const fs::path root = MakeRoot();
  for (auto _ : state) {
    CLocalLogFile2 file(true);
    file.SetFileName((root / "direct.log").string());
    file.SetLogMode(llmLxDebug);
    file.SetSizeLimit(std::uint64_t{1} << 40);
    for (std::int64_t i = 0; i < kBurst; ++i) file.WriteEntry(llmLxDebug, "BENCH   ", kMessage);
    file.Close(false);
  }
  state.SetItemsProcessed(CountMessageLines(root / "direct.log"));
  fs::remove_all(root);
}
BENCHMARK(BM_DirectToFile)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The burst: 200,000 calls as fast as one thread makes them (mode Debug: no repeat
// suppression, every call makes a line), ten times the queue's capacity, timed until the last
// line is on disk. "dropped" is what did not reach the file; p99_ns is one Log call.
void BM_LogBurst(benchmark::State& state) {
  const fs::path root = MakeRoot();
  std::vector<double> nanoseconds;
  nanoseconds.reserve(kBurst);
  for (auto _ : state) {
    CLogFileManager2 manager;
    manager.OpenLog(CModuleVersionInfo(), "BENCH", (root / "bench.log").string(), llmLxDebug);
    manager.SetSizeLimit(std::uint64_t{1} << 40);  // one file, so that its lines can be counted
    for (std::int64_t i = 0; i < kBurst; ++i) {
      const auto start = std::chrono::steady_clock::now();
      manager.Log(llmLxDebug, kMessage);
      nanoseconds.push_back(
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    manager.FlushLogFile();
  }
  const std::int64_t lines = CountMessageLines(root / "bench.log");
  state.SetItemsProcessed(lines);
  state.counters["dropped"] = static_cast<double>(kBurst - lines);
  std::sort(nanoseconds.begin(), nanoseconds.end());
  state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
  fs::remove_all(root);
}
BENCHMARK(BM_LogBurst)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
