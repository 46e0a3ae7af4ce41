// Takes per second and per-take latency (p50, p99) through the LXEP plug-in against the router
// emulator on loopback, beside a raw LXEP take request and its reply on a socket of the same
// kind to the same emulator, in one run.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "Interfaces/LxRtrProtocol.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace {

using Clock = std::chrono::steady_clock;
// Takes walk outputs 1 to 1000 and wrap: a counter of 999 gives output 1000, and 1000 gives output
// 1 again.
constexpr std::uint32_t kOutputs = 1000;

struct Site {
  lx::testing::TempInstallRoots roots;
  std::unique_ptr<lx::testing::EmulatorProcess> emulator;
  ComPtr<ILxRtrProtocol4Itf> plugin;
  ComPtr<ILxRtrProtocolEx3Itf> ex;
  CEnetConnLxepRtr raw;
};

// Built on the first call and shared by the three benchmarks, so setup falls outside their timed
// loops. The object is never deleted, so no member's destructor runs at exit. A throw leaves the
// static unset, and a later call would start the setup again.
Site& TheSite() {
  static Site* site = [] {
    // The final 0 keeps a value already in the environment. Set before the emulator starts and the
    // plug-in loads, so both can see it.
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    auto* s = new Site;
    s->emulator = std::make_unique<lx::testing::EmulatorProcess>(
        std::vector<std::string>{"1", "1", "1000", "1", "1000", "0"});
    // The module is never closed, because the plug-in object's code lives in it.
    void* module = dlopen(LX_LXETHERNET_PLUGIN, RTLD_NOW);
    auto reg = module ? reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer")) : nullptr;
    // The order matters: the class is registered before it is created, and a failed load or lookup
    // leaves reg null and stops the chain there.
    if (reg == nullptr || reg() != S_OK ||
        CoCreateInstance(CLSID_LxRtrProtocolLxEthernetImpl, nullptr, CLSCTX_INPROC_SERVER,
                         ILxRtrProtocol4Itf::kIid, s->plugin.PutVoid()) != S_OK ||
        s->plugin.As(s->ex) != S_OK) {
      throw std::runtime_error("cannot create the LXEP plug-in");
    }
    LxStatus status = sLxUnknownSWError;
    s->plugin->Initialize("E1,127.0.0.1,HP:" + std::to_string(s->emulator->Port()), "CPt_1",
                          llmLxErrors, 1, &status);
    s->plugin->OpenCommChannel(lxbTrue, &status);
    if (status != sLxSuccess) throw std::runtime_error("cannot open the LXEP plug-in's channel");
    CEnetConnectionStatus open;
    if (!s->raw.OpenTcp(s->emulator->Port(), htonl(INADDR_LOOPBACK), 0, open)) {
      throw std::runtime_error("cannot open the raw connection");
    }
    return s;
  }();
  return *site;
}

// Latency of every iteration, reported as p50 and p99 in microseconds.
class Latencies {
 public:
  void Add(Clock::duration d) { m_us.push_back(std::chrono::duration<double, std::micro>(d).count()); }
  void Report(benchmark::State& state, double takesPerIteration) {
    // A run whose first raw take failed has no samples, and the indexing below needs at least one.
    if (m_us.empty()) return;
    std::sort(m_us.begin(), m_us.end());
    state.counters["p50_us"] = m_us[m_us.size() / 2];
    // With 1000 samples this is index 990 of the sorted list, and p50 above is index 500.
    state.counters["p99_us"] = m_us[std::min(m_us.size() - 1, m_us.size() * 99 / 100)];
    // The library divides this total by the run's elapsed time, which includes the work between
    // samples, so it is not simply the inverse of the mean latency.
    state.counters["takes_per_s"] = benchmark::Counter(
        takesPerIteration * static_cast<double>(m_us.size()), benchmark::Counter::kIsRate);
  }

 private:
  std::vector<double> m_us;
};

void RawTakeRequestAndReply(benchmark::State& state) {
  Site& site = TheSite();
  Latencies latencies;
  std::uint32_t output = 0;
  for (auto _ : state) {
    const lx::lxeprtr::TakeRecord take[] = {{1, 1, 2, output++ % kOutputs + 1}};
    const auto request = site.raw.BuildRequest(0x50, lx::lxeprtr::TakeBody(take));
    std::uint32_t reply[7];
    CEnetConnLxepStatus status;
    // The clock starts once the request is encoded, so the raw figure covers only the exchange,
    // while the plug-in's covers its whole call.
    const auto start = Clock::now();
    if (!site.raw.Transact(request, 0x80000050u, reply, status, 1000, 0, 0)) {
      state.SkipWithError("raw take failed");
      break;
    }
    latencies.Add(Clock::now() - start);
  }
  latencies.Report(state, 1);
}

void PluginSingleTake(benchmark::State& state) {
  Site& site = TheSite();
  Latencies latencies;
  std::int32_t output = 0;
  for (auto _ : state) {
    LxStatus status = sLxUnknownSWError;
    const auto start = Clock::now();
    site.plugin->SetOutputXPT(tmLxAutomatic, 1, 1, 3, output++ % kOutputs + 1, &status);
    latencies.Add(Clock::now() - start);
    if (status != sLxSuccess) {
      state.SkipWithError("plug-in take failed");
      break;
    }
  }
  latencies.Report(state, 1);
}

void PluginBatchOfTakes(benchmark::State& state) {
  Site& site = TheSite();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<LxShareRtrXPT> takes;
  // With 1024 takes, the last 24 wrap round to outputs 1 to 24, so those appear twice in one
  // batch; 510 takes have no repeats.
  for (std::uint32_t i = 0; i < count; ++i) takes.push_back({1, 1, 4, i % kOutputs + 1});
  Latencies latencies;
  for (auto _ : state) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxUnknownSWError;
    const auto start = Clock::now();
    site.ex->SetOutputXPTs(takes, &statuses, &status);
    latencies.Add(Clock::now() - start);
    if (status != sLxSuccess) {
      state.SkipWithError("plug-in batch failed");
      break;
    }
  }
  // The percentiles here are for a whole batch call; only the rate is scaled by count to single
  // takes.
  latencies.Report(state, count);
}

}  // namespace

// Wall time is used because much of a take is spent waiting on the emulator's process, which this
// thread's CPU time would leave out.
BENCHMARK(RawTakeRequestAndReply)->UseRealTime();
BENCHMARK(PluginSingleTake)->UseRealTime();
BENCHMARK(PluginBatchOfTakes)->Arg(510)->Arg(1024)->UseRealTime();

BENCHMARK_MAIN();
