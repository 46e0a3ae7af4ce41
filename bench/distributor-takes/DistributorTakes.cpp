// Device takes through the distributor beside the same takes straight to the router server, and
// a salvo of 1,024 takes on a virtual and on an LXEP level, to its completion callback and to the
// last of its changes at a sink, beside the same takes one call each (README.md).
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

#include "Database/DemoSite.h"
#include "Database/testutils/TestSite.h"
#include "common/BenchRoot.h"
#include "common/BusFloors.h"
#include "common/DiskFloors.h"
#include "common/FailedCall.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "Platform/Sys/ChildProcess.h"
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
// The demo site's first audio level, on the LXEP router (the router emulator).
constexpr std::int32_t kLxepAudio = 2, kLxepRouter = 2;
constexpr int kSalvoTakes = 1024, kDsts = 32, kSalvoRuns = 5;

// A salvo of kSalvoTakes takes on one level, in rounds over the level's destinations from kDst:
// round r takes source 1 + r mod 31, and the last take to each destination source 32, which none
// showed before in the salvo.
struct SalvoLevel {
  const char* name;
  std::int32_t level;
  int dsts;  // the demo site's last four destinations carry video only
  std::int32_t salvoId;
};
constexpr SalvoLevel kVirtualSalvo{"virtual level", kVideo, kDsts, 100}, kLxepSalvo{"LXEP level", kLxepAudio, 28, 101};
constexpr std::int32_t kSalvoLastSource = 32;

