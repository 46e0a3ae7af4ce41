// Device takes through the distributor beside the same takes straight to the router server, and
// a salvo of 1,024 takes beside the same takes one call each (README.md).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/PrivateBus.h"
#include "TestSalvos.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSamples = 2000;
constexpr int kCallers = 4;
constexpr auto kThroughputTime = std::chrono::seconds(2);
constexpr std::int32_t kUser = 2, kDst = 33, kSrc = 5, kVideo = 1, kRouter = 1;
constexpr int kSalvoTakes = 1024, kDsts = 32, kSalvoRuns = 5;
constexpr std::int32_t kSalvoId = 100;

// Remembers when the last change arrived.
class Sink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>&, LxStatus* peStatus) override {
    m_last.store(Clock::now().time_since_epoch().count());
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  Clock::time_point Last() const { return Clock::time_point(Clock::duration(m_last.load())); }

 private:
  std::atomic<Clock::rep> m_last{0};
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// One take per call: the call's latency, the latency to the sink's notification, takes/s.
void Measure(const char* name, const std::function<bool()>& take, Sink& sink) {
  std::vector<double> call, notified;
  for (int i = 0; i < kSamples; ++i) {
    const auto begin = Clock::now();
    if (!take()) {
      std::printf("%s: a take failed\n", name);
      return;
    }
    const auto end = Clock::now();
    call.push_back(Micros(end - begin));
    notified.push_back(Micros(sink.Last() - begin));
  }
  std::atomic<long> count{0};
  std::vector<std::thread> callers;
  const auto stop = Clock::now() + kThroughputTime;
  for (int i = 0; i < kCallers; ++i) {
    callers.emplace_back([&] {
      while (Clock::now() < stop) {
        if (take()) ++count;
      }
    });
  }
  for (std::thread& t : callers) t.join();
  std::printf("%-28s take p50 %8.1f us  p99 %8.1f us | notified p50 %8.1f us  p99 %8.1f us | %8.0f takes/s\n", name,
              Percentile(call, 0.5), Percentile(call, 0.99), Percentile(notified, 0.5), Percentile(notified, 0.99),
              static_cast<double>(count.load()) / std::chrono::duration<double>(kThroughputTime).count());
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

// The salvo from ExecuteSalvo to its completion callback, beside its takes one call each.
void MeasureSalvo(ILxDevControl2Itf* distributor) {
  std::vector<double> salvo, single;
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
  }
  std::printf("%-28s %d crosspoints: salvo (ExecuteSalvo to its callback) p50 %8.1f ms | %d single takes p50 %8.1f ms\n",
              "salvo through the distributor", kSalvoTakes, Percentile(salvo, 0.5), kSalvoTakes, Percentile(single, 0.5));
}

int Run() {
  std::string pattern = (fs::temp_directory_path() / "lxdistbench.XXXXXX").string();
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
  int code = 1;
  {
    auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error, root);
    if (FAILED(AddBenchSalvo(*site, &error))) {
      std::printf("salvo: %s\n", error.c_str());
      return 1;
    }
    for (const char* program : {LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_FAKE_RTRSERVER_PROGRAM}) {
      if (std::system(("'" + std::string(program) + "' /RegServer").c_str()) != 0) return 1;
    }
    ComPtr<ILxData> data;
    ComPtr<ILxDevControl2Itf> distributor;
    ComPtr<ILxMajorComponentItf> major;
    ComPtr<ILxDevNotifySource2Itf> source;
    ComPtr<ILxRtrServer6Itf> rtrServer;
    LxStatus status = sLxUnknownSWError;
    if (FAILED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid())) ||
        FAILED(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid,
                                distributor.PutVoid())) ||
        FAILED(distributor.As(major)) || FAILED(distributor.As(source)) ||
        FAILED(major->Initialize(data.Get(), 0, &status)) ||
        FAILED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_ALL, ILxRtrServer6Itf::kIid,
                                rtrServer.PutVoid()))) {
      std::printf("the system did not start\n");
      return 1;
    }
    auto sink = MakeComObject<Sink>();
    source->DevRegisterNotify(sink.Get(), {{kDst, {}}}, &status);

    LxDevTakeData2 take{};
    take.lDstVLID = kVideo;
    take.lSrcDevID = kSrc;
    take.lSrcVLID = kVideo;
    Measure("router server alone", [&] {
      std::vector<LxStatus> statuses;
      LxStatus s = sLxUnknownSWError;
      return SUCCEEDED(rtrServer->TakeByMode(kUser, kDst, {{kRouter, take}}, &statuses, &s)) && s == sLxSuccess;
    }, *sink);
    Measure("through the distributor", [&] {
      std::vector<LxStatus> statuses;
      LxStatus s = sLxUnknownSWError;
      return SUCCEEDED(distributor->TakeByMode(kUser, kDst, lxbFalse, {take}, &statuses, &s)) && s == sLxSuccess &&
             statuses == std::vector<LxStatus>{sLxSuccess};
    }, *sink);
    MeasureSalvo(distributor.Get());
    major->Shutdown();
    code = 0;
  }
  bus.reset();  // the servers end with their bus
  std::error_code ec;
  fs::remove_all(root, ec);
  return code;
}

}  // namespace

int main() { return Run(); }
