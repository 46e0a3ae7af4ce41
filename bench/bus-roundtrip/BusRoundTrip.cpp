// Calls through generated proxies to a local server on a private bus, each beside the same
// exchange written with raw sdbus-c++ against the same server process over the same bus, in one
// run: a small call, a call that the server answers after calling back into the caller, a 64 KB
// payload each way, and a call that the server fans out to ten sinks in the caller. Client and
// server run pinned to one CPU each; every case shows its context switches per call (both
// processes), and the end of the run prints generated/raw from the medians of the repetitions.
// The program is its own server: started by the bus (activation), it serves the test class and
// a raw object whose methods run on its connection's event-loop thread, as a hand-written
// sdbus-c++ service would; the raw client has an event loop of its own, as a real service has.
// The raw exchanges run a second time with the threading the system's calls need (every call,
// the sink's included, runs on a worker thread, never on the event loop, so that a call back
// into a process waiting for a reply is served): what a hand-written service that allows call
// backs would cost, beside which the generated layer's own cost shows.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sdbus-c++/sdbus-c++.h>

#include "BenchSystem.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/BusPrefix.h"
#include "Platform/Bus/PrivateBus.h"
#include "TestObjects.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRawName = LX_BUS_PREFIX ".LxBusRoundTripRaw";
constexpr const char* kRawPath = "/raw";
constexpr const char* kRawSinkPath = "/rawsink";
constexpr const char* kRawInterface = LX_BUS_PREFIX ".RawPing";
constexpr int kFanOut = 10;
constexpr std::size_t kPayloadBytes = 64 * 1024;

std::string ProgramPath() { return fs::read_symlink("/proc/self/exe").string(); }
std::string ProgramName() { return fs::path(ProgramPath()).filename().string(); }

// Threads that run raw calls off the event loop: a queue and a few threads, woken outside the
// queue's lock.
class RawWorkers {
 public:
  explicit RawWorkers(int count) {
    for (int i = 0; i < count; ++i) m_threads.emplace_back([this] { Run(); });
  }
  ~RawWorkers() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads) t.join();
  }
  void Post(std::function<void()> task) {
    {
      std::lock_guard lock(m_mutex);
      m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
      m_wake.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
      if (m_stop) return;
      auto task = std::move(m_tasks.front());
      m_tasks.pop_front();
      lock.unlock();
      task();
      lock.lock();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_tasks;
  bool m_stop = false;
  std::vector<std::thread> m_threads;
};

// Registers `name` so that each call runs `handle` on one of `workers`.
void RegisterOnWorkers(sdbus::IObject& object, RawWorkers& workers, const char* name, const char* in,
                       std::function<void(sdbus::MethodCall)> handle) {
  object.registerMethod(kRawInterface, name, in, "i", [&workers, handle](sdbus::MethodCall call) {
    workers.Post([handle, call] { handle(call); });
  });
}

// ---- the server ---------------------------------------------------------------------------

// Calls `method` on the caller's sink `count` times, then answers the sum. On the event loop
// the nested call reads the socket itself; on a worker its reply comes through the event loop.
void CallBackAndAnswer(sdbus::IConnection& connection, sdbus::MethodCall& call, const char* method) {
  std::string owner;
  sdbus::ObjectPath path;
  std::int32_t count = 0;
  call >> owner >> path >> count;
  auto sink = sdbus::createProxy(connection, owner, path);
  std::int32_t sum = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    auto notify = sink->createMethodCall(kRawInterface, method);
    notify << i;
    std::int32_t r = 0;
    sink->callMethod(notify) >> r;
    sum += r;
  }
  auto reply = call.createReply();
  reply << sum;
  reply.send();
}

