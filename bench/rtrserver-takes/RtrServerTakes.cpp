// Takes through the router server program alone, over the bus, beside a bare bus round trip to
// the same process (README.md).
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "common/BusFloors.h"
#include "common/FailedCall.h"
#include "common/DiskFloors.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kSamples = 1000;
constexpr int kCallers = 4;
constexpr auto kThroughputTime = 2s;
// Demo site: sources 1..32, destinations 33..64; video is level 1 on the virtual router 1.
constexpr std::int32_t kUser = 2, kDst = 33, kVideo = 1, kVideoLevel = 1, kRouter = 1, kOutput = 1;
constexpr std::int32_t kDsts = 32;
constexpr int kSalvoTakes = 1024, kSalvoRuns = 20;

// Remembers the last input that reached output 1 and when.
class PortSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      for (const LxRtrNotifyData3& c : changes)
        if (c.eCriteria == rncLxOutputXPT && c.lOutput == kOutput) m_input = c.lInput;
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // Waits until output 1 shows `input`; false after a second.
  bool WaitFor(std::int32_t input) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 1s, [&] { return m_input == input; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::int32_t m_input = -1;
};

// Counts the calls it gets and the changes they carry: how many changes one call takes to it.
class CountingSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    ++m_calls;
    m_changes += static_cast<long>(changes.size());
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // Calls and changes since the last look.
  std::pair<long, long> Take() { return {m_calls.exchange(0), m_changes.exchange(0)}; }

 private:
  std::atomic<long> m_calls{0}, m_changes{0};
};

