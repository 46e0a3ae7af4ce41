// A panel's route builder against the real distributor and router server on the demo site, over
// a private bus, in a network namespace of the test's own (root only), started as the system
// master would: the builder's takes switch the virtual router and come back to it as crosspoint
// notifications; a change made by another client and a lock by another user reach it the same
// way, and a take onto the locked destination is refused level by level.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "DistributorTestSupport.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxRtrServerCO.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Com/Activation.h"
#include "RouteBuilder.h"
#include "SingleControllerSystem.h"
#include "TallyInputOutput.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "testutils/BuilderPanel.h"

namespace lx::panel {
namespace {

using namespace std::chrono_literals;
using namespace lx::distributor::testing;

constexpr std::int32_t kDst = 33;
enum : std::int32_t { kVideo = 1, kAud1 = 2, kAud2 = 3 };
constexpr std::int32_t kVirtualRouter = 1;
constexpr std::int32_t kPanelUser = 2;  // OPERATOR
constexpr std::int32_t kOtherUser = 1;  // ADMIN
constexpr std::int32_t kSalvo = 100;    // SRC02 to the video of DST02

using Panel = testing::BuilderPanel;

class RouteBuilderEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    m_ethernetRouter =
        std::make_unique<lx::testing::EmulatorProcess>(DemoEthernetRouterLevels(), kDemoEthernetRouterPort);
    m_bus.SetUp();
    const std::filesystem::path root = m_bus.Root();
    setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
    m_ctrlState =
        std::make_unique<lx::testing::SingleControllerService>(root / "ctrlstate", LX_CTRLSTATE_SERVICE_PROGRAM);
    ASSERT_TRUE(m_ctrlState->Started());
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, m_bus.Root());
    ASSERT_TRUE(m_site) << skip;
    for (const char* plugin : {LX_VIRTUAL_PLUGIN, LX_LXETHERNET_PLUGIN})
      ASSERT_TRUE(RegisterPlugin(plugin, &why)) << why;
    RegisterPrograms({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM});
    ASSERT_EQ(AddSalvo(*m_site, kSalvo, {"TAKE\t34\t1\t2\t1"}, &why), S_OK) << why;
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_rtrServer.PutVoid()),
              S_OK);
    InitializeAsMaster(m_rtrServer.Get(), m_data.Get());
    ASSERT_TRUE(WaitUntilRouterActive(m_rtrServer.Get(), kVirtualRouter));
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                               m_otherClient.PutVoid()),
              S_OK);
    InitializeAsMaster(m_otherClient.Get(), m_data.Get());

    m_localDb = MakeComObject<CLxLocalDB>();
    ASSERT_TRUE(SUCCEEDED(m_localDb->InitializeDB()));
    LevelRouteContext context;
    context.localDb = m_localDb.Get();
    context.nameTable = &m_nameTable;
    m_panel = MakeComObject<Panel>();
    m_builder = std::make_unique<CRouteBuilder>(context, 0, nullptr);
    ASSERT_EQ(m_builder->Initialize(), 0);
    m_builder->SetUserID(kPanelUser);
    m_builder->SetNotificationSink(m_panel.Get());
    std::lock_guard guard(m_panel->lock);
    m_panel->builder = m_builder.get();
  }

  void TearDown() override {
    if (m_panel) {
      std::lock_guard guard(m_panel->lock);
      if (m_builder && m_builder->DevNotifySource()) {
        LxStatus status = sLxFailed;
        m_builder->DevNotifySource()->DevCancelNotify(m_panel.Get(), &status);
      }
      m_panel->builder = nullptr;
    }
    m_builder.reset();
    if (m_otherClient) ShutdownAsMaster(m_otherClient.Get());
    if (m_rtrServer) ShutdownAsMaster(m_rtrServer.Get());
    m_otherClient = nullptr;
    m_rtrServer = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    m_ctrlState.reset();
  }

  // Under the panel's lock, as the panel's button handlers call it.
  void OnPanel(const std::function<void(CRouteBuilder&)>& action) {
    std::lock_guard guard(m_panel->lock);
    action(*m_builder);
  }

  static std::int32_t VideoSource(CRouteBuilder& builder) { return builder.XYRoute().GetSourceDevice(kVideo); }

  std::unique_ptr<lx::testing::EmulatorProcess> m_ethernetRouter;
  lx::bus::testing::BusTestEnvironment m_bus;
  std::unique_ptr<lx::testing::SingleControllerService> m_ctrlState;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_rtrServer;
  ComPtr<ILxDevControl2Itf> m_otherClient;
  ComPtr<CLxLocalDB> m_localDb;
  std::uint32_t m_nameTable = DBContext::kDefaultMnemonicTable;
  ComPtr<Panel> m_panel;
  std::unique_ptr<CRouteBuilder> m_builder;
};

