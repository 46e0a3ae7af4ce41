// A device take from this process over the bus through the distributor into the real router
// server and its virtual router, with the controller-state service telling the router server
// that this controller is active. Everything runs in a network namespace of the test's own
// (root only), so that UDP port 6557 is theirs alone: the private bus, the service (a single
// controller), the database server, the distributor and the router server, both started on
// demand and initialised by this test as the system master would, on the demo site on SQLite.
// Salvos run through the same road, and the router server is killed during a burst of takes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "DistributorTestSupport.h"
#include "SingleControllerSystem.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Utilities/EECP/EECPProtocolClient.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace lx::distributor::testing;

// Demo site: sources 1..32 and destinations 33..64; video (level 1) on the virtual router 1, the
// first audio level (2) on the Ethernet router 2, emulated here; tielines from video outputs 33
// and 34 to first-audio inputs 33 and 34.
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kNoSuchLevel = 9;
constexpr std::int32_t kVirtualRouter = 1, kEthernetRouter = 2;
constexpr std::int32_t kOperator = 2;

// True once a crosspoint change of `dst` on the video level to `src` has reached the sink.
bool WaitForXpt(DevSink& sink, std::int32_t dst, std::int32_t src) {
  const auto arrived = [&](const std::vector<LxDevNotifyData>& changes) {
    return std::any_of(changes.begin(), changes.end(), [&](const LxDevNotifyData& c) {
      return c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstDevID == dst && c.lDstVLID == kVideo &&
             c.lSrcDevID == src && c.lSrcVLID == kVideo;
    });
  };
  return arrived(sink.WaitUntil(arrived));
}

// True once the distributor's client protocol lists no tieline reservation (30 s at most; the
// protocol serves some seconds after the distributor's start).
bool NoTielineReserved() {
  constexpr std::uint32_t kLoopback = 0x7F000001;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < deadline) {
    CEECPProtocolClient client(kLoopback);
    std::vector<LxTielineStatus> reservations;
    if (client.IsConnected() && client.GetTielineStatus(reservations) == sLxSuccess && reservations.empty()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

// True once `count` has counted anything (20 s at most): the callers' takes run at the host's pace.
bool WaitUntilCounted(const std::atomic<int>& count) {
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (count == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return count > 0;
}

class DistributorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    // The Ethernet router's two levels: the first audio level with the tielines' inputs.
    m_ethernetRouter = std::make_unique<lx::testing::EmulatorProcess>(DemoEthernetRouterLevels(), kDemoEthernetRouterPort);
    m_bus.SetUp();
    const fs::path root = m_bus.Root();
    setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
    m_ctrlState = std::make_unique<lx::testing::SingleControllerService>(root / "ctrlstate", LX_CTRLSTATE_SERVICE_PROGRAM);
    ASSERT_TRUE(m_ctrlState->Started());
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, m_bus.Root());
    ASSERT_TRUE(m_site) << skip;
    for (const char* plugin : {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN}) ASSERT_TRUE(RegisterPlugin(plugin, &why)) << why;
    RegisterPrograms({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM});
    AddTestSalvos();

    // As the system master: the database server, then the router server and the distributor,
    // each initialised with the database server's object.
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    StartRouterServer();
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                               m_devControl.PutVoid()),
              S_OK);
    InitializeAsMaster(m_devControl.Get(), m_data.Get());
  }

  // The router server made (started when it does not run) and initialised, its virtual router active.
  void StartRouterServer() {
    m_rtrServer = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_rtrServer.PutVoid()),
              S_OK);
    InitializeAsMaster(m_rtrServer.Get(), m_data.Get());
    ASSERT_TRUE(WaitUntilRouterActive(m_rtrServer.Get(), kVirtualRouter))
        << "the router server never saw this controller as active";
  }

  // Salvo 100: 1,024 video takes, 32 rounds over the 32 destinations with the sources moving
  // on; salvo 101: a take, then one to a level the destination lacks; salvo 102: only that one.
  void AddTestSalvos() {
    std::vector<std::string> lines;
    for (int i = 0; i < kSalvoTakes; ++i) {
      lines.push_back("TAKE\t" + std::to_string(kFirstDst + i % kDsts) + "\t1\t" + std::to_string(SalvoSource(i)) +
                      "\t1");
    }
    std::string error;
    ASSERT_EQ(AddSalvo(*m_site, 100, lines, &error), S_OK) << error;
    ASSERT_EQ(AddSalvo(*m_site, 101, {"TAKE\t33\t1\t5\t1", "TAKE\t33\t9\t5\t1"}, &error), S_OK) << error;
    ASSERT_EQ(AddSalvo(*m_site, 102, {"TAKE\t33\t9\t5\t1"}, &error), S_OK) << error;
    // Salvo 103: video takes to 33, 34 and 35 around an audio take of 33 (the Ethernet router).
    ASSERT_EQ(AddSalvo(*m_site, 103, {"TAKE\t33\t1\t5\t1", "TAKE\t34\t1\t5\t1", "TAKE\t33\t2\t6\t2", "TAKE\t35\t1\t5\t1"},
                       &error),
              S_OK)
        << error;
  }
  static constexpr int kSalvoTakes = 1024, kDsts = 32, kFirstDst = 33;
  static std::int32_t SalvoSource(int line) { return 1 + (line / kDsts + line) % kDsts; }

  void TearDown() override {
    if (m_devControl) ShutdownAsMaster(m_devControl.Get());
    if (m_rtrServer) ShutdownAsMaster(m_rtrServer.Get());
    m_devControl = nullptr;
    m_rtrServer = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    m_ctrlState.reset();
  }

  std::unique_ptr<lx::testing::EmulatorProcess> m_ethernetRouter;
  lx::bus::testing::BusTestEnvironment m_bus;
  std::unique_ptr<lx::testing::SingleControllerService> m_ctrlState;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_rtrServer;
  ComPtr<ILxDevControl2Itf> m_devControl;
};

