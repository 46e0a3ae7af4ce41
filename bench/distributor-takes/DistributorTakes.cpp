// Device takes through the distributor beside the same takes straight to the router server, and
// a salvo of 1,024 takes beside the same takes one call each (README.md).
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "common/BenchRoot.h"
#include "common/BusFloors.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "SingleControllerSystem.h"
#include "TestSalvos.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSamples = 2000;
constexpr int kCallers = 4;
constexpr auto kThroughputTime = std::chrono::seconds(2);
constexpr auto kNotificationTimeout = std::chrono::seconds(5);
constexpr std::int32_t kUser = 2, kDst = 33, kSrc = 5, kVideo = 1, kRouter = 1;
constexpr int kSalvoTakes = 1024, kDsts = 32, kSalvoRuns = 5;
constexpr std::int32_t kSalvoId = 100;

// Remembers the last source each destination was told of, and when.
class Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard guard(m_lock);
      for (const LxDevNotifyData& c : changes) {
        if (c.lDstVLID == kVideo) m_last[c.lDstDevID] = {c.lSrcDevID, now};
      }
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // When `dst` was told of `src`, not before `since`; nullopt when it was not within the time-out.
  std::optional<Clock::time_point> WaitForChange(std::int32_t dst, std::int32_t src, Clock::time_point since) {
    std::unique_lock guard(m_lock);
    const auto told = [&] {
      const auto it = m_last.find(dst);
      return it != m_last.end() && it->second.first == src && it->second.second >= since;
    };
    if (!m_changed.wait_for(guard, kNotificationTimeout, told)) return std::nullopt;
    return m_last[dst].second;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::int32_t, std::pair<std::int32_t, Clock::time_point>> m_last;
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

using TakeFn = std::function<bool(std::int32_t dst, std::int32_t src)>;

// One take per call, its source changing every time: the call's latency, the latency to the
// sink's notification of that take, and the takes/s of four callers on destinations of their own.
void Measure(const char* name, const TakeFn& take, Sink& sink) {
  std::vector<double> call, notified;
  for (int i = 0; i < kSamples; ++i) {
    const std::int32_t src = kSrc + i % 2;
    const auto begin = Clock::now();
    if (!take(kDst, src)) {
      std::printf("%s: a take failed\n", name);
      return;
    }
    call.push_back(Micros(Clock::now() - begin));
    const std::optional<Clock::time_point> told = sink.WaitForChange(kDst, src, begin);
    if (!told) {
      std::printf("%s: a take was never notified\n", name);
      return;
    }
    notified.push_back(Micros(*told - begin));
  }
  std::atomic<long> count{0};
  std::vector<std::thread> callers;
  const auto stop = Clock::now() + kThroughputTime;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      for (int n = 0; Clock::now() < stop; ++n) {
        if (take(kDst + 1 + c, kSrc + n % 2)) ++count;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  std::printf("%-34s take p50 %8.1f us  p99 %8.1f us | notified p50 %8.1f us  p99 %8.1f us | %8.0f takes/s\n", name,
              Percentile(call, 0.5), Percentile(call, 0.99), Percentile(notified, 0.5), Percentile(notified, 0.99),
              static_cast<double>(count.load()) / std::chrono::duration<double>(kThroughputTime).count());
}

LxDevTakeData2 VideoTake(std::int32_t src) {
  LxDevTakeData2 take{};
  take.lDstVLID = kVideo;
  take.lSrcDevID = src;
  take.lSrcVLID = kVideo;
  return take;
}

// The same takes straight to the router server and through the distributor.
// The router server's sink calls the benchmark's own sink: the take through the router server alone
// crosses the bus twice on its way to the notification, through the distributor three times.
void MeasureTakes(const char* where, ILxRtrServer6Itf* rtrServer, ILxDevControl2Itf* distributor, Sink& sink,
                  const lx::bench::BusFloors& floors) {
  Measure((std::string("router server alone, ") + where).c_str(), [&](std::int32_t dst, std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(rtrServer->TakeByMode(kUser, dst, {{kRouter, VideoTake(src)}}, &statuses, &s)) && s == sLxSuccess;
  }, sink);
  std::printf("  %s\n", lx::bench::FloorsText(floors, 2).c_str());
  Measure((std::string("through the distributor, ") + where).c_str(), [&](std::int32_t dst, std::int32_t src) {
    std::vector<LxStatus> statuses;
    LxStatus s = sLxUnknownSWError;
    return SUCCEEDED(distributor->TakeByMode(kUser, dst, lxbFalse, {VideoTake(src)}, &statuses, &s)) &&
           s == sLxSuccess && statuses == std::vector<LxStatus>{sLxSuccess};
  }, sink);
  std::printf("  %s\n", lx::bench::FloorsText(floors, 3).c_str());
}

// The salvo's takes: 32 rounds over the demo site's 32 destinations.
LxDevTakeData2 SalvoTake(int line, std::int32_t* dst) {
  *dst = kDst + line % kDsts;
  LxDevTakeData2 take{};
  take.lDstVLID = kVideo;
  take.lSrcDevID = 1 + line / kDsts;
  take.lSrcVLID = kVideo;
  return take;
}

HRESULT AddBenchSalvo(const lx::demo::testing::TestSite& site, std::string* error) {
  std::vector<std::string> lines;
  for (int i = 0; i < kSalvoTakes; ++i) {
    std::int32_t dst = 0;
    const LxDevTakeData2 take = SalvoTake(i, &dst);
    lines.push_back("TAKE\t" + std::to_string(dst) + "\t" + std::to_string(take.lDstVLID) + "\t" +
                    std::to_string(take.lSrcDevID) + "\t" + std::to_string(take.lSrcVLID));
  }
  return lx::distributor::testing::AddSalvo(site, kSalvoId, lines, error);
}

// The salvo's takes in one call to many destinations; false when one failed.
bool TakeSalvoInOneCall(ILxDevMultiTakeItf* multi) {
  std::vector<LxDstDevTakeData2> takes;
  for (int i = 0; i < kSalvoTakes; ++i) {
    std::int32_t dst = 0;
    const LxDevTakeData2 take = SalvoTake(i, &dst);
    takes.push_back({dst, take});
  }
  std::vector<LxStatus> statuses;
  LxStatus s = sLxUnknownSWError;
  return SUCCEEDED(multi->TakeByModeForDsts(kUser, lxbFalse, takes, &statuses, &s)) && s == sLxSuccess &&
         statuses == std::vector<LxStatus>(kSalvoTakes, sLxSuccess);
}

// The salvo from ExecuteSalvo to its completion callback, beside its takes one call each and in
// one call to many destinations.
void MeasureSalvo(ILxDevControl2Itf* distributor) {
  ComPtr<ILxDevMultiTakeItf> multi;
  if (FAILED(distributor->QueryInterface(ILxDevMultiTakeItf::kIid, multi.PutVoid()))) {
    std::printf("the distributor takes no multi-destination call\n");
    return;
  }
  std::vector<double> salvo, single, oneCall;
  for (int run = 0; run < kSalvoRuns; ++run) {
    auto client = MakeComObject<lx::distributor::testing::SalvoClient>();
    LxStatus status = sLxUnknownSWError;
    const auto begin = Clock::now();
    if (FAILED(distributor->ExecuteSalvo(kUser, lxbFalse, kSalvoId, client.Get(), &status)) || status != sLxSuccess) {
      std::printf("the salvo was not queued\n");
      return;
    }
    const auto done = client->WaitForCompletions(1, std::chrono::seconds(60));
    salvo.push_back(Micros(Clock::now() - begin) / 1000.0);
    if (done.size() != 1 || done[0].status != sLxSuccess) {
      std::printf("the salvo failed\n");
      return;
    }
    const auto singleBegin = Clock::now();
    for (int i = 0; i < kSalvoTakes; ++i) {
      std::int32_t dst = 0;
      const LxDevTakeData2 take = SalvoTake(i, &dst);
      std::vector<LxStatus> statuses;
      LxStatus s = sLxUnknownSWError;
      if (FAILED(distributor->TakeByMode(kUser, dst, lxbFalse, {take}, &statuses, &s)) || s != sLxSuccess) {
        std::printf("a single take failed\n");
        return;
      }
    }
    single.push_back(Micros(Clock::now() - singleBegin) / 1000.0);
    const auto oneCallBegin = Clock::now();
    if (!TakeSalvoInOneCall(multi.Get())) {
      std::printf("the takes in one call failed\n");
      return;
    }
    oneCall.push_back(Micros(Clock::now() - oneCallBegin) / 1000.0);
  }
  std::printf("%-28s %d crosspoints: salvo (ExecuteSalvo to its callback) p50 %8.1f ms (goal <= 5 ms) | %d single "
              "takes p50 %8.1f ms | the same in one TakeByModeForDsts p50 %8.1f ms\n",
              "salvo through the distributor", kSalvoTakes, Percentile(salvo, 0.5), kSalvoTakes, Percentile(single, 0.5),
              Percentile(oneCall, 0.5));
}

using lx::bench::BenchRoot;
using lx::bench::Registered;
using lx::bench::Shutdown;
using lx::bench::Started;

ComPtr<Sink> RegisteredSink(ILxDevControl2Itf* distributor) {
  ComPtr<ILxDevNotifySource2Itf> source;
  if (FAILED(distributor->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()))) return nullptr;
  auto sink = MakeComObject<Sink>();
  LxStatus status = sLxUnknownSWError;
  if (FAILED(source->DevRegisterNotify(sink.Get(), {{kDst, dncLxXPT}}, &status))) return nullptr;
  return sink;
}

// In front of the tests' router server, which answers and notifies every take at once.
int RunWithFakeRouterServer(const lx::bench::BusFloors& floors) {
  BenchRoot root;
  std::string error;
  if (!root.Start(&error)) {
    std::printf("private bus: %s\n", error.c_str());
    return 1;
  }
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error, root.Path());
  if (!Registered({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_FAKE_RTRSERVER_PROGRAM})) return 1;
  ComPtr<ILxData> data;
  ComPtr<ILxRtrServer6Itf> rtrServer;
  if (FAILED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid())) ||
      FAILED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxRtrServer6Itf::kIid, rtrServer.PutVoid()))) {
    std::printf("the system did not start\n");
    return 1;
  }
  auto distributor = Started<ILxDevControl2Itf>(CLSID_LxDistributorItf, data.Get());
  auto sink = distributor ? RegisteredSink(distributor.Get()) : nullptr;
  if (!sink) {
    std::printf("the distributor did not start\n");
    return 1;
  }
  MeasureTakes("fake router server", rtrServer.Get(), distributor.Get(), *sink, floors);
  Shutdown(distributor);
  return 0;
}