// Remembers the last source each destination level was told of, and when.
class Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    const Clock::time_point now = Clock::now();
    {
      std::lock_guard guard(m_lock);
      for (const LxDevNotifyData& c : changes) {
        m_last[{c.lDstDevID, c.lDstVLID}] = {c.lSrcDevID, now};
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
  // When `dst` was told of `src` on the video level, not before `since`; nullopt when it was not
  // within the time-out.
  std::optional<Clock::time_point> WaitForChange(std::int32_t dst, std::int32_t src, Clock::time_point since) {
    return WaitForAll(kVideo, dst, 1, src, since);
  }
  // When the last of destinations first..first+count-1 was told of `src` on `level`, each not
  // before `since`; nullopt when they were not all within the time-out.
  std::optional<Clock::time_point> WaitForAll(std::int32_t level, std::int32_t first, int count, std::int32_t src,
                                              Clock::time_point since) {
    std::unique_lock guard(m_lock);
    Clock::time_point last = since;
    const auto told = [&] {
      for (std::int32_t dst = first; dst < first + count; ++dst) {
        const auto it = m_last.find({dst, level});
        if (it == m_last.end() || it->second.first != src || it->second.second < since) return false;
        last = std::max(last, it->second.second);
      }
      return true;
    };
    if (!m_changed.wait_for(guard, kNotificationTimeout, told)) return std::nullopt;
    return last;
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::map<std::pair<std::int32_t, std::int32_t>, std::pair<std::int32_t, Clock::time_point>> m_last;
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

LxDevTakeData2 SalvoTake(const SalvoLevel& salvo, int line, std::int32_t* dst) {
  *dst = kDst + line % salvo.dsts;
  LxDevTakeData2 take{};
  take.lDstVLID = salvo.level;
  take.lSrcDevID = line >= kSalvoTakes - salvo.dsts ? kSalvoLastSource : 1 + (line / salvo.dsts) % (kSalvoLastSource - 1);
  take.lSrcVLID = salvo.level;
  return take;
}

HRESULT AddBenchSalvo(const lx::demo::testing::TestSite& site, const SalvoLevel& salvo, std::string* error) {
  std::vector<std::string> lines;
  for (int i = 0; i < kSalvoTakes; ++i) {
    std::int32_t dst = 0;
    const LxDevTakeData2 take = SalvoTake(salvo, i, &dst);
    lines.push_back("TAKE\t" + std::to_string(dst) + "\t" + std::to_string(take.lDstVLID) + "\t" +
                    std::to_string(take.lSrcDevID) + "\t" + std::to_string(take.lSrcVLID));
  }
  return lx::distributor::testing::AddSalvo(site, salvo.salvoId, lines, error);
}

// Takes in one call to many destinations; false, with the statuses printed, when one failed.
bool TakeInOneCall(ILxDevMultiTakeItf* multi, const std::vector<LxDstDevTakeData2>& takes) {
  std::vector<LxStatus> statuses;
  LxStatus s = sLxUnknownSWError;
  const HRESULT hr = multi->TakeByModeForDsts(kUser, lxbFalse, takes, &statuses, &s);
  if (SUCCEEDED(hr) && s == sLxSuccess && statuses == std::vector<LxStatus>(takes.size(), sLxSuccess)) return true;
  lx::bench::PrintFailedCall("the takes in one call", hr, s, statuses);
  return false;
}

// The salvo's takes in one call to many destinations; false when one failed.
bool TakeSalvoInOneCall(ILxDevMultiTakeItf* multi, const SalvoLevel& salvo) {
  std::vector<LxDstDevTakeData2> takes;
  for (int i = 0; i < kSalvoTakes; ++i) {
    std::int32_t dst = 0;
    const LxDevTakeData2 take = SalvoTake(salvo, i, &dst);
    takes.push_back({dst, take});
  }
  return TakeInOneCall(multi, takes);
}

// Every destination on `level` to a source other than its current one (1, or 2 where it shows 1),
// heard back at the sink: the salvo that follows changes each of them. False, with what failed
// printed, when they were not.
bool ResetSalvoDestinations(ILxDevControl2Itf* distributor, ILxDevMultiTakeItf* multi, Sink& sink,
                            const SalvoLevel& salvo) {
  std::vector<LxDevIDAndVLID> dsts;
  for (std::int32_t dst = kDst; dst < kDst + salvo.dsts; ++dst) dsts.push_back({dst, salvo.level});
  std::vector<LxDevDstXPTInfo> current;
  LxStatus status = sLxUnknownSWError;
  if (FAILED(distributor->GetXPTForDsts(dsts, &current, &status)) || current.size() != dsts.size()) {
    std::printf("%s: the destinations' crosspoints were not read (status %d)\n", salvo.name, static_cast<int>(status));
    return false;
  }
  std::vector<LxDstDevTakeData2> takes;
  for (std::size_t i = 0; i < dsts.size(); ++i) {
    LxDevTakeData2 take{};
    take.lDstVLID = salvo.level;
    take.lSrcDevID = current[i].lSrcDevID == 1 ? 2 : 1;
    take.lSrcVLID = salvo.level;
    takes.push_back({dsts[i].lDevID, take});
  }
  const auto begin = Clock::now();
  if (!TakeInOneCall(multi, takes)) {
    std::printf("%s: the takes before the salvo failed\n", salvo.name);
    return false;
  }
  for (const LxDstDevTakeData2& take : takes) {
    if (!sink.WaitForAll(salvo.level, take.lDstDevID, 1, take.oTakeData.lSrcDevID, begin)) {
      std::printf("%s: destination %d was not told of source %d\n", salvo.name, static_cast<int>(take.lDstDevID),
                  static_cast<int>(take.oTakeData.lSrcDevID));
      return false;
    }
  }
  return true;
}

// The salvo from ExecuteSalvo to its completion callback and to the last of its changes at a sink
// of the 32 destinations, with tielines allowed or not (a client-protocol salvo allows them); on
// the virtual level beside its takes one call each and in one call to many destinations.
// `disk`: the floor of the durable append the level's takes wait for, when they do.
void MeasureSalvo(ILxDevControl2Itf* distributor, Sink& sink, const SalvoLevel& salvo, bool compare,
                  const lx::bench::BusFloors& floors, const lx::bench::DiskFloors* disk) {
  ComPtr<ILxDevMultiTakeItf> multi;
  if (FAILED(distributor->QueryInterface(ILxDevMultiTakeItf::kIid, multi.PutVoid()))) {
    std::printf("the distributor takes no multi-destination call\n");
    return;
  }
  for (const LxBoolean tielines : {lxbFalse, lxbTrue}) {
    std::vector<double> completed, lastChange, single, oneCall;
    for (int run = 0; run < kSalvoRuns; ++run) {
      if (!ResetSalvoDestinations(distributor, multi.Get(), sink, salvo)) return;
      auto client = MakeComObject<lx::distributor::testing::SalvoClient>();
      LxStatus status = sLxUnknownSWError;
      const auto begin = Clock::now();
      if (FAILED(distributor->ExecuteSalvo(kUser, tielines, salvo.salvoId, client.Get(), &status)) ||
          status != sLxSuccess) {
        std::printf("%s: the salvo was not queued\n", salvo.name);
        return;
      }
      const auto done = client->WaitForCompletions(1, std::chrono::seconds(60));
      completed.push_back(Micros(Clock::now() - begin) / 1000.0);
      if (done.size() != 1 || done[0].status != sLxSuccess) {
        std::printf("%s: the salvo failed\n", salvo.name);
        return;
      }
      const std::optional<Clock::time_point> last = sink.WaitForAll(salvo.level, kDst, salvo.dsts, kSalvoLastSource, begin);
      if (!last) {
        std::printf("%s: the salvo's last changes did not all reach the sink\n", salvo.name);
        return;
      }
      lastChange.push_back(Micros(*last - begin) / 1000.0);
      if (!compare || tielines == lxbTrue) continue;
      const auto singleBegin = Clock::now();
      for (int i = 0; i < kSalvoTakes; ++i) {
        std::int32_t dst = 0;
        const LxDevTakeData2 take = SalvoTake(salvo, i, &dst);
        std::vector<LxStatus> statuses;
        LxStatus s = sLxUnknownSWError;
        if (FAILED(distributor->TakeByMode(kUser, dst, lxbFalse, {take}, &statuses, &s)) || s != sLxSuccess) {
          std::printf("a single take failed\n");
          return;
        }
      }
      single.push_back(Micros(Clock::now() - singleBegin) / 1000.0);
      const auto oneCallBegin = Clock::now();
      if (!TakeSalvoInOneCall(multi.Get(), salvo)) {
        std::printf("the takes in one call failed\n");
        return;
      }
      oneCall.push_back(Micros(Clock::now() - oneCallBegin) / 1000.0);
    }
    std::printf("salvo of %d crosspoints, %s, tielines %s: to its callback p50 %6.1f ms | to the last change at "
                "the sink p50 %6.1f ms (goal <= 5 ms)\n",
                kSalvoTakes, salvo.name, tielines == lxbTrue ? "allowed" : "not allowed", Percentile(completed, 0.5),
                Percentile(lastChange, 0.5));
    if (!single.empty()) {
      std::printf("  the same takes: %d single takes p50 %8.1f ms | in one TakeByModeForDsts p50 %6.1f ms\n",
                  kSalvoTakes, Percentile(single, 0.5), Percentile(oneCall, 0.5));
    }
  }
  // ExecuteSalvo, the router server's call, the router server's sink call.
  std::printf("  %s\n", lx::bench::FloorsText(floors, 3).c_str());
  if (disk != nullptr) std::printf("  %s\n", lx::bench::DiskFloorsText(*disk).c_str());
}

using lx::bench::BenchRoot;
using lx::bench::Registered;
using lx::bench::Shutdown;
using lx::bench::Started;

// A sink registered through the distributor for the crosspoints of destinations
// first..first+count-1.
ComPtr<Sink> RegisteredSink(ILxDevControl2Itf* distributor, std::int32_t first = kDst, int count = 1) {
  ComPtr<ILxDevNotifySource2Itf> source;
  if (FAILED(distributor->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()))) return nullptr;
  auto sink = MakeComObject<Sink>();
  std::vector<DevNotifyRequest> requests;
  for (std::int32_t dst = first; dst < first + count; ++dst) requests.push_back({dst, dncLxXPT});
  LxStatus status = sLxUnknownSWError;
  if (FAILED(source->DevRegisterNotify(sink.Get(), requests, &status)) || status != sLxSuccess) return nullptr;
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

// The real router server with its virtual router and the LXEP router emulator, with the
// controller-state service of a single active controller, in a network namespace of this
// process's own (root only).
int RunWithRealRouterServer(const lx::bench::BusFloors& floors, const lx::bench::DiskFloors& disk) {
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
    std::unique_ptr<lx::ChildProcess> emulator;
    if (SUCCEEDED(AddBenchSalvo(*site, kVirtualSalvo, &why)) && SUCCEEDED(AddBenchSalvo(*site, kLxepSalvo, &why)) &&
        (emulator = lx::ChildProcess::Start(LX_ROUTER_EMULATOR_PROGRAM, lx::demo::EthernetRouterEmulatorLevels(),
                                            &why, (fs::path(root.Path()) / "LxRouterEmulator.log").string())) &&
        lx::distributor::testing::RegisterPlugin(LX_VIRTUAL_PLUGIN, &why) &&
        lx::distributor::testing::RegisterPlugin(LX_LXETHERNET_PLUGIN, &why) &&
        Registered({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM}) &&
        SUCCEEDED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid()))) {
      auto rtrServer = Started<ILxRtrServer6Itf>(CLSID_LxRtrServerImpl, data.Get());
      auto distributor = Started<ILxDevControl2Itf>(CLSID_LxDistributorItf, data.Get());
      auto sink = distributor ? RegisteredSink(distributor.Get()) : nullptr;
      auto salvoSink = distributor ? RegisteredSink(distributor.Get(), kDst, kDsts) : nullptr;
      if (rtrServer && sink && salvoSink && lx::distributor::testing::WaitUntilRouterActive(rtrServer.Get(), kRouter)) {
        MeasureTakes("virtual router", rtrServer.Get(), distributor.Get(), *sink, floors);
        MeasureSalvo(distributor.Get(), *salvoSink, kVirtualSalvo, true, floors, &disk);
        if (lx::distributor::testing::WaitUntilRouterActive(rtrServer.Get(), kLxepRouter)) {
          MeasureSalvo(distributor.Get(), *salvoSink, kLxepSalvo, false, floors, nullptr);
        } else {
          std::printf("LXEP level: the router emulator's router did not become active\n");
        }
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
  const lx::bench::DiskFloors disk = lx::bench::MeasureDiskFloors();
  const pid_t child = ::fork();
  if (child == 0) {
    const int code = RunWithRealRouterServer(floors, disk);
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
