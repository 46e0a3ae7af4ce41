// A panel's take through its route builder to the virtual router until the change comes back to
// the panel as a notification, with 1 and with 200 panels registered, beside the same take made straight on the
// distributor with a sink of its own (README.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "RouteBuilder.h"
#include "SingleControllerSystem.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "common/BenchRoot.h"
#include "testutils/BuilderPanel.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lx::panel;

constexpr int kSamples = 500;
constexpr std::int32_t kUser = 2, kDst = 33, kVideo = 1;
constexpr std::int32_t kFirstDst = 33, kDsts = 28;  // the destinations with all three levels

// One panel: its builder, called under the panel's lock, and the sink that feeds it.
struct Panel {
  ComPtr<testing::BuilderPanel> sink = MakeComObject<testing::BuilderPanel>();
  std::unique_ptr<CRouteBuilder> builder;

  bool WaitForVideoSource(std::int32_t source) {
    return sink->WaitUntil([source](CRouteBuilder& b) { return b.XYRoute().GetSourceDevice(kVideo) == source; });
  }
};

double Percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}

void Print(const char* what, const std::vector<double>& micros) {
  std::printf("%-44s p50 %8.1f us   p99 %8.1f us   (%zu takes)\n", what, Percentile(micros, 0.5),
              Percentile(micros, 0.99), micros.size());
}

std::unique_ptr<Panel> MakePanel(const LevelRouteContext& context, std::int32_t destination) {
  auto panel = std::make_unique<Panel>();
  std::lock_guard guard(panel->sink->lock);
  panel->builder = std::make_unique<CRouteBuilder>(context, 0, nullptr);
  if (panel->builder->Initialize() != 0) return nullptr;
  panel->sink->builder = panel->builder.get();
  panel->builder->SetUserID(kUser);
  panel->builder->SetNotificationSink(panel->sink.Get());
  panel->builder->SetSingleXYDestinationID(destination, false);
  panel->builder->XYRoute().DeselectLevel(2);
  panel->builder->XYRoute().DeselectLevel(3);
  panel->builder->RebuildNotifications();
  return panel;
}

// Press → take → the change back at the panel, the source moving on every take.
std::vector<double> PanelTakes(Panel& panel) {
  std::vector<double> micros;
  for (int i = 0; i < kSamples; ++i) {
    const std::int32_t source = 1 + i % 31;
    const Clock::time_point start = Clock::now();
    {
      std::lock_guard guard(panel.sink->lock);
      panel.builder->SetXYPresetDevice(source, false);
      panel.builder->ExecuteXYTake({});
    }
    if (!panel.WaitForVideoSource(source)) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

// The same takes straight on the distributor, told back to a sink of the caller's own.
std::vector<double> DirectTakes(ILxDevControl2Itf* distributor, Panel& watcher) {
  std::vector<double> micros;
  for (int i = 0; i < kSamples; ++i) {
    const std::int32_t source = 1 + (i + 7) % 31;
    LxDevTakeData2 take{};
    take.lDstVLID = kVideo;
    take.lSrcDevID = source;
    take.lSrcVLID = kVideo;
    std::vector<LxStatus> statuses;
    LxStatus status = sLxFailed;
    const Clock::time_point start = Clock::now();
    if (FAILED(distributor->TakeByMode(kUser, kDst, lxbTrue, {take}, &statuses, &status))) break;
    if (!watcher.WaitForVideoSource(source)) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

}  // namespace

// The real router server and its virtual router (video), with the controller-state service of a
// single active controller, in a network namespace of the run's own (root only).
int main() {
  std::string error;
  if (!lx::testing::EnterPrivateNetworkNamespace(error)) {
    std::printf("not measured: %s\n", error.c_str());
    return 0;
  }
  lx::bench::BenchRoot root;
  if (!root.Start(&error)) {
    std::printf("private bus: %s\n", error.c_str());
    return 1;
  }
  const lx::testing::SingleControllerService ctrlState(std::filesystem::path(root.Path()) / "ctrlstate",
                                                       LX_CTRLSTATE_SERVICE_PROGRAM);
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error, root.Path());
  ComPtr<ILxData> data;
  if (!lx::distributor::testing::RegisterPlugin(LX_VIRTUAL_PLUGIN, &error) ||
      !lx::bench::Registered({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM}) ||
      FAILED(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_ALL, ILxData::kIid, data.PutVoid()))) {
    std::printf("the system did not start %s\n", error.c_str());
    return 1;
  }
  auto rtrServer = lx::bench::Started<ILxRtrServer6Itf>(CLSID_LxRtrServerImpl, data.Get());
  if (!rtrServer || !lx::distributor::testing::WaitUntilRouterActive(rtrServer.Get(), 1)) {
    std::printf("the router server did not start\n");
    return 1;
  }
  auto distributor = lx::bench::Started<ILxDevControl2Itf>(CLSID_LxDistributorItf, data.Get());
  auto localDb = MakeComObject<CLxLocalDB>();
  if (!distributor || FAILED(localDb->InitializeDB())) {
    std::printf("the distributor or the local database did not start\n");
    return 1;
  }
  std::uint32_t nameTable = DBContext::kDefaultMnemonicTable;
  LevelRouteContext context;
  context.localDb = localDb.Get();
  context.nameTable = &nameTable;

  std::printf("panel takes through the route builder to the virtual router\n");
  std::vector<std::unique_ptr<Panel>> panels;
  panels.push_back(MakePanel(context, kDst));
  if (!panels[0]) return 1;
  Print("direct TakeByMode -> notification", DirectTakes(distributor.Get(), *panels[0]));
  Print("panel take -> notification, 1 panel", PanelTakes(*panels[0]));
  while (panels.size() < 200) {
    auto panel = MakePanel(context, kFirstDst + static_cast<std::int32_t>(panels.size()) % kDsts);
    if (!panel) return 1;
    panels.push_back(std::move(panel));
  }
  Print("direct TakeByMode -> notification, 200 panels", DirectTakes(distributor.Get(), *panels[0]));
  Print("panel take -> notification, 200 panels", PanelTakes(*panels[0]));
  for (const auto& panel : panels) {
    std::lock_guard guard(panel->sink->lock);
    LxStatus status = sLxFailed;
    panel->builder->DevNotifySource()->DevCancelNotify(panel->sink.Get(), &status);
    panel->sink->builder = nullptr;
    panel->builder.reset();
  }
  lx::bench::Shutdown(distributor);
  lx::bench::Shutdown(rtrServer);
  return 0;
}