// The last input that reached each of the 32 outputs, and when the last of them changed.
class LastChangeSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    const auto now = Clock::now();
    {
      std::lock_guard guard(m_lock);
      for (const LxRtrNotifyData3& c : changes) {
        if (c.eCriteria != rncLxOutputXPT || c.lOutput < 1 || c.lOutput > kDsts) continue;
        m_inputs[c.lOutput] = c.lInput;
        m_lastChange = now;
      }
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // Waits until every output shows `input`: the time of the change that made it so, or nothing
  // after 5 s.
  std::optional<Clock::time_point> WaitAll(std::int32_t input) {
    std::unique_lock guard(m_lock);
    const bool all = m_changed.wait_for(guard, 5s, [&] {
      for (std::int32_t output = 1; output <= kDsts; ++output)
        if (m_inputs[output] != input) return false;
      return true;
    });
    if (!all) return std::nullopt;
    return m_lastChange;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::int32_t, std::int32_t> m_inputs;
  Clock::time_point m_lastChange;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Calls per second of four callers.
double Rate(const std::function<bool()>& call) {
  std::atomic<long> count{0};
  std::vector<std::thread> callers;
  const auto stop = Clock::now() + kThroughputTime;
  for (int i = 0; i < kCallers; ++i)
    callers.emplace_back([&] {
      while (Clock::now() < stop)
        if (call()) ++count;
    });
  for (std::thread& t : callers) t.join();
  return static_cast<double>(count.load()) / std::chrono::duration<double>(kThroughputTime).count();
}

void Print(const char* name, std::vector<double>& samples, double rate) {
  std::printf("%-40s p50 %8.1f us  p99 %8.1f us | %8.0f calls/s (%d callers)\n", name, Percentile(samples, 0.5),
              Percentile(samples, 0.99), rate, kCallers);
}

// `roundsPerSecond` of a take to each of the 32 destinations.
void PrintTakeRate(const char* name, double roundsPerSecond) {
  std::printf("%-40s %8.0f takes/s (%d callers)\n", name, roundsPerSecond * kDsts, kCallers);
}

void PrintBatching(const char* name, std::pair<long, long> callsAndChanges) {
  const auto [calls, changes] = callsAndChanges;
  std::printf("%-40s %8.1f changes a call (%ld changes in %ld calls)\n", name,
              calls > 0 ? static_cast<double>(changes) / static_cast<double>(calls) : 0.0, changes, calls);
}

void Print(const char* name, std::vector<double>& samples) {
  std::printf("%-40s p50 %8.1f us  p99 %8.1f us | one take at a time\n", name, Percentile(samples, 0.5),
              Percentile(samples, 0.99));
}

bool RegisterPlugin(const char* path) {
  void* module = ::dlopen(path, RTLD_NOW);
  auto reg = module ? reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer")) : nullptr;
  return reg != nullptr && reg() == S_OK;
}

bool WaitUntilRouterActive(ILxRtrServer6Itf& server) {
  const auto deadline = Clock::now() + 20s;
  while (Clock::now() < deadline) {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus status = sLxUnknownSWError;
    if (SUCCEEDED(server.GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
        std::find(ids.begin(), ids.end(), kRouter) != ids.end())
      return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

int Measure(ILxRtrServer6Itf& server, const lx::bench::BusFloors& floors, const lx::bench::DiskFloors& disk) {
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  auto sink = MakeComObject<PortSink>();
  LxStatus status = sLxUnknownSWError;
  if (FAILED(server.QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid())) ||
      FAILED(source->RtrPortRegisterNotify(sink.Get(), {{kVideoLevel, kOutput, rncLxOutputXPT}}, &status)) ||
      status != sLxSuccess) {
    std::printf("the sink could not be registered\n");
    return 1;
  }
  const auto roundTrip = [&] {
    std::int32_t count = 0;
    std::vector<std::int32_t> ids;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(server.GetActiveRtrs(&count, &ids, &s)) && s == sLxSuccess;
  };
  const auto videoTake = [](std::int32_t src) {
    LxDevTakeData2 data{};
    data.lDstVLID = kVideo;
    data.lSrcDevID = src;
    data.lSrcVLID = kVideo;
    data.eTakeMode = tmLxAutomatic;
    return LxDevTakeDataWithRtrID2{kRouter, data};
  };
  const auto takeTo = [&](std::int32_t dst, std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(server.TakeByMode(kUser, dst, {videoTake(src)}, &statuses, &s)) && s == sLxSuccess;
  };
  const auto take = [&](std::int32_t src) { return takeTo(kDst, src); };

  std::vector<double> trips;
  for (int i = 0; i < kSamples; ++i) {
    const auto begin = Clock::now();
    if (!roundTrip()) return 1;
    trips.push_back(Micros(Clock::now() - begin));
  }
  Print("bus round trip (GetActiveRtrs)", trips, Rate(roundTrip));
  std::printf("  %s\n", lx::bench::FloorsText(floors, 1).c_str());

  std::vector<double> calls, notified;
  for (int i = 0; i < kSamples; ++i) {
    const std::int32_t src = 2 + i % 2;  // sources 2 and 3: every take changes output 1
    const auto begin = Clock::now();
    if (!take(src)) {
      std::printf("a take failed\n");
      return 1;
    }
    calls.push_back(Micros(Clock::now() - begin));
    if (!sink->WaitFor(src)) {
      std::printf("a take's notification did not come\n");
      return 1;
    }
    notified.push_back(Micros(Clock::now() - begin));
  }
  std::int32_t next = 0;
  Print("take by device (the call)", calls, Rate([&] { return take(2 + (next++ % 2)); }));
  Print("take by device -> port notification", notified);
  std::printf("  %s\n", lx::bench::FloorsText(floors, 2).c_str());
  std::printf("  %s\n", lx::bench::DiskFloorsText(disk).c_str());  // the virtual level saves each take first

  // The demo site's 32 video destinations, a take each: one call per destination beside one call
  // for all of them; every round changes the source.
  std::atomic<int> round{0};
  const auto perDestination = [&] {
    const std::int32_t src = 2 + round++ % 2;
    for (std::int32_t dst = kDst; dst < kDst + kDsts; ++dst)
      if (!takeTo(dst, src)) return false;
    return true;
  };
  const auto inOneCall = [&] {
    const std::int32_t src = 2 + round++ % 2;
    std::vector<LxDstDevTakeDataWithRtrID> takes;
    for (std::int32_t dst = kDst; dst < kDst + kDsts; ++dst) takes.push_back({dst, videoTake(src)});
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(server.TakeByModeForDsts(kUser, takes, &statuses, &s)) && s == sLxSuccess;
  };
  // A second sink, registered for the 32 outputs, shows how many changes each call carries.
  auto counter = MakeComObject<CountingSink>();
  std::vector<LxRtrNotifyRequest2> outputs;
  for (std::int32_t output = 1; output <= kDsts; ++output) outputs.push_back({kVideoLevel, output, rncLxOutputXPT});
  if (FAILED(source->RtrPortRegisterNotify(counter.Get(), outputs, &status)) || status != sLxSuccess) {
    std::printf("the counting sink could not be registered\n");
    return 1;
  }
  PrintTakeRate("32 destinations, a TakeByMode each", Rate(perDestination));
  PrintBatching("  its notifications to a sink of the 32", counter->Take());
  PrintTakeRate("32 destinations in one TakeByModeForDsts", Rate(inOneCall));
  PrintBatching("  its notifications to a sink of the 32", counter->Take());
  source->RtrPortCancelNotify(counter.Get(), &status);

  // A salvo's size in one call: 1,024 takes, 32 rounds over the 32 destinations. The takes of
  // the rates above can still fill the router's command queue (it refuses a take beyond 10,000
  // with sLxRetry), so each call starts once a take queued after them has been made.
  const auto queueDrained = [&] {
    constexpr std::int32_t kDrainSource = 1;  // output 1 shows 2, 3 or 32 before each call
    for (int attempt = 0; attempt < 300; ++attempt) {
      if (take(kDrainSource)) {
        for (int second = 0; second < 30; ++second)
          if (sink->WaitFor(kDrainSource)) return true;
        return false;
      }
      std::this_thread::sleep_for(100ms);  // the queue is full: let it drain
    }
    return false;
  };
  // The salvo's last round takes a source that no output shows before it (never 1, the drain's,
  // nor the last run's), so that its change reaches the sink of the 32 whatever was merged.
  auto lastChanges = MakeComObject<LastChangeSink>();
  if (FAILED(source->RtrPortRegisterNotify(lastChanges.Get(), outputs, &status)) || status != sLxSuccess) {
    std::printf("the last-change sink could not be registered\n");
    return 1;
  }
  std::vector<double> salvoSized, salvoLastChange;
  for (int run = 0; run < kSalvoRuns; ++run) {
    if (!queueDrained()) {
      std::printf("the router's command queue did not drain\n");
      return 1;
    }
    const std::int32_t lastSource = 2 + run % (kDsts - 1);
    std::vector<LxDstDevTakeDataWithRtrID> takes;
    for (int i = 0; i < kSalvoTakes; ++i) {
      const bool lastRound = i / kDsts == kSalvoTakes / kDsts - 1;
      takes.push_back({kDst + i % kDsts, videoTake(lastRound ? lastSource : 1 + i / kDsts)});
    }
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    const auto begin = Clock::now();
    const HRESULT hr = server.TakeByModeForDsts(kUser, takes, &statuses, &s);
    if (FAILED(hr) || s != sLxSuccess) {
      lx::bench::PrintFailedCall("the salvo-sized call", hr, s, statuses);
      return 1;
    }
    salvoSized.push_back(Micros(Clock::now() - begin));
    const auto last = lastChanges->WaitAll(lastSource);
    if (!last) {
      std::printf("the salvo's last changes did not all reach the sink\n");
      return 1;
    }
    salvoLastChange.push_back(Micros(*last - begin));
  }
  Print("1,024 takes in one TakeByModeForDsts", salvoSized);
  Print("  -> the last change at a sink of the 32", salvoLastChange);
  source->RtrPortCancelNotify(lastChanges.Get(), &status);
  source->RtrPortCancelNotify(sink.Get(), &status);
  return 0;
}

int Run() {
  // Before anything of the benchmark runs: the floors fork a server process.
  const lx::bench::BusFloors floors = lx::bench::MeasureBusFloors();
  const lx::bench::DiskFloors disk = lx::bench::MeasureDiskFloors();
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) {
    std::printf("needs a network namespace of its own (root): %s\n", why.c_str());
    return 1;
  }
  std::string pattern = (fs::temp_directory_path() / "lxrtrbench.XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return 1;
  const std::string root = pattern;
  ::setenv("LX_INSTALL_ROOT", root.c_str(), 1);
  ::setenv("LX_USERLOCAL_ROOT", (root + "/userlocal").c_str(), 1);
  ::unsetenv("LX_REGISTRY_DIR");
  std::string error;
  auto bus = lx::bus::PrivateBus::Start(root + "/run", root + "/share/dbus-1/services", &error);
  if (!bus) {
    std::printf("private bus: %s\n", error.c_str());
    return 1;
  }
  ::setenv("LX_BUS_ADDRESS", bus->Address().c_str(), 1);
  // As a subscriber on a hot path does: the router server's sink calls, and once linked this
  // process's calls to it, go over a direct link.
  if (FAILED(lx::bus::OfferDirectLinks())) std::printf("no direct links offered: the sinks are called through the bus\n");
  auto controllerState =
      std::make_unique<lx::testing::SingleControllerService>(root + "/ctrlstate", LX_CTRLSTATE_SERVICE_PROGRAM);
  int code = 1;
  {
    auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error, root);
    bool ready = site && controllerState->Started() && RegisterPlugin(LX_VIRTUAL_PLUGIN);
    for (const char* program : {LX_LXDB_PROGRAM, LX_RTRSERVER_PROGRAM})
      ready = ready && std::system(("'" + std::string(program) + "' /RegServer").c_str()) == 0;
    ComPtr<ILxData> data;
    ComPtr<ILxRtrServer6Itf> server;
    ComPtr<ILxMajorComponentItf> major;
    LxStatus status = sLxUnknownSWError;
    ready = ready && SUCCEEDED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid())) &&
            SUCCEEDED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxRtrServer6Itf::kIid,
                                       server.PutVoid())) &&
            SUCCEEDED(server.As(major)) && SUCCEEDED(major->Initialize(data.Get(), 0, &status)) &&
            status == sLxSuccess && WaitUntilRouterActive(*server);
    if (ready) {
      code = Measure(*server, floors, disk);
    } else {
      std::printf("the router server did not start\n");
    }
    if (major) major->Shutdown();
  }
  bus.reset();
  controllerState.reset();
  std::error_code ec;
  fs::remove_all(root, ec);
  return code;
}

}  // namespace

int main() { return Run(); }
