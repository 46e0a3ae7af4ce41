/*
 * Pins threads to CPUs, reads context switches from /proc, waits for a process through a pidfd,
 * and turns benchmark medians into ratios. The CPU list travels between processes in an
 * environment variable, because a pinned process passes its narrowed affinity on to its children.
 * The reporter gathers medians while the benchmarks run, so ratios can be printed only afterwards.
 */
#include "BenchSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <poll.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lx::bench {

namespace {
constexpr const char* kCpusVariable = "LX_BENCH_CPUS";

// The CPUs of the run: those named by the first process, or this process's own, then named for
// the processes it starts.
std::vector<int> RunCpus() {
  std::vector<int> cpus;
  // An empty variable counts as unset.
  if (const char* named = std::getenv(kCpusVariable); named != nullptr && *named != '\0') {
    std::string list(named);
    // For "0,2,5" the steps start at 0, 2 and 4; the last number has no comma, so end becomes the
    // size and the next start lies past it.
    for (std::size_t at = 0; at < list.size();) {
      std::size_t end = list.find(',', at);
      if (end == std::string::npos) end = list.size();
      cpus.push_back(std::atoi(list.substr(at, end - at).c_str()));
      at = end + 1;
    }
    return cpus;
  }
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return cpus;
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    cpus.push_back(cpu);
    list += (list.empty() ? "" : ",") + std::to_string(cpu);
  }
  ::setenv(kCpusVariable, list.c_str(), 1);
  return cpus;
}
}  // namespace

void PinToAllowedCpu(unsigned index) {
  // The list is fetched before the affinity is narrowed; a later call in this process reads it
  // from the variable and still sees the full set.
  const std::vector<int> cpus = RunCpus();
  if (cpus.empty()) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  // With 4 CPUs, index 5 picks the second one.
  CPU_SET(cpus[index % cpus.size()], &one);
  sched_setaffinity(0, sizeof one, &one);
}

long long ContextSwitches(int pid) {
  const std::string tasks = pid == 0 ? "/proc/self/task" : "/proc/" + std::to_string(pid) + "/task";
  long long total = 0;
  std::error_code ec;
  // A process that is gone gives an empty listing and a total of 0. Threads that have already
  // ended are not counted.
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      // The match is at the start of the line, so the first test does not also take the
      // nonvoluntary line.
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
        total += std::stoll(line.substr(line.find(':') + 1));
      }
    }
  }
  return total;
}

// The descriptor stays tied to this process even if its pid is reused; it is negative when the
// open failed.
ProcessWatch::ProcessWatch(int pid) : m_fd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))) {}

ProcessWatch::~ProcessWatch() {
  if (m_fd >= 0) ::close(m_fd);
}

bool ProcessWatch::WaitForExit(int timeoutMs) {
  if (m_fd < 0) return true;  // already gone
  pollfd pfd{m_fd, POLLIN, 0};
  // A pidfd becomes readable when its process ends; a timeout or a failed poll gives false.
  return ::poll(&pfd, 1, timeoutMs) == 1;
}

std::vector<char*> WithDefaultRepetitions(int argc, char** argv, int repetitions) {
  // Static because the returned pointers refer to these strings after the function returns.
  static std::string repeat, aggregates = "--benchmark_report_aggregates_only=true";
  std::vector<char*> args(argv, argv + argc);
  bool given = false;
  for (int i = 1; i < argc; ++i) given = given || std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
  if (!given) {
    repeat = "--benchmark_repetitions=" + std::to_string(repetitions);
    args.push_back(repeat.data());
    args.push_back(aggregates.data());
  }
  // The closing null follows the argv convention and is included in the vector's size, so callers
  // subtract one for the count.
  args.push_back(nullptr);
  return args;
}

void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // With one repetition the only run stands for the median.
    if (run.aggregate_name == "median" || (run.aggregate_name.empty() && run.repetitions <= 1)) {
      // The multiplier is units per second: 1500 ns / 1e9 * 1e6 gives 1.5 us.
      const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      // The bare function name, without suffixes such as the real-time mark, is what PrintRatio
      // looks up.
      m_medians[run.run_name.function_name] = seconds * 1e6;
    }
  }
  ConsoleReporter::ReportRuns(runs);
}

void MedianReporter::PrintRatio(const std::string& pair) const {
  auto generated = m_medians.find("BM_" + pair + "_Generated");
  auto raw = m_medians.find("BM_" + pair + "_Raw");
  // A pair that was filtered out or failed prints no ratio.
  if (generated == m_medians.end() || raw == m_medians.end()) return;
  std::printf("%-11s generated %8.2f us, raw %8.2f us, generated/raw %.2f", (pair + ":").c_str(),
              generated->second, raw->second, generated->second / raw->second);
  if (auto onWorkers = m_medians.find("BM_" + pair + "_RawOnWorkers"); onWorkers != m_medians.end()) {
    std::printf("; raw on workers %8.2f us, generated/raw on workers %.2f", onWorkers->second,
                generated->second / onWorkers->second);
  }
  std::printf("\n");
}

}  // namespace lx::bench
