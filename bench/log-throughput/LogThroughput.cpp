// Log lines per second as deployed: a burst of 100,000 CLogFileManager2::Log calls with the
// component's file on disk and the log file server on a private bus, timed until every line is
// in the file and handed to the server; then the lines the system log holds of them (goal: all,
// at >= 300,000 lines/s). The baseline, in the same run, is the same lines formatted and written
// with one write() each: what a writer that does not batch costs on this disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Com/Activation.h"
#include "Platform/Sys/ComputerName.h"
#include "Utilities/Log/LogFileManager2.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kMessage = "Routed source 17 to destination 42 on level 3 for panel 5";
constexpr std::int64_t kBurst = 100000;
constexpr double kGoalLinesPerSecond = 300000;

// The lines of the file that carry the benchmark's message.
std::int64_t CountMessageLines(const fs::path& file) {
  std::ifstream in(file);
  std::int64_t lines = 0;
  for (std::string line; std::getline(in, line);) lines += line.find(kMessage) != std::string::npos;
  return lines;
}

// The private bus with the log file server registered on it, and a user-local root for the
// files; set up once for the whole run.
class DeployedLog {
 public:
  // The user-local root is set before the bus starts: the servers it starts inherit it.
  DeployedLog() {
    std::string pattern = (fs::temp_directory_path() / "lxlogbench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    m_userLocal = pattern;
    fs::create_directories(m_userLocal / "logs");
    ::setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    fs::create_directories(fs::path(m_bus.Root()) / "usersys");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::execl(LX_LOG_SERVER_PROGRAM, LX_LOG_SERVER_PROGRAM, "/RegServer", nullptr);
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    m_registered = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  }
  ~DeployedLog() {
    CoUninitialize();
    m_bus.TearDown();
    std::error_code ignored;
    fs::remove_all(m_userLocal, ignored);
  }
  bool Registered() const { return m_registered; }
  fs::path File(const std::string& name) const { return m_userLocal / name; }
  fs::path SystemLog() const {
    const std::string computer = lx::GetComputerName();
    return m_userLocal / "logs" / ((computer.empty() ? "System" : computer) + ".log");
  }

 private:
  lx::bus::testing::BusTestEnvironment m_bus;
  fs::path m_userLocal;
  bool m_registered = false;
};

DeployedLog& Deployed() {
  static DeployedLog deployed;
  return deployed;
}

// Baseline: every line formatted and written with a write() of its own.
void BM_OneWritePerLine(benchmark::State& state) {
  const fs::path file = Deployed().File("direct.log");
  for (auto _ : state) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    for (std::int64_t i = 0; i < kBurst; ++i) {
      const std::string line = CLocalLogFile2::FormatLine(llmLxDebug, "BENCH   ", kMessage);
      if (::write(fd, line.data(), line.size()) < 0) state.SkipWithError("write failed");
    }
    ::close(fd);
  }
  state.SetItemsProcessed(CountMessageLines(file));
}
BENCHMARK(BM_OneWritePerLine)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// The burst as deployed (mode Debug: no repeat suppression, every call makes a line). Items are
// the lines in the local file; "system_log_lines" what the system log holds of them once the
// server has written what it was handed; "lost" the difference to the burst; p99_ns is one Log
// call as its caller sees it.
void BM_DeployedBurst(benchmark::State& state) {
  if (!Deployed().Registered()) return state.SkipWithError("the log file server could not be registered");
  const fs::path file = Deployed().File("bench.log");
  std::vector<double> nanoseconds;
  nanoseconds.reserve(kBurst);
  CLogFileManager2 manager;
  manager.OpenLog(CModuleVersionInfo(), "BENCH", file.string(), llmLxDebug);
  manager.SetSizeLimit(std::uint64_t{1} << 40);  // one file, so that its lines can be counted
  manager.Log(llmLxDebug, "the server is started before the burst, as it runs on a controller");
  manager.FlushLogFile();
  for (auto _ : state) {
    for (std::int64_t i = 0; i < kBurst; ++i) {
      const auto start = std::chrono::steady_clock::now();
      manager.Log(llmLxDebug, kMessage);
      nanoseconds.push_back(
          std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count());
    }
    manager.FlushLogFile();  // in the file and handed to the server
  }
  manager.ReleaseLogServer();
  const std::int64_t local = CountMessageLines(file);
  std::int64_t system = 0;
  // The server writes what it holds before it ends, about a second after the last client.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       system < kBurst && std::chrono::steady_clock::now() < until;
       std::this_thread::sleep_for(std::chrono::milliseconds(100))) {
    system = CountMessageLines(Deployed().SystemLog());
  }
  state.SetItemsProcessed(local);
  state.counters["system_log_lines"] = static_cast<double>(system);
  state.counters["lost"] = static_cast<double>(kBurst - system);
  std::sort(nanoseconds.begin(), nanoseconds.end());
  state.counters["p99_ns"] = nanoseconds[nanoseconds.size() * 99 / 100];
  state.counters["goal_lines_per_s"] = kGoalLinesPerSecond;
  state.counters["goal_lost"] = 0;
}
BENCHMARK(BM_DeployedBurst)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
