// Takes per second through the virtual router plug-in, created by CLSID from its shared object
// and called in-process as the router server calls it, beside an empty virtual call in the same
// run. A take on a persistent level also replaces its crosspoint file on the disk.
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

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

BENCHMARK(BM_EmptyVirtualCall);
BENCHMARK(BM_VirtualRouterTake);
BENCHMARK(BM_VirtualRouterTakePersistent)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
