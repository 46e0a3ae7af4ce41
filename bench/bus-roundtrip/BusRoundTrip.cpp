// Round-trip time and calls per second of a small call through a generated proxy to a local
// server on a private bus, beside a raw sdbus-c++ ping-pong with the same server process over
// the same bus, in one run. The program is its own server: started by the bus (activation), it
// serves the test class and a raw ping object.
#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <sdbus-c++/sdbus-c++.h>

#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "TestObjects.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRawName = "com.quorvex.LxBusRoundTripRaw";
constexpr const char* kRawPath = "/raw";
constexpr const char* kRawInterface = "com.quorvex.RawPing";

std::string ProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }
std::string ProgramName() { return fs::path(ProgramPath()).filename().string(); }

// The server side: the raw object answers on the bus's event-loop thread, as a hand-written
// sdbus-c++ service would.
int Serve(int argc, char** argv) {
  auto raw = sdbus::createSessionBusConnectionWithAddress(std::getenv("DBUS_STARTER_ADDRESS"));
  raw->requestName(kRawName);
  auto object = sdbus::createObject(*raw, kRawPath);
  object->registerMethod(kRawInterface, "Ping", "i", "i", [](sdbus::MethodCall call) {
    std::int32_t v = 0;
    call >> v;
    auto reply = call.createReply();
    reply << v;
    reply.send();
  });
  object->finishRegistration();
  raw->enterEventLoopAsync();
  return lx::bus::RunLocalServer(argc, argv, ProgramName(),
                                 {{&kLxBusTestClass, "LxBusTest Class", &lx::CreateComInstance<lx::bus::testing::CBusTest>}});
}

struct Site {
  std::string root;
  std::unique_ptr<lx::bus::PrivateBus> bus;
  ComPtr<ILxBusTestItf> object;
};

Site& TheSite() {
  static Site site = [] {
    Site s;
    std::string pattern = (fs::temp_directory_path() / "lxbench.XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    s.root = pattern;
    ::setenv("LX_INSTALL_ROOT", s.root.c_str(), 1);
    ::unsetenv("LX_REGISTRY_DIR");
    std::string error;
    s.bus = lx::bus::PrivateBus::Start(s.root + "/run", s.root + "/share/dbus-1/services", &error);
    if (!s.bus) throw std::runtime_error(error);
    ::setenv("LX_BUS_ADDRESS", s.bus->Address().c_str(), 1);
    lx::bus::LocalServer registrar(ProgramName(), {{&kLxBusTestClass, "LxBusTest Class", nullptr}});
    if (FAILED(registrar.Register(ProgramPath()))) throw std::runtime_error("registration failed");
    if (FAILED(CoCreateInstance(CLSID_LxBusTest, nullptr, CLSCTX_LOCAL_SERVER, ILxBusTestItf::kIid,
                                s.object.PutVoid()))) {
      throw std::runtime_error("the server did not start");
    }
    return s;
  }();
  return site;
}

void BM_ProxyCall(benchmark::State& state) {
  ILxBusTestItf* object = TheSite().object.Get();
  std::int32_t pid = 0;
  for (auto _ : state) {
    if (FAILED(object->GetPid(&pid))) state.SkipWithError("call failed");
    benchmark::DoNotOptimize(pid);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProxyCall)->UseRealTime();
BENCHMARK(BM_ProxyCall)->UseRealTime()->Threads(8);

void BM_RawSdbusPingPong(benchmark::State& state) {
  auto connection = sdbus::createSessionBusConnectionWithAddress(TheSite().bus->Address());
  auto proxy = sdbus::createProxy(*connection, kRawName, kRawPath);
  std::int32_t v = 0;
  for (auto _ : state) {
    auto call = proxy->createMethodCall(kRawInterface, "Ping");
    call << v;
    auto reply = proxy->callMethod(call);
    reply >> v;
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RawSdbusPingPong)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* starter = std::getenv("DBUS_STARTER_ADDRESS"); starter && *starter) return Serve(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  {
    ComPtr<ILxBusTestItf> object = std::move(TheSite().object);
    std::int32_t pid = 0;
    if (object && SUCCEEDED(object->GetPid(&pid))) ::kill(pid, SIGTERM);  // the server ends with the run
  }
  TheSite().bus.reset();
  std::error_code ec;
  fs::remove_all(TheSite().root, ec);
  benchmark::Shutdown();
  return 0;
}