void RegisterRawServer(sdbus::IConnection& connection, sdbus::IObject& object) {
  object.registerMethod(kRawInterface, "Ping", "i", "i", [](sdbus::MethodCall call) {
    std::int32_t v = 0;
    call >> v;
    auto reply = call.createReply();
    reply << v;
    reply.send();
  });
  object.registerMethod(kRawInterface, "Echo", "s", "s", [](sdbus::MethodCall call) {
    std::string text;
    call >> text;
    auto reply = call.createReply();
    reply << text;
    reply.send();
  });
  // Calls Notify on the caller's sink `count` times, then answers the sum.
  object.registerMethod(kRawInterface, "CallBack", "soi", "i",
                        [&connection](sdbus::MethodCall call) { CallBackAndAnswer(connection, call, "Notify"); });
  static RawWorkers workers(4);
  RegisterOnWorkers(object, workers, "PingOnWorker", "i", [](sdbus::MethodCall call) {
    std::int32_t v = 0;
    call >> v;
    auto reply = call.createReply();
    reply << v;
    reply.send();
  });
  RegisterOnWorkers(object, workers, "CallBackOnWorker", "soi", [&connection](sdbus::MethodCall call) {
    CallBackAndAnswer(connection, call, "NotifyOnWorker");
  });
  object.registerMethod(kRawInterface, "Quit", "", "", [](sdbus::MethodCall call) {
    call.createReply().send();
    lx::bus::PostQuit();
  });
  object.finishRegistration();
}

int Serve(int argc, char** argv) {
  lx::bench::PinToAllowedCpu(1);
  auto raw = sdbus::createSessionBusConnectionWithAddress(std::getenv("DBUS_STARTER_ADDRESS"));
  raw->requestName(kRawName);
  auto object = sdbus::createObject(*raw, kRawPath);
  RegisterRawServer(*raw, *object);
  raw->enterEventLoopAsync();
  const int code = lx::bus::RunLocalServer(argc, argv, ProgramName(),
                                           {{&kLxBusTestClass, "LxBusTest Class",
                                             &lx::CreateComInstance<lx::bus::testing::CBusTest>}});
  raw->leaveEventLoop();
  return code;
}

// ---- the client ---------------------------------------------------------------------------

struct Site {
  std::string root;
  std::unique_ptr<lx::bus::PrivateBus> bus;
  ComPtr<ILxBusTestItf> object;
  std::vector<ComPtr<ILxBusTestSinkItf>> sinks;
  int serverPid = 0;
  std::unique_ptr<sdbus::IConnection> raw;
  std::unique_ptr<RawWorkers> rawWorkers;
  std::unique_ptr<sdbus::IObject> rawSink;
  std::unique_ptr<sdbus::IProxy> rawServer;
};

// Returns once the connection's event loop runs, the thread started by enterEventLoopAsync being
// in it: an asynchronous call's reply reaches its handler through the loop alone. A synchronous
// call made before would read the socket itself and keep the loop out meanwhile, so that a call
// back into this process (the server's CallBack) would wait for that call, and that call for it.
void WaitForEventLoop(sdbus::IConnection& connection) {
  auto daemon = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
  auto call = daemon->createMethodCall("org.freedesktop.DBus", "GetId");
  auto replied = std::make_shared<std::promise<void>>();
  daemon->callMethod(call, [replied](sdbus::MethodReply&, const sdbus::Error*) { replied->set_value(); });
  if (replied->get_future().wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
    throw std::runtime_error("the raw client's event loop did not start");
  }
}

void StartRawClient(Site& s) {
  s.raw = sdbus::createSessionBusConnectionWithAddress(s.bus->Address());
  s.rawSink = sdbus::createObject(*s.raw, kRawSinkPath);
  auto answer = [](sdbus::MethodCall call) {
    std::int32_t v = 0;
    call >> v;
    auto reply = call.createReply();
    reply << v;
    reply.send();
  };
  s.rawSink->registerMethod(kRawInterface, "Notify", "i", "i", answer);
  s.rawWorkers = std::make_unique<RawWorkers>(4);
  RegisterOnWorkers(*s.rawSink, *s.rawWorkers, "NotifyOnWorker", "i", answer);
  s.rawSink->finishRegistration();
  s.raw->enterEventLoopAsync();
  WaitForEventLoop(*s.raw);
  s.rawServer = sdbus::createProxy(*s.raw, kRawName, kRawPath);
}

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
    if (FAILED(s.object->GetPid(&s.serverPid))) throw std::runtime_error("the server does not answer");
    for (int i = 0; i < kFanOut; ++i) s.sinks.push_back(MakeComObject<lx::bus::testing::CTestSink>());
    StartRawClient(s);
    return s;
  }();
  return site;
}

