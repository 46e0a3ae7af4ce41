// The router model's costs, each beside a baseline measured in the same run:
// - one take through the command queue, the command and the level into a plug-in that answers
//   at once (p50, p99), beside the same plug-in call made directly through the control point;
// - the memory of 8 routers of 1,024 inputs and 1,024 outputs, beside the bare crosspoint
//   table (one input and status per output) of the same routers;
// - a sweep that changes 1,024 crosspoints the server must keep (virtual outputs) with the saved
//   crosspoints on, beside the same sweep with them off: the time of the takes themselves
//   (goal: within 1.2x of off) and the time until the last change is on disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "Model/PersistentRtrPort.h"
#include "Model/SavedStateFile.h"
#include "Model/testutils/ControlFixture.h"
#include "Model/testutils/TempUserLocal.h"

namespace {

std::atomic<std::size_t> g_allocated{0};

using Clock = std::chrono::steady_clock;

struct Percentiles {
  double p50 = 0, p99 = 0;
};

Percentiles Of(std::vector<double>& samples) {
  std::sort(samples.begin(), samples.end());
  if (samples.empty()) return {};
  return {samples[samples.size() / 2], samples[std::min(samples.size() - 1, samples.size() * 99 / 100)]};
}

void Report(benchmark::State& state, std::vector<double>& samples) {
  const Percentiles p = Of(samples);
  state.counters["p50_ns"] = p.p50;
  state.counters["p99_ns"] = p.p99;
}

rtr_testing::ControlFixture& Fixture() {
  static auto* fixture = [] {
    rtr_testing::TempUserLocalRoot();
    auto* made = new rtr_testing::ControlFixture(rtr_testing::SmallLevel(1, 1, 1024));
    // Errors only, as a router runs: the figures are the model's, not its transaction log's.
    made->Fixture().Log().SetLogMode(llmLxErrors);
    return made;
  }();
  return *fixture;
}

void BM_TakeThroughQueueCommandAndLevel(benchmark::State& state) {
  rtr_testing::ControlFixture& f = Fixture();
  std::vector<double> samples;
  std::int32_t n = 0;
  for (auto _ : state) {
    const std::int32_t output = 1 + n % 1024, input = 1 + (n * 7) % 1024;
    ++n;
    const auto start = Clock::now();
    f.Level().DevXPT(1, 0, LxDevTakeData2{}, input, output);
    f.Queue().ExecuteFirstCommandInQueue();
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  Report(state, samples);
}
BENCHMARK(BM_TakeThroughQueueCommandAndLevel);

void BM_BaselinePlugInCallThroughControlPoint(benchmark::State& state) {
  rtr_testing::ControlFixture& f = Fixture();
  std::vector<double> samples;
  std::int32_t n = 0;
  for (auto _ : state) {
    const std::int32_t output = 1 + n % 1024, input = 1 + (n * 7) % 1024;
    ++n;
    const auto start = Clock::now();
    benchmark::DoNotOptimize(f.PrimaryCp().SetOutputXPT(tmLxAutomatic, 1, 1, input, output));
    samples.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
  }
  Report(state, samples);
}
BENCHMARK(BM_BaselinePlugInCallThroughControlPoint);

constexpr std::int32_t kSweepOutputs = 1024;

// 1,024 physical inputs and as many virtual pairs, whose outputs only the server holds.
rtr_testing::ControlFixture& SweepFixture() {
  static auto* fixture = [] {
    rtr_testing::TempUserLocalRoot();
    auto* made = new rtr_testing::ControlFixture(rtr_testing::SmallLevel(2, 1, kSweepOutputs, kSweepOutputs));
    made->Fixture().Log().SetLogMode(llmLxErrors);
    return made;
  }();
  return *fixture;
}

// One sweep per iteration: every virtual output to another input, then until it is saved.
void BM_SweepOf1024ChangedOutputs(benchmark::State& state) {
  const bool persist = state.range(0) != 0;
  rtr_testing::ControlFixture& f = SweepFixture();
  CPersistentRtrPort::SetFileEnabled(persist);
  std::int32_t sweep = 0;
  double takesMs = 0, savedMs = 0;
  for (auto _ : state) {
    ++sweep;
    const auto start = Clock::now();
    for (std::int32_t o = 0; o < kSweepOutputs; ++o) {
      f.Level().DevXPT(1, 0, LxDevTakeData2{}, 1 + (o + sweep) % kSweepOutputs, kSweepOutputs + 1 + o);
      f.Queue().ExecuteFirstCommandInQueue();
    }
    const auto taken = Clock::now();
    if (!rtr_saved_state::WaitUntilAllSaved()) state.SkipWithError("a save did not finish");
    takesMs += std::chrono::duration<double, std::milli>(taken - start).count();
    savedMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  CPersistentRtrPort::SetFileEnabled(false);
  const double sweeps = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["takes_ms"] = takesMs / sweeps;
  state.counters["on_disk_ms"] = savedMs / sweeps;
  state.SetLabel(persist ? "saved crosspoints on (goal: takes_ms within 1.2x of off)" : "saved crosspoints off (baseline)");
}
BENCHMARK(BM_SweepOf1024ChangedOutputs)->ArgName("persist")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

constexpr int kRouters = 8;
constexpr std::int32_t kPorts = 1024;

void BM_MemoryOf8RoutersOf1024x1024(benchmark::State& state) {
  rtr_testing::TempUserLocalRoot();
  for (auto _ : state) {
    const std::size_t before = g_allocated;
    std::vector<std::unique_ptr<rtr_testing::LevelFixture>> routers;
    for (int r = 0; r < kRouters; ++r)
      routers.push_back(std::make_unique<rtr_testing::LevelFixture>(rtr_testing::SmallLevel(r + 1, 1, kPorts)));
    state.counters["bytes"] = static_cast<double>(g_allocated - before);
    state.counters["bytes_per_port"] = static_cast<double>(g_allocated - before) / (kRouters * 2 * kPorts);
  }
}
BENCHMARK(BM_MemoryOf8RoutersOf1024x1024)->Iterations(1);

void BM_BaselineBareCrosspointTable(benchmark::State& state) {
  for (auto _ : state) {
    const std::size_t before = g_allocated;
    std::vector<std::vector<LxOutputXPT>> tables(kRouters, std::vector<LxOutputXPT>(kPorts));
    benchmark::DoNotOptimize(tables.data());
    state.counters["bytes"] = static_cast<double>(g_allocated - before);
  }
}
BENCHMARK(BM_BaselineBareCrosspointTable)->Iterations(1);

}  // namespace

// Counts what the model allocates; frees are not subtracted, the figures are what building takes.
void* operator new(std::size_t size) {
  g_allocated += size;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