// The real router server and its virtual router, with the controller-state service of a single
// active controller, in a network namespace of this process's own (root only).
int RunWithRealRouterServer(const lx::bench::BusFloors& floors) {
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) {
    std::printf("real router server: not measured (%s)\n", why.c_str());
    return 0;
  }
  BenchRoot root;
  if (!root.Start(&why)) {
    std::printf("private bus: %s\n", why.c_str());
    return 1;
  }
  const lx::testing::SingleControllerService ctrlState(fs::path(root.Path()) / "ctrlstate",
                                                      LX_CTRLSTATE_SERVICE_PROGRAM);
  int code = 1;
  {
    auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &why, root.Path());
    ComPtr<ILxData> data;
    if (SUCCEEDED(AddBenchSalvo(*site, &why)) && lx::distributor::testing::RegisterPlugin(LX_VIRTUAL_PLUGIN, &why) &&
        lx::distributor::testing::RegisterPlugin(LX_LXETHERNET_PLUGIN, &why) &&
        Registered({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM}) &&
        SUCCEEDED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid()))) {
      auto rtrServer = Started<ILxRtrServer6Itf>(CLSID_LxRtrServerImpl, data.Get());
      auto distributor = Started<ILxDevControl2Itf>(CLSID_LxDistributorItf, data.Get());
      auto sink = distributor ? RegisteredSink(distributor.Get()) : nullptr;
      if (rtrServer && sink && lx::distributor::testing::WaitUntilRouterActive(rtrServer.Get(), kRouter)) {
        MeasureTakes("virtual router", rtrServer.Get(), distributor.Get(), *sink, floors);
        MeasureSalvo(distributor.Get());
        code = 0;
      } else {
        std::printf("real router server: the system did not start\n");
      }
      Shutdown(distributor);
      Shutdown(rtrServer);
    } else {
      std::printf("real router server: %s\n", why.c_str());
    }
  }
  return code;
}

}  // namespace

// The real router server runs in a child of its own, whose network namespace it needs, before
// this process starts a thread; the floors are measured before either.
int main() {
  const lx::bench::BusFloors floors = lx::bench::MeasureBusFloors();
  const pid_t child = ::fork();
  if (child == 0) {
    const int code = RunWithRealRouterServer(floors);
    std::fflush(stdout);
    ::_exit(code);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::printf("real router server: failed\n");
  }
  std::fflush(stdout);
  return RunWithFakeRouterServer(floors);
}