// Ends the server (it leaves its raw loop first, so nothing of it outlives the bus), waits for
// it, then stops the raw client and the bus.
void EndTheSite() {
  Site& s = TheSite();
  s.object = nullptr;
  s.sinks.clear();
  lx::bench::ProcessWatch server(s.serverPid);
  try {
    auto quit = s.rawServer->createMethodCall(kRawInterface, "Quit");
    s.rawServer->callMethod(quit);
  } catch (const sdbus::Error& e) {
    std::fprintf(stderr, "the server did not take the quit: %s\n", e.getMessage().c_str());
  }
  if (!server.WaitForExit(10000)) std::fprintf(stderr, "the server did not end\n");
  s.rawServer.reset();
  s.raw->leaveEventLoop();
  s.rawSink.reset();
  s.rawWorkers.reset();
  s.raw.reset();
  s.bus.reset();
  std::error_code ec;
  fs::remove_all(s.root, ec);
}

// Counts the context switches of both processes over one benchmark.
class SwitchCount {
 public:
  explicit SwitchCount(benchmark::State& state)
      : m_state(state), m_start(lx::bench::ContextSwitches(0) + lx::bench::ContextSwitches(TheSite().serverPid)) {}
  ~SwitchCount() {
    const auto end = lx::bench::ContextSwitches(0) + lx::bench::ContextSwitches(TheSite().serverPid);
    m_state.SetItemsProcessed(m_state.iterations());
    // The switches of the whole run, over the calls of all its threads: reported by one thread.
    if (m_state.thread_index() != 0) return;
    const double calls = static_cast<double>(m_state.iterations()) * m_state.threads();
    m_state.counters["switches/call"] = benchmark::Counter(static_cast<double>(end - m_start) / calls);
  }

 private:
  benchmark::State& m_state;
  long long m_start;
};

// A call that fails (a raw call throws the bus's error, a reply that never came among them) ends
// the case with the failure reported, and the run goes on with the next case.
template <class Call>
void Run(benchmark::State& state, Call&& call) {
  TheSite();
  SwitchCount count(state);
  for (auto _ : state) {
    std::string failure = "call failed";
    try {
      if (call()) continue;
    } catch (const sdbus::Error& e) {
      failure += ": " + e.getName() + ": " + e.getMessage();
    }
    state.SkipWithError(failure.c_str());
    break;
  }
}

std::int32_t RawCall(const char* method, const std::function<void(sdbus::MethodCall&)>& write) {
  auto call = TheSite().rawServer->createMethodCall(kRawInterface, method);
  write(call);
  std::int32_t v = 0;
  TheSite().rawServer->callMethod(call) >> v;
  return v;
}

void BM_Small_Generated(benchmark::State& state) {
  Run(state, [] {
    std::int32_t pid = 0;
    return SUCCEEDED(TheSite().object->GetPid(&pid));
  });
}
void BM_Small_Raw(benchmark::State& state) {
  Run(state, [] { return RawCall("Ping", [](sdbus::MethodCall& c) { c << std::int32_t{7}; }) == 7; });
}

void BM_Small_RawOnWorkers(benchmark::State& state) {
  Run(state, [] { return RawCall("PingOnWorker", [](sdbus::MethodCall& c) { c << std::int32_t{7}; }) == 7; });
}

void BM_Callback_Generated(benchmark::State& state) {
  Run(state, [] {
    std::int32_t r = 0;
    return SUCCEEDED(TheSite().object->CallSink(TheSite().sinks[0].Get(), 0, &r));
  });
}
void BM_Callback_Raw(benchmark::State& state) {
  const std::string self = TheSite().raw->getUniqueName();
  Run(state, [&] {
    RawCall("CallBack", [&](sdbus::MethodCall& c) { c << self << sdbus::ObjectPath(kRawSinkPath) << std::int32_t{1}; });
    return true;
  });
}

