// What the round-trip benchmark needs of the machine and of Google Benchmark: CPU pinning,
// context-switch counts of a process, waiting for a process to end, and the medians of the
// repetitions for the generated/raw ratios.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace lx::bench {

// Pins the calling thread, and every thread it starts later, to the `index`th CPU this process
// may run on (wrapping around when there are fewer). The CPUs counted are those the first
// process of the run was given: they are handed to the processes it starts, through the bus
// daemon to the server it activates, which would otherwise inherit the one CPU it was pinned to.
void PinToAllowedCpu(unsigned index);
// Voluntary plus involuntary context switches of all threads of `pid` (0: this process).
long long ContextSwitches(int pid);

// A process that can be waited for although it is not a child.
class ProcessWatch {
 public:
  explicit ProcessWatch(int pid);
  ~ProcessWatch();
  ProcessWatch(const ProcessWatch&) = delete;
  ProcessWatch& operator=(const ProcessWatch&) = delete;
  bool WaitForExit(int timeoutMs);

 private:
  int m_fd;
};

// The arguments with --benchmark_repetitions=<n> and aggregates only, unless given.
std::vector<char*> WithDefaultRepetitions(int argc, char** argv, int repetitions);

// The console output, remembering each benchmark's median real time.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
  // "<pair>: generated <t> us, raw <t> us, generated/raw <r>" for BM_<pair>_Generated/_Raw, and
  // the same beside BM_<pair>_RawOnWorkers where the run has it.
  void PrintRatio(const std::string& pair) const;

 private:
  std::map<std::string, double> m_medians;  // function name -> real time in microseconds
};

}  // namespace lx::bench