TEST_F(DistributorEndToEnd, DeviceTakesSwitchTheVirtualRouterAndReachTheSinkOfTheCaller) {
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<DevSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->DevRegisterNotify(sink.Get(), {{33, dncLxXPT}, {34, dncLxXPT}}, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);

  struct Case {
    std::int32_t dst;
    std::vector<LxDevTakeData2> takes;
    std::vector<LxStatus> statuses;
    std::int32_t videoSource;  // the destination's source on the video level afterwards
  };
  const Case cases[] = {
      {33, {Take(kVideo, 5, kVideo)}, {sLxSuccess}, 5},
      {33, {Take(kNoSuchLevel, 5, kVideo), Take(kVideo, 7, kVideo)}, {sLxInvalidLevel, sLxSuccess}, 7},
      {34, {Take(kVideo, 12, kVideo)}, {sLxSuccess}, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("destination " + std::to_string(c.dst) + " from " + std::to_string(c.videoSource));
    std::vector<LxStatus> statuses;
    status = sLxUnknownSWError;
    ASSERT_EQ(m_devControl->TakeByMode(kOperator, c.dst, lxbFalse, c.takes, &statuses, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_TRUE(WaitForXpt(*sink, c.dst, c.videoSource)) << "no change reached the sink registered through the distributor";
    std::vector<LxDevDstXPTInfo> xpt;
    ASSERT_EQ(m_devControl->GetXPTForDsts({{c.dst, kVideo}}, &xpt, &status), S_OK);
    ASSERT_EQ(xpt.size(), 1u);
    EXPECT_EQ(xpt[0].lSrcDevID, c.videoSource);
    EXPECT_EQ(xpt[0].lSrcVLID, kVideo);
  }
}

TEST_F(DistributorEndToEnd, SalvosSwitchTheVirtualRouterAndReportTheirOutcomesInRequestOrder) {
  // Salvo 100's last round sets every destination; salvo 101 then takes source 5 to the first.
  std::map<std::int32_t, std::int32_t> expected;
  std::vector<DevNotifyRequest> requests;
  for (int i = 0; i < kDsts; ++i) {
    expected[kFirstDst + i] = i == 0 ? 5 : SalvoSource(kSalvoTakes - kDsts + i);
    requests.push_back({kFirstDst + i, dncLxXPT});
  }
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<DevSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->DevRegisterNotify(sink.Get(), requests, &status), S_OK);

  auto client = MakeComObject<SalvoClient>();
  for (std::int32_t salvoId : {100, 101, 102}) {
    ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, salvoId, client.Get(), &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  using C = SalvoClient::Completion;
  EXPECT_EQ(client->WaitForCompletions(3, 120s),
            (std::vector<C>{{100, sLxSuccess}, {101, sLxPartialSuccess}, {102, sLxUnknownCOMError}}));
  const auto errors = client->WaitForErrors(2);
  ASSERT_EQ(errors.size(), 2u) << "only the salvos with errors send error data";
  for (const auto& list : errors) {
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].eStatus, sLxInvalidLevel);
  }

  // The router switches after the takes were answered: its changes say when it has.
  const auto latest = [](const std::vector<LxDevNotifyData>& changes) {
    std::map<std::int32_t, std::int32_t> sources;
    for (const LxDevNotifyData& c : changes) {
      if (c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstVLID == kVideo) sources[c.lDstDevID] = c.lSrcDevID;
    }
    return sources;
  };
  EXPECT_EQ(latest(sink->WaitUntil([&](const auto& changes) { return latest(changes) == expected; })), expected);
  std::vector<LxDevIDAndVLID> dsts;
  for (const auto& [dst, src] : expected) dsts.push_back({dst, kVideo});
  std::vector<LxDevDstXPTInfo> xpt;
  ASSERT_EQ(m_devControl->GetXPTForDsts(dsts, &xpt, &status), S_OK);
  ASSERT_EQ(xpt.size(), dsts.size());
  for (std::size_t i = 0; i < dsts.size(); ++i) EXPECT_EQ(xpt[i].lSrcDevID, expected[dsts[i].lDevID]) << dsts[i].lDevID;
}

TEST_F(DistributorEndToEnd, ARouterServerKilledDuringABurstOfTakesFailsThemInBoundedTimeAndServesAgainOnceBack) {
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(m_rtrServer->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  LxComponentData data{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(component->GetComponentData(&data, &status), S_OK);
  component = nullptr;

  std::atomic<bool> stop{false};
  std::atomic<int> succeeded{0}, failed{0}, unanswered{0};
  std::atomic<long long> longestMs{0};
  std::vector<std::thread> callers;
  for (int caller = 0; caller < 4; ++caller) {
    callers.emplace_back([&, caller] {
      for (int n = 0; !stop; ++n) {
        const auto begin = std::chrono::steady_clock::now();
        std::vector<LxStatus> perTake;
        LxStatus s = sLxUnknownSWError;
        const HRESULT hr = m_devControl->TakeByMode(kOperator, kFirstDst + caller, lxbFalse,
                                                    {Take(kVideo, 1 + n % kDsts, kVideo)}, &perTake, &s);
        longestMs = std::max<long long>(longestMs, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       std::chrono::steady_clock::now() - begin)
                                                       .count());
        if (FAILED(hr) || perTake.size() != 1) {
          ++unanswered;
        } else if (s == sLxSuccess && perTake[0] == sLxSuccess) {
          ++succeeded;
        } else if (perTake[0] != sLxSuccess) {
          ++failed;
        } else {
          ++unanswered;  // a failure overall that no take carries
        }
      }
    });
  }
  const bool succeededBeforeTheKill = WaitUntilCounted(succeeded);
  ASSERT_EQ(::kill(data.lProcessID, SIGKILL), 0);
  const bool failedWhileGone = WaitUntilCounted(failed);
  stop = true;
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(unanswered, 0) << "every take answers success or a failure of its own";
  EXPECT_TRUE(succeededBeforeTheKill);
  EXPECT_TRUE(failedWhileGone) << "the takes while the router server was gone";
  EXPECT_LT(longestMs, 10000) << "no take waits for long";

  // As the system master: the router server the distributor's next call started is initialised.
  StartRouterServer();
  std::vector<LxStatus> perTake;
  ASSERT_EQ(m_devControl->TakeByMode(kOperator, kFirstDst, lxbFalse, {Take(kVideo, 9, kVideo)}, &perTake, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(perTake, std::vector<LxStatus>{sLxSuccess});
}

// Source 5's video on the virtual router to destination 33's first audio level on the Ethernet
// router: a tieline path is reserved and both routers switch, read back through the distributor.
// Once destination 33 takes a source of its own router, the tieline is free for the next take.
// The lines that meet a destination locked by someone else and a router that went offline are
// refused, each with its own status, and no other line is.
TEST_F(DistributorEndToEnd, ASalvoReportsExactlyTheLinesRefusedByALockedDestinationAndAnOfflineRouter) {
  ASSERT_TRUE(WaitUntilRouterActive(m_rtrServer.Get(), kEthernetRouter));
  LxStatus status = sLxUnknownSWError;
  std::vector<LxStatus> statuses;
  ASSERT_EQ(m_devControl->SetLockProtect(kOperator + 1, {{34, kVideo, lprLxLock, ddLxDestination}}, &statuses, &status),
            S_OK);
  ASSERT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  m_ethernetRouter.reset();
  // Once the router server counts the router offline, a take on it is refused when asked.
  LxStatus offline = sLxSuccess;
  for (int i = 0; i < 300 && offline != sLxRouterOffline; ++i) {
    std::this_thread::sleep_for(100ms);
    ASSERT_EQ(m_devControl->TakeByMode(kOperator, 33, lxbFalse, {Take(kAudio1, 6, kAudio1)}, &statuses, &status), S_OK);
    offline = statuses.empty() ? sLxSuccess : statuses[0];
  }
  ASSERT_EQ(offline, sLxRouterOffline);

  auto client = MakeComObject<SalvoClient>();
  ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, 103, client.Get(), &status), S_OK);
  using C = SalvoClient::Completion;
  EXPECT_EQ(client->WaitForCompletions(1), (std::vector<C>{{103, sLxPartialSuccess}}));
  const auto errors = client->WaitForErrors(1);
  ASSERT_EQ(errors.size(), 1u);
  std::vector<LxStatus> refused;
  for (const LxSalvoErrorData& e : errors[0]) refused.push_back(e.eStatus);
  EXPECT_EQ(refused, (std::vector<LxStatus>{sLxDstLocked, sLxRouterOffline}));
  // The other lines were made (the router switches after the takes were answered).
  bool made = false;
  for (int i = 0; i < 150 && !made; ++i) {
    std::vector<LxDevDstXPTInfo> xpt;
    made = SUCCEEDED(m_devControl->GetXPTForDsts({{33, kVideo}, {35, kVideo}}, &xpt, &status)) && xpt.size() == 2 &&
           xpt[0].lSrcDevID == 5 && xpt[1].lSrcDevID == 5;
    if (!made) std::this_thread::sleep_for(100ms);
  }
  EXPECT_TRUE(made) << "the video takes of 33 and 35";
}

TEST_F(DistributorEndToEnd, ATakeAcrossTheTwoRoutersSwitchesBothOverATieline) {
  ASSERT_TRUE(WaitUntilRouterActive(m_rtrServer.Get(), kEthernetRouter)) << "the emulated Ethernet router never came up";
  ComPtr<ILxRtrControl4Itf> control;
  ASSERT_EQ(m_devControl->QueryInterface(ILxRtrControl4Itf::kIid, control.PutVoid()), S_OK);
  // True once every output shows its input, within `wait` (0: one read).
  auto switched = [&](const std::vector<std::pair<LxRtrPort2, std::int32_t>>& expected,
                      std::chrono::milliseconds wait = 15s) {
    std::vector<LxRtrPort2> outputs;
    for (const auto& [output, input] : expected) outputs.push_back(output);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
      std::vector<LxOutputXPT> xpts;
      LxStatus status = sLxUnknownSWError;
      bool all = SUCCEEDED(control->GetXPTForOutputs(outputs, &xpts, &status)) && xpts.size() == expected.size();
      for (std::size_t i = 0; all && i < xpts.size(); ++i) all = xpts[i].lInput == expected[i].second;
      if (all) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  auto take = [&](std::int32_t dst, const LxDevTakeData2& t, LxBoolean tielines) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_devControl->TakeByMode(kOperator, dst, tielines, {t}, &statuses, &status), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
  };

  take(33, Take(kAudio1, 5, kVideo), lxbTrue);
  // Video output 33 (the first tieline's upstream end) from input 5; audio output 1 from input
  // 33 (its downstream end): both made by the time the take is answered.
  EXPECT_TRUE(switched({{{kVideo, 33}, 5}, {{kAudio1, 1}, 33}}, 0ms)) << "both hops of the tieline route";

  take(33, Take(kAudio1, 6, kAudio1), lxbFalse);
  ASSERT_TRUE(switched({{{kAudio1, 1}, 6}}));
  // The monitor frees the first tieline once the router's report of the new crosspoint reaches
  // it, which on a loaded host can be after the router has answered the read above; the next
  // route then takes it again rather than the second.
  ASSERT_TRUE(NoTielineReserved()) << "the monitor never freed the first tieline";
  take(34, Take(kAudio1, 7, kVideo), lxbTrue);
  EXPECT_TRUE(switched({{{kVideo, 33}, 7}, {{kAudio1, 2}, 33}})) << "the freed tieline carries the next route";
}

}  // namespace
