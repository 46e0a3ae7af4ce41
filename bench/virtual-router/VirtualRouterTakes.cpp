// Takes per second through the virtual router plug-in, created by CLSID from its shared object
// and called in-process as the router server calls it, beside an empty virtual call in the same
// run. A take on a persistent level is answered once its record is in the level's journal on
// the disk: single takes from one and from eight threads (whose records share the disk waits),
// single takes pipelined as the router server makes them (applied without waiting for the save,
// a second thread waiting for the saves in order), and batches of 256 takes a call, beside the
// floor of a durable append printed first.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/DiskFloors.h"

#include "Interfaces/LxRtrProtocol.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

constexpr std::int32_t kInMemoryLevel = 1;
constexpr std::int32_t kPersistentLevel = 2;
constexpr std::int32_t kPorts = 64;

LxPhysLvlInfo3 Level(std::int32_t number, std::int32_t signalType) {
  LxPhysLvlInfo3 info;
  info.lLvlID = 900 + number;
  info.lLvlNum = number;
  info.lInputStart = 1;
  info.lInputEnd = kPorts;
  info.lOutputStart = 1;
  info.lOutputEnd = kPorts;
  info.lSignalType = signalType;
  return info;
}

struct Site {
  lx::testing::TempInstallRoots roots;
  ComPtr<ILxRtrProtocol4Itf> protocol;

  Site() {
    void* module = dlopen(LX_VIRTUAL_PLUGIN, RTLD_NOW);
    if (module == nullptr) throw std::runtime_error(dlerror());
    auto reg = reinterpret_cast<HRESULT (*)()>(dlsym(module, "DllRegisterServer"));
    if (reg == nullptr || FAILED(reg())) throw std::runtime_error("the plug-in does not register");
    if (FAILED(CoCreateInstance(CLSID_LxRtrProtocolVirtualImpl, nullptr, CLSCTX_INPROC_SERVER,
                                ILxRtrProtocol4Itf::kIid, protocol.PutVoid()))) {
      throw std::runtime_error("the plug-in's class cannot be created");
    }
    LxStatus status = sLxSuccess;
    protocol->Initialize("", "CPt_900", llmLxErrors, 900, &status);
    ComPtr<ILxRtrProtocolVirtualItf> levels;
    protocol.As(levels);
    levels->AddLvl(Level(kInMemoryLevel, 0));
    levels->AddLvl(Level(kPersistentLevel, 1));
  }
};

Site& TheSite() {
  static Site site;
  return site;
}

// The baseline: one call through a vtable that does nothing.
struct Callee {
  virtual ~Callee() = default;
  virtual HRESULT Call(std::int32_t, LxStatus*) = 0;
};
struct EmptyCallee : Callee {
  __attribute__((noinline)) HRESULT Call(std::int32_t, LxStatus* status) override {
    *status = sLxSuccess;
    return S_OK;
  }
};

void BM_EmptyVirtualCall(benchmark::State& state) {
  EmptyCallee empty;
  Callee* callee = &empty;
  benchmark::DoNotOptimize(callee);
  LxStatus status = sLxSuccess;
  for (auto _ : state) {
    callee->Call(1, &status);
    benchmark::DoNotOptimize(status);
  }
  state.SetItemsProcessed(state.iterations());
}