void BM_Callback_RawOnWorkers(benchmark::State& state) {
  const std::string self = TheSite().raw->getUniqueName();
  Run(state, [&] {
    RawCall("CallBackOnWorker",
            [&](sdbus::MethodCall& c) { c << self << sdbus::ObjectPath(kRawSinkPath) << std::int32_t{1}; });
    return true;
  });
}

void BM_Payload64K_Generated(benchmark::State& state) {
  const Variant payload(std::string(kPayloadBytes, 'p'));
  Run(state, [&] {
    Variant back;
    return SUCCEEDED(TheSite().object->EchoVariant(payload, &back)) && back.AsText()->size() == kPayloadBytes;
  });
}
void BM_Payload64K_Raw(benchmark::State& state) {
  const std::string payload(kPayloadBytes, 'p');
  Run(state, [&] {
    auto call = TheSite().rawServer->createMethodCall(kRawInterface, "Echo");
    call << payload;
    std::string back;
    TheSite().rawServer->callMethod(call) >> back;
    return back.size() == kPayloadBytes;
  });
}

void BM_FanOut10_Generated(benchmark::State& state) {
  Run(state, [] {
    std::int32_t sum = 0;
    return SUCCEEDED(TheSite().object->CountSinks(TheSite().sinks, &sum)) && sum == kFanOut;
  });
}
void BM_FanOut10_Raw(benchmark::State& state) {
  const std::string self = TheSite().raw->getUniqueName();
  Run(state, [&] {
    RawCall("CallBack", [&](sdbus::MethodCall& c) { c << self << sdbus::ObjectPath(kRawSinkPath) << std::int32_t{kFanOut}; });
    return true;
  });
}

void BM_FanOut10_RawOnWorkers(benchmark::State& state) {
  const std::string self = TheSite().raw->getUniqueName();
  Run(state, [&] {
    RawCall("CallBackOnWorker",
            [&](sdbus::MethodCall& c) { c << self << sdbus::ObjectPath(kRawSinkPath) << std::int32_t{kFanOut}; });
    return true;
  });
}

void BM_Small_Generated_8Threads(benchmark::State& state) {
  Run(state, [] {
    std::int32_t pid = 0;
    return SUCCEEDED(TheSite().object->GetPid(&pid));
  });
}

BENCHMARK(BM_Small_Generated)->UseRealTime();
BENCHMARK(BM_Small_Raw)->UseRealTime();
BENCHMARK(BM_Small_RawOnWorkers)->UseRealTime();
BENCHMARK(BM_Callback_Generated)->UseRealTime();
BENCHMARK(BM_Callback_Raw)->UseRealTime();
BENCHMARK(BM_Callback_RawOnWorkers)->UseRealTime();
BENCHMARK(BM_Payload64K_Generated)->UseRealTime();
BENCHMARK(BM_Payload64K_Raw)->UseRealTime();
BENCHMARK(BM_FanOut10_Generated)->UseRealTime();
BENCHMARK(BM_FanOut10_Raw)->UseRealTime();
BENCHMARK(BM_FanOut10_RawOnWorkers)->UseRealTime();
BENCHMARK(BM_Small_Generated_8Threads)->UseRealTime()->Threads(8);

}  // namespace

int main(int argc, char** argv) {
  if (const char* starter = std::getenv("DBUS_STARTER_ADDRESS"); starter && *starter) return Serve(argc, argv);
  lx::bench::PinToAllowedCpu(0);  // before any thread starts: all of the client's threads share it
  std::vector<char*> args = lx::bench::WithDefaultRepetitions(argc, argv, 5);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  lx::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const char* pair : {"Small", "Callback", "Payload64K", "FanOut10"}) reporter.PrintRatio(pair);
  EndTheSite();
  benchmark::Shutdown();
  return 0;
}
