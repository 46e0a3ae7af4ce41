// The router model's costs, each beside a baseline measured in the same run:
// - one take through the command queue, the command and the level into a plug-in that answers
//   at once (p50, p99), beside the same plug-in call made directly through the control point;
// - the memory of 8 routers of 1,024 inputs and 1,024 outputs, beside the bare crosspoint
//   table (one input and status per output) of the same routers.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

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