// Every take changes its output: the inputs walk round the level.
void RunTakes(benchmark::State& state, std::int32_t level) {
  ILxRtrProtocol4Itf* protocol = TheSite().protocol.Get();
  std::int32_t n = 0;
  LxStatus status = sLxSuccess;
  for (auto _ : state) {
    const std::int32_t output = n % kPorts + 1;
    const std::int32_t input = (n / kPorts + output) % kPorts + 1;
    protocol->SetOutputXPT(tmLxAutomatic, 1, level, input, output, &status);
    if (status != sLxSuccess) state.SkipWithError("a take failed");
    ++n;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_VirtualRouterTake(benchmark::State& state) { RunTakes(state, kInMemoryLevel); }
void BM_VirtualRouterTakePersistent(benchmark::State& state) { RunTakes(state, kPersistentLevel); }

// 256 takes in one call, every one a change, on the persistent level.
void BM_VirtualRouterTakePersistentBatch(benchmark::State& state) {
  ComPtr<ILxRtrProtocolEx3Itf> ex;
  TheSite().protocol.As(ex);
  constexpr std::int32_t kBatch = 256;
  std::int32_t round = 0;
  for (auto _ : state) {
    std::vector<LxShareRtrXPT> takes;
    for (std::int32_t i = 0; i < kBatch; ++i) {
      const std::int32_t output = i % kPorts + 1;
      takes.push_back({kPersistentLevel, 0, static_cast<std::uint32_t>((round + i / kPorts + output) % kPorts + 1),
                       static_cast<std::uint32_t>(output)});
    }
    std::vector<LxStatus> statuses(takes.size(), sLxUnknownSWError);
    LxStatus status = sLxUnknownSWError;
    ex->SetOutputXPTs(takes, &statuses, &status);
    if (status != sLxSuccess) state.SkipWithError("a batch failed");
    ++round;
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Single takes made as the router server's pipeline makes them: this thread applies each take
// without waiting for its save and hands the call to a committer thread, which waits for the
// saves in order (its wait makes every record handed over before it durable at once).
void BM_VirtualRouterTakePersistentPipelined(benchmark::State& state) {
  ComPtr<ILxRtrProtocolUnsavedTakesItf> unsaved;
  TheSite().protocol.As(unsaved);
  std::mutex lock;
  std::condition_variable changed;
  std::deque<std::int32_t> calls;  // at most kInFlight
  constexpr std::size_t kInFlight = 64;
  bool done = false;
  bool failed = false;
  std::thread committer([&] {
    std::unique_lock guard(lock);
    for (;;) {
      changed.wait(guard, [&] { return done || !calls.empty(); });
      if (calls.empty()) return;
      const std::int32_t call = calls.front();
      guard.unlock();
      LxStatus saved = sLxUnknownSWError;
      std::vector<LxStatus> takes(1, sLxSuccess);  // the call's one take
      unsaved->WaitTakesSaved(call, 5000, &takes, &saved);
      guard.lock();
      failed = failed || saved != sLxSuccess;
      calls.pop_front();
      changed.notify_all();
    }
  });
  std::int32_t n = 0;
  for (auto _ : state) {
    const std::int32_t output = n % kPorts + 1;
    const std::vector<LxShareRtrXPT> take{{kPersistentLevel, 1, static_cast<std::uint32_t>((n / kPorts + output) % kPorts + 1),
                                           static_cast<std::uint32_t>(output)}};
    std::vector<LxStatus> statuses(1, sLxUnknownSWError);
    std::int32_t call = 0;
    LxStatus status = sLxUnknownSWError;
    unsaved->SetOutputXPTsUnsaved(take, &statuses, &call, &status);
    if (status != sLxSuccess) state.SkipWithError("a take failed");
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return calls.size() < kInFlight; });
    calls.push_back(call);
    changed.notify_all();
    ++n;
  }
  {
    std::unique_lock guard(lock);
    changed.wait(guard, [&] { return calls.empty(); });  // every save waited for, inside the timing
    done = true;
  }
  changed.notify_all();
  committer.join();
  if (failed) state.SkipWithError("a save failed");
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EmptyVirtualCall);
BENCHMARK(BM_VirtualRouterTake);
BENCHMARK(BM_VirtualRouterTakePersistent)->Iterations(200)->UseRealTime();
BENCHMARK(BM_VirtualRouterTakePersistent)->Iterations(200)->Threads(8)->UseRealTime();
BENCHMARK(BM_VirtualRouterTakePersistentPipelined)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_VirtualRouterTakePersistentBatch)->Iterations(100)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  std::printf("%s\n", lx::bench::DiskFloorsText(lx::bench::MeasureDiskFloors()).c_str());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
