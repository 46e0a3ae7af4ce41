// A take across two routers over a tieline beside a take on one router, in one run: the
// crosspoint connector and the tieline monitor in process, over a router that makes every
// crosspoint at once and reports it when the benchmark hands the reports on (README.md).
#include <benchmark/benchmark.h>

#include <memory>
#include <thread>

#include "CrosspointService.h"
#include "TielineTestSite.h"

namespace {

using namespace lx::tieline;
using namespace lx::tieline::test;

const Link kTieline{1, {1, 30}, {2, 30}};

// Source device 5 is input 5 of level 1, destination device 101 output 1 of level 2.
class Lookups final : public CConnectorLookups {
 public:
  bool PhysicalPort(std::int32_t device, std::int32_t, LxPortDirection direction, Port* port) override {
    *port = direction == kLxPortSource ? Port{1, device} : Port{2, device - 100};
    return true;
  }
  std::set<std::int32_t> SignalTypes(std::int32_t) override { return {1}; }
  bool IsCoherent(std::int32_t) override { return false; }
  std::int32_t CoherentDelay(std::int32_t) override { return 0; }
  std::vector<const CTielinePath*> TielinePaths(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
    return {&m_path};
  }

 private:
  CTielinePath m_path{1, 1, 2, 1, 11, 1};
};

struct Bench {
  Bench() : site(Config()) {
    ConnectorContext context;
    context.rtrControl = site.router.Get();
    context.notifySource = site.router.Get();
    context.monitor = &site.monitor;
    context.lookups = &lookups;
    service = std::make_unique<CCrosspointService>(context);
  }
  static FakeConfig Config() {
    FakeConfig c;
    AddLevels(c, 2);
    AddLinks(c, {kTieline});
    AddPath(c, 11, 1, {kTieline});
    return c;
  }
  // Hands the router's reports on until it has received `count` takes in all, then once more.
  void ReportUntil(std::size_t count) {
    while (site.router->TakeCount() < count) {
      site.router->Deliver();
      std::this_thread::yield();
    }
    site.router->Deliver();
  }

  Site site;
  Lookups lookups;
  std::unique_ptr<CCrosspointService> service;
};

void OneRouterTake(benchmark::State& state) {
  Bench bench;
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  for (auto _ : state) {
    bench.site.router->TakeByMode(7, {{1, 5, 1, tmLxAutomatic, {}}}, &statuses, &status);
    bench.ReportUntil(bench.site.router->TakeCount());
  }
}

void TwoHopTake(benchmark::State& state) {
  Bench bench;
  const LxDevTakeData2 take{2, 5, 1, tmLxAutomatic, {}};
  for (auto _ : state) {
    const std::size_t before = bench.site.router->TakeCount();
    const CCrosspointService::Routes routes = bench.service->RouteTakesWithTielines(7, 101, {take}, 0);
    bench.ReportUntil(before + 2);  // the second hop goes once the first is reported
    benchmark::DoNotOptimize(routes.outcome->Wait());  // answered once both hops are made
  }
}

}  // namespace

BENCHMARK(OneRouterTake)->UseRealTime();
BENCHMARK(TwoHopTake)->UseRealTime();
BENCHMARK_MAIN();