TEST_F(RouteBuilderEndToEnd, TakesLocksAndOtherClientsChangesReachThePanel) {
  // The panel selects DST01, breaks away to video and presets SRC05.
  OnPanel([](CRouteBuilder& builder) {
    builder.SetSingleXYDestinationID(kDst, false);
    builder.XYRoute().DeselectLevel(kAud1);
    builder.XYRoute().DeselectLevel(kAud2);
    builder.SetXYPresetDevice(5, false);
    builder.RebuildNotifications();
    EXPECT_EQ(builder.RegisteredNotifications().count({kDst, dncLxXPT}), 1u);
    builder.ExecuteXYTake({});
    EXPECT_EQ(builder.XYRoute().FindLevelById(kVideo)->ErrorNumber(), sLxSuccess);
    EXPECT_EQ(builder.UserMessageCount(), 0u);
  });
  ASSERT_TRUE(m_panel->WaitUntil([](CRouteBuilder& builder) { return VideoSource(builder) == 5; }));
  OnPanel([](CRouteBuilder& builder) {
    EXPECT_FALSE(builder.XYRoute().FindLevelById(kVideo)->IsLatched()) << "the notification completed the take";
    EXPECT_EQ(builder.XYRoute().GetStatusTextAtSlot(0), "SRC05");
  });

  // Another client switches the destination, then another user locks it.
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_otherClient->TakeByMode(kOtherUser, kDst, lxbFalse, {Take(kVideo, 7, kVideo)}, &statuses, &status), S_OK);
  ASSERT_TRUE(m_panel->WaitUntil([](CRouteBuilder& builder) { return VideoSource(builder) == 7; }));
  ASSERT_EQ(m_otherClient->SetLockProtect(kOtherUser, {{kDst, kVideo, lprLxLock, ddLxDestination}}, &statuses, &status),
            S_OK);
  ASSERT_EQ(status, sLxSuccess);
  ASSERT_TRUE(m_panel->WaitUntil(
      [](CRouteBuilder& builder) { return builder.XYRoute().GetDestLprStateAtSlot(0) == lprLxLock; }));

  // The panel's take onto the locked destination is refused, and shown so.
  OnPanel([](CRouteBuilder& builder) {
    builder.SetXYPresetDevice(9, false);
    builder.ExecuteXYTake({});
    EXPECT_EQ(builder.XYRoute().FindLevelById(kVideo)->ErrorNumber(), sLxDstLocked);
    EXPECT_EQ(builder.GetShortErrorType(), kTakeRefused);
    EXPECT_EQ(VideoSource(builder), 7);
    builder.XYRoute().BuildStatusMessages();
    EXPECT_EQ(builder.XYRoute().FindLevelById(kVideo)->DestMessage(), "VIDEO on DST01 is locked by ADMIN.");
  });
}

// A panel's tally inputs: input 1 fires a salvo through the panel's builder.
class PanelTallies : public CLxTallyInputOutput {
 public:
  PanelTallies(LxTallyConfig* config, CRouteBuilder* builder)
      : CLxTallyInputOutput(nullptr, config, 8, 4), m_builder(builder) {
    CreateTallyDefinitions();
  }
  void RegisterTallies() override {}
  void SendTallyOutputs() override {}
  bool ExecuteTallySalvo(std::int32_t salvo) override {
    m_builder->ExecuteSalvo(salvo);
    return m_builder->LastStatus() == sLxSuccess;
  }
  bool ExecutePreviousSource(std::int32_t) override { return false; }
  bool ExecutePreviousSourceFromPanel(std::int32_t) override { return false; }
  bool ExecuteTallyTake(std::int32_t, std::int32_t) override { return false; }

 private:
  CRouteBuilder* m_builder;
};

TEST_F(RouteBuilderEndToEnd, ATallyInputFiresASalvoWhoseChangesReachThePanel) {
  LxTallyConfig config;
  config[5].isInput = true;  // input 1 of a panel with 4 outputs
  config[5].onAction = TallyAction::kSalvo;
  config[5].onA = kSalvo;
  PanelTallies tallies(&config, m_builder.get());
  auto client = MakeComObject<SalvoClient>();
  OnPanel([&](CRouteBuilder& builder) {
    builder.SetSalvoClient(client.Get());
    builder.SetSingleXYDestinationID(34, false);
    builder.RebuildNotifications();
  });
  // Another client first moves DST02's video away from what the salvo puts there.
  std::vector<LxStatus> statuses;
  LxStatus status = sLxFailed;
  ASSERT_EQ(m_otherClient->TakeByMode(kOtherUser, 34, lxbFalse, {Take(kVideo, 9, kVideo)}, &statuses, &status), S_OK);
  ASSERT_TRUE(m_panel->WaitUntil([](CRouteBuilder& builder) { return VideoSource(builder) == 9; }));
  OnPanel([&](CRouteBuilder& builder) {
    tallies.SetTallyInputState(1, true);
    EXPECT_EQ(builder.LastStatus(), sLxSuccess);
  });
  const auto completions = client->WaitForCompletions(1, 20s);
  ASSERT_EQ(completions.size(), 1u);
  EXPECT_EQ(completions[0].status, sLxSuccess);
  EXPECT_TRUE(m_panel->WaitUntil([](CRouteBuilder& builder) { return VideoSource(builder) == 2; }));
}

}  // namespace
}  // namespace lx::panel
