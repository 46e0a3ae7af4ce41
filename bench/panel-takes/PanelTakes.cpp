// A panel's take through its route builder to the virtual router until the change comes back to
// the panel as a notification, with 1 and with 200 panels registered, beside the same take made straight on the
// distributor with a sink of its own; then the same through the panel server, from a scripted
// TB16's or 4740's press over UDP until its lamp datagram shows the new source (README.md).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Lx4740.h"
#include "PanelCodes.h"
#include "PanelServer.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Paths/InstallPaths.h"
#include "RouteBuilder.h"
#include "TBPanelModels.h"
#include "Utilities/Log/LogFileManager2.h"
#include "SingleControllerSystem.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "common/BenchRoot.h"
#include "testutils/BuilderPanel.h"
#include "testutils/ScriptedPanel.h"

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

// The same takes straight on the distributor to `destination`, until `arrived` sees the source
// back where it is watched.
std::vector<double> DirectTakes(ILxDevControl2Itf* distributor, std::int32_t destination,
                                const std::function<bool(std::int32_t source)>& arrived) {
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
    if (FAILED(distributor->TakeByMode(kUser, destination, lxbTrue, {take}, &statuses, &status))) break;
    if (!arrived(source)) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

// Told back to a sink of the caller's own.
std::vector<double> DirectTakes(ILxDevControl2Itf* distributor, Panel& watcher) {
  return DirectTakes(distributor, kDst, [&watcher](std::int32_t source) { return watcher.WaitForVideoSource(source); });
}

// ---- scripted TB16 panels over UDP through the panel server

constexpr std::int32_t kFirstVideoOnlyDst = 61, kVideoOnlyDsts = 4;  // DST29-32: video alone
constexpr std::int32_t kFirstBenchPanel = 1000;
constexpr std::uint8_t kTB16Type = 20;
constexpr std::size_t kFirstLamp = 27;  // offset of button 0's lamp in the lamp message
constexpr std::chrono::seconds kLampLimit{5};
// The 4740 label panel beside them: its record, type byte, and the lamp message's form (1, 0,
// count, lamps) with the current source's quick-source button active in green.
constexpr std::int32_t kBench4740Panel = 2000;
constexpr std::uint8_t k4740Type = 15;
constexpr std::size_t kFirstLabelPanelLamp = 3;
constexpr std::uint8_t kActiveGreen = 0x22;

class ActiveController final : public IControllerState {
 public:
  bool IsActive() override { return true; }
  void PostDroppedPanel(std::int32_t) override {}
  void ClearDroppedPanel(std::int32_t) override {}
};

// A TB16 whose buttons 0-30 take SRC01-31 to its destination.
std::string BenchPanelConfig(std::int32_t destination) {
  std::string text = "DEVICE_TYPE\tLXTB16\nPANEL_CONFIG\t" + std::to_string(destination) + "\n";
  for (int source = 1; source <= 31; ++source) {
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t" + std::to_string(source - 1) + "\t" +
            std::to_string(source) + "\n";
  }
  return text;
}

// A 4740 whose quick-source buttons 0-29 take SRC01-30 to the first video-only destination.
std::string Bench4740Config() {
  std::string text = "DEVICE_TYPE\tLX4740\nDEFAULT_DST\t" + std::to_string(kFirstVideoOnlyDst) + "\t0\nPAGE_NAME\t1\tBENCH\n";
  for (int source = 1; source <= 30; ++source) {
    text += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_QUICK_SOURCE\t" + std::to_string(source - 1) + "\t" +
            std::to_string(source) + "\t0\t0\t1\n";
  }
  return text;
}

// Panel records kFirstBenchPanel on, spread over the video-only destinations, each with a
// configuration file for its destination, and the 4740's record.
bool AddBenchPanels(lx::demo::testing::TestSite& site, int count) {
  const std::string folder = lx::InstallRoot() + "/usersys/live/panels/";
  std::filesystem::create_directories(folder);
  lx::demo::testing::TableRows rows = {{"Path", {}}, {"Panel", {}}};
  for (std::int32_t d = 0; d < kVideoOnlyDsts; ++d) {
    std::ofstream(folder + "bench" + std::to_string(d) + ".cfg") << BenchPanelConfig(kFirstVideoOnlyDst + d);
  }
  std::ofstream(folder + "bench4740.cfg") << Bench4740Config();
  rows[0].second.push_back({kBench4740Panel, "\\quorvex\\ardo\\usersys\\live\\panels\\bench4740.cfg", 2});
  rows[1].second.push_back({kBench4740Panel, "BENCH 4740", kUser, 0, kBench4740Panel, ""});
  for (int n = 0; n < count; ++n) {
    const std::int32_t id = kFirstBenchPanel + n;
    rows[0].second.push_back(
        {id, "\\quorvex\\ardo\\usersys\\live\\panels\\bench" + std::to_string(n % kVideoOnlyDsts) + ".cfg", 2});
    rows[1].second.push_back({id, "BENCH", kUser, 0, id, ""});
  }
  std::string error;
  return SUCCEEDED(lx::demo::testing::TestSite::InsertRows(*site.OpenOwner(), rows, &error));
}

// True once a panel message of the panel answers `shows`.
bool WaitForPanelOutput(const testing::ScriptedPanel& panel, const std::function<bool(const std::vector<std::uint8_t>&)>& shows) {
  const auto deadline = Clock::now() + kLampLimit;
  while (Clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const std::optional<testing::Datagram> message = panel.WaitFor(kPanelOutput, left);
    if (message && shows(message->payload)) return true;
  }
  return false;
}

// True once a lamp message shows button `source - 1` lit as the current source.
bool WaitForSourceLamp(const testing::ScriptedPanel& panel, std::int32_t source) {
  const std::size_t lamp = kFirstLamp + static_cast<std::size_t>(source - 1);
  return WaitForPanelOutput(panel, [lamp](const std::vector<std::uint8_t>& payload) {
    return payload.size() > lamp && (payload[lamp] & CLxTBPanel::kUpperIntensity);
  });
}

// The same on a label panel: its lamp message with the source's button active.
bool WaitForLabelPanelLamp(const testing::ScriptedPanel& panel, std::int32_t source) {
  const std::size_t lamp = kFirstLabelPanelLamp + static_cast<std::size_t>(source - 1);
  return WaitForPanelOutput(panel, [lamp](const std::vector<std::uint8_t>& payload) {
    return payload.size() > lamp && payload[0] == 1 && payload[1] == 0 && payload[lamp] == kActiveGreen;
  });
}

// Announced panels that have each had their first lamp message.
std::vector<std::unique_ptr<testing::ScriptedPanel>> AnnouncePanels(std::uint16_t serverPort, int first, int count) {
  std::vector<std::unique_ptr<testing::ScriptedPanel>> panels;
  for (int n = first; n < first + count; ++n) {
    panels.push_back(std::make_unique<testing::ScriptedPanel>(serverPort));
    panels.back()->Announce(kFirstBenchPanel + n, kTB16Type);
  }
  for (const auto& panel : panels) {
    if (!panel->WaitFor(kPanelOutput, std::chrono::seconds(30))) return {};
  }
  return panels;
}

// Press → take → the lamp datagram back, the source moving on every take among `sources`.
std::vector<double> UdpPanelTakes(const testing::ScriptedPanel& panel, std::int32_t sources = 31,
                                  bool (*waitForLamp)(const testing::ScriptedPanel&, std::int32_t) = WaitForSourceLamp) {
  std::vector<double> micros;
  for (int i = 0; i < kSamples; ++i) {
    const std::int32_t source = 1 + i % sources;
    const Clock::time_point start = Clock::now();
    panel.Send(kButtonPress, {static_cast<std::uint8_t>(source - 1)});
    if (!waitForLamp(panel, source)) break;
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  return micros;
}

// Until the panel's lamps show them.
std::vector<double> DirectTakesToLamps(ILxDevControl2Itf* distributor, const testing::ScriptedPanel& panel) {
  return DirectTakes(distributor, kFirstVideoOnlyDst,
                     [&panel](std::int32_t source) { return WaitForSourceLamp(panel, source); });
}

bool MeasureUdpPanels(ILxDevControl2Itf* distributor) {
  CLogFileManager2 log;
  ActiveController controller;
  PanelModelRegistry models;
  RegisterTBPanels(models);
  RegisterLx4740(models);
  PanelServerSettings settings;
  settings.session.receivePort = 0;
  settings.session.sendPort = 0;
  settings.session.bindAddress = "127.0.0.1";
  settings.firstPollDelayMs = 3'600'000;  // the scripted panels answer no polls
  CPanelServer server(log, controller, models);
  if (server.Start(settings) != sLxSuccess) {
    std::printf("the panel server did not start\n");
    return false;
  }
  const std::uint16_t port = server.Session()->ReceivePort();
  std::printf("scripted TB16 panels over UDP through the panel server, to their lamp datagram\n");
  auto panels = AnnouncePanels(port, 0, 1);
  if (panels.empty()) {
    std::printf("a panel did not start\n");
    server.Stop();
    return false;
  }
  Print("direct TakeByMode -> lamps, 1 panel", DirectTakesToLamps(distributor, *panels[0]));
  Print("press -> take -> lamps, 1 panel", UdpPanelTakes(*panels[0]));
  // A 4740 label panel beside the TB16, on the same destination.
  testing::ScriptedPanel labelPanel(port);
  labelPanel.Announce(kBench4740Panel, k4740Type);
  if (labelPanel.WaitFor(kPanelOutput, std::chrono::seconds(30))) {
    Print("press -> take -> lamps, 4740 label panel", UdpPanelTakes(labelPanel, 30, WaitForLabelPanelLamp));
  } else {
    std::printf("the 4740 did not start\n");
  }
  auto more = AnnouncePanels(port, 1, 199);
  if (more.empty()) std::printf("not every one of 200 panels started\n");
  if (!more.empty()) {
    Print("direct TakeByMode -> lamps, 200 panels", DirectTakesToLamps(distributor, *panels[0]));
    Print("press -> take -> lamps, 200 panels", UdpPanelTakes(*panels[0]));
  }
  server.Stop();
  return !more.empty();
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
  // As the panel server does: its takes go over a direct link to the distributor, and the changes
  // over the links the router server and the distributor make to its sinks. LX_BENCH_NO_LINKS
  // leaves them on the bus, through its daemon.
  const bool linked = std::getenv("LX_BENCH_NO_LINKS") == nullptr;
  if (linked) {
    lx::bus::UseDirectLinks();
    lx::bus::OfferDirectLinks();
  }
  std::printf("the panels' calls and changes %s\n", linked ? "over direct links" : "through the bus daemon");
  const lx::testing::SingleControllerService ctrlState(std::filesystem::path(root.Path()) / "ctrlstate",
                                                       LX_CTRLSTATE_SERVICE_PROGRAM);
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &error, root.Path());
  if (!site || !AddBenchPanels(*site, 200)) {
    std::printf("the demo site could not be built %s\n", error.c_str());
    return 1;
  }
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
  panels.clear();
  const bool udpMeasured = MeasureUdpPanels(distributor.Get());
  lx::bench::Shutdown(distributor);
  lx::bench::Shutdown(rtrServer);
  return udpMeasured ? 0 : 1;
}
