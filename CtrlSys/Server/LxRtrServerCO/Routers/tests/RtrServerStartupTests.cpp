// The router server built from the demo site's control database (SQLite and PostgreSQL) on the
// real plug-ins: the virtual router and the LXEP plug-in on the router emulator. It starts its
// routers, takes by device reach the emulator and the subscribers, and a lock set in one life
// of the server is back after the next start.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <functional>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Model/PersistentLPRData.h"
#include "Model/Rtr.h"
#include "Model/RtrControllerState.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Model/testutils/RecordingPortSink.h"
#include "Platform/Com/Activation.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "Model/SavedStateFile.h"
#include "Platform/Registry/CtrlSysConfig.h"
#include "Platform/Registry/RegistryKey.h"
#include "Server/LxRtrServerCO/Partner/PartnerLink.h"
#include "Utilities/Db/DbSettings.h"

namespace {

constexpr std::int32_t kVirtualRouter = 1, kLxepRouter = 2;
constexpr std::int32_t kAudio2Level = 3;  // on the LXEP router, lock/protect kept in the server
constexpr std::int32_t kUser = 11;

void RegisterPlugin(const char* path) { ASSERT_EQ(lx::RegisterPluginLibrary(path), S_OK) << path; }

// Collects the router-port changes the registry delivers.
using PortSink = rtr_testing::RecordingPortSink;

class RtrServerFromDatabase : public ::testing::TestWithParam<lx::db::Backend> {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(GetParam(), &skip);
    if (!m_site) GTEST_SKIP() << skip;
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    RegisterPlugin(LX_VIRTUAL_PLUGIN);
    RegisterPlugin(LX_LXETHERNET_PLUGIN);
    // The demo's LXEP control point, pointed at the emulator this test starts.
    m_emulator = std::make_unique<lx::testing::EmulatorProcess>(
        std::vector<std::string>{"1", "1", "16", "1", "16", "0", "2", "1", "16", "1", "16", "0"});
    std::string error;
    ASSERT_EQ(m_site->OpenOwner()->Execute("UPDATE ControlPoint SET ControlPoint_SetupParams='E1,127.0.0.1,HP:" +
                                               std::to_string(m_emulator->Port()) + "' WHERE ControlPoint_ID=2",
                                           {}, &error),
              S_OK)
        << error;
  }

  // A server of its own for each life; the routers see this controller as active.
  std::unique_ptr<CRtrServer> StartServer(CRtrServerRouters** routers) {
    auto server = std::make_unique<CRtrServer>();
    auto startup = std::make_unique<CRtrServerRouters>(&m_controller);
    *routers = startup.get();
    server->SetStartup(std::move(startup));
    EXPECT_EQ(server->Initialize(nullptr), sLxSuccess);
    return server;
  }

  // The LXEP router is active and online once it told the sink its full state.
  static bool WaitUntilActive(CRtrServerRouters& routers, PortSink& sink) {
    CRtr* lxep = routers.FindRouter(kLxepRouter);
    return lxep != nullptr && sink.WaitUntil([&] { return lxep->State().IsActive() && lxep->State().IsOnline(); });
  }

  rtr_testing::FakeControllerState m_controller;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  std::unique_ptr<lx::testing::EmulatorProcess> m_emulator;
};

TEST_P(RtrServerFromDatabase, BuildsItsRoutersSwitchesByDeviceAndRestoresSavedLocks) {
  CRtrServerRouters* routers = nullptr;
  auto server = StartServer(&routers);
  ASSERT_EQ(server->CheckReady(), sLxSuccess);
  CRtrServerOperations& ops = server->Operations();
  for (const auto& [id, name] : {std::pair{kVirtualRouter, "VIRTUAL"}, std::pair{kLxepRouter, "LXEP"}}) {
    ComPtr<ILxRtr4Itf> object = ops.FindRouterObject(id);
    ASSERT_TRUE(object) << id;
    LxRtrCfgInfo2 config{};
    LxBoolean primary = lxbFalse;
    LxStatus status = sLxFailed;
    ASSERT_EQ(object->GetRtrCfgInfo(&config, &primary, &status), S_OK);
    EXPECT_EQ(status, sLxSuccess);
    EXPECT_EQ(config.tbsRtrName, name);
  }
  EXPECT_EQ(ops.GetComponents().size(), 2u);

  // A take by device on the LXEP router reaches the emulator and the subscriber; an entry for a
  // virtual level the destination does not have fails alone.
  CRtrPhysLvl* level = routers->FindLevel(kAudio2Level);
  ASSERT_NE(level, nullptr);
  LxDevIDAndVLID source{};
  ASSERT_TRUE(level->GetInputPort(2)->GetDevice(source));
  std::int32_t dst = 0, dstVlid = 0;
  ASSERT_TRUE(level->GetOutputPort(1)->GetDevice(dst, dstVlid));
  auto sink = MakeComObject<PortSink>();
  ASSERT_EQ(server->Notify().RtrPortRegisterNotify(sink.Get(), {{kAudio2Level, 1, rncLxOutputXPT},
                                                                 {kAudio2Level, 5, rncLxOutputLPR}}),
            sLxSuccess);
  ASSERT_TRUE(WaitUntilActive(*routers, *sink));
  LxDevTakeData2 take{dstVlid, source.lDevID, source.lVLID, tmLxAutomatic, {}};
  LxDevTakeData2 wrongLevel = take;
  wrongLevel.lDstVLID = 999;
  std::vector<LxStatus> statuses;
  EXPECT_EQ(ops.TakeByMode(kUser, dst, {{kLxepRouter, wrongLevel}, {kLxepRouter, take}}, &statuses), sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxInvalidDst, sLxSuccess}));
  EXPECT_TRUE(sink->WaitForChange(
      [](const LxRtrNotifyData3& c) { return c.eCriteria == rncLxOutputXPT && c.lOutput == 1 && c.lInput == 2; }));

  // A lock in this life is saved at shut-down and back after the next start.
  EXPECT_EQ(ops.SetLPRByLevel(kUser, {{kAudio2Level, 5, lprLxLock, ddLxDestination}}, &statuses), sLxSuccess);
  EXPECT_TRUE(sink->WaitForChange([](const LxRtrNotifyData3& c) {
    return c.eCriteria == rncLxOutputLPR && c.lOutput == 5 && c.oLPR.eState == lprLxLock;
  }));
  server->ShutdownPending();
  server->Cleanup();
  EXPECT_TRUE(std::filesystem::exists(rtr_saved_state::PathOf(CPersistentLPRData::kFileName)));
  server.reset();

  server = StartServer(&routers);
  auto nextSink = MakeComObject<PortSink>();
  ASSERT_EQ(server->Notify().RtrPortRegisterNotify(nextSink.Get(), {{kAudio2Level, 1, rncLxOutputXPT}}), sLxSuccess);
  ASSERT_TRUE(WaitUntilActive(*routers, *nextSink));
  std::vector<LxLPRInfo> info;
  EXPECT_EQ(server->Operations().GetPhysLPRInfo({{kAudio2Level, 5, ddLxDestination}}, &info), sLxSuccess);
  ASSERT_EQ(info.size(), 1u);
  EXPECT_EQ(info[0].oLPR.eState, lprLxLock);
  EXPECT_EQ(info[0].oLPR.lUserID, kUser);
  server->Cleanup();
}

// Only takes that were made are the partner's to follow. The partner configured here never
// answers a ping, so whatever is mirrored stays in the link's queues.
TEST_P(RtrServerFromDatabase, OnlyTakesThatWereMadeAreQueuedForThePartner) {
  const lx::RegistryKey config = lx::RegistryKey::Create(HKEY_LOCAL_MACHINE, kCtrlSysConfigKey);
  ASSERT_EQ(config.WriteDword("PartnerControllerNumber", 2), ERROR_SUCCESS);
  ASSERT_EQ(config.WriteString("Controller2IP", "192.0.2.1"), ERROR_SUCCESS);
  ::setenv("LX_PING_ALWAYS_ANSWERS", "0", 1);
  CRtrServerRouters* routers = nullptr;
  auto server = StartServer(&routers);
  ASSERT_EQ(server->CheckReady(), sLxSuccess);
  CRtr* virtualRouter = routers->FindRouter(kVirtualRouter);
  ASSERT_NE(virtualRouter, nullptr);
  const auto ready = [&] { return virtualRouter->State().IsActive() && virtualRouter->State().IsOnline(); };
  for (int i = 0; i < 200 && !ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(ready());
  const rtr_partner::CRtrPartnerLink* link = routers->PartnerLink();
  ASSERT_NE(link, nullptr);

  const std::int32_t video = virtualRouter->GetPhysLvlIDs().front();
  std::vector<LxStatus> statuses;
  EXPECT_EQ(server->Operations().TakeByLevel(kUser, {{video, 2, 1, tmLxAutomatic, {}}, {99, 2, 1, tmLxAutomatic, {}},
                                                     {video, 999, 1, tmLxAutomatic, {}}},
                                             &statuses),
            sLxPartialSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxInvalidPhysicalLevel, sLxInvalidSrc}));
  EXPECT_EQ(link->QueuedPhysTakes(), 1u);

  CRtrPhysLvl* level = routers->FindLevel(video);
  LxDevIDAndVLID source{};
  std::int32_t dst = 0, dstVlid = 0;
  ASSERT_TRUE(level->GetInputPort(3)->GetDevice(source));
  ASSERT_TRUE(level->GetOutputPort(1)->GetDevice(dst, dstVlid));
  const LxDevTakeData2 take{dstVlid, source.lDevID, source.lVLID, tmLxAutomatic, {}};
  LxDevTakeData2 wrongLevel = take;
  wrongLevel.lDstVLID = 999;
  EXPECT_EQ(server->Operations().TakeByMode(kUser, dst, {{kVirtualRouter, wrongLevel}, {kVirtualRouter, take}}, &statuses),
            sLxPartialSuccess);
  EXPECT_EQ(link->QueuedDevTakes(), 1u);
  server->Cleanup();
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
}

TEST_P(RtrServerFromDatabase, WithoutControlPointsForThisHostItFailsAndStartsOnceTheyAreThere) {
  std::string error;
  ASSERT_EQ(m_site->OpenOwner()->Execute("UPDATE ControlPoint SET ControlPoint_Host=99", {}, &error), S_OK) << error;
  CRtrServer server;
  server.SetStartup(std::make_unique<CRtrServerRouters>(&m_controller));
  EXPECT_EQ(server.Initialize(nullptr), sLxConfigError);
  EXPECT_EQ(server.CheckReady(), sLxNotInitialized);
  ASSERT_EQ(m_site->OpenOwner()->Execute("UPDATE ControlPoint SET ControlPoint_Host=1", {}, &error), S_OK) << error;
  EXPECT_EQ(server.Initialize(nullptr), sLxSuccess);
  std::vector<std::int32_t> active;
  EXPECT_EQ(server.Operations().GetActiveRtrs(&active), sLxSuccess);
  server.Cleanup();
}

TEST_P(RtrServerFromDatabase, AServerStoppedWithoutEverStartingKeepsTheSavedLocks) {
  const std::string saved = rtr_saved_state::PathOf(CPersistentLPRData::kFileName);
  std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
  const std::string lock = "DSTLPR\t" + std::to_string(kAudio2Level) + "\t5\t0\t" + std::to_string(kUser) + "\r\n";
  std::ofstream(saved, std::ios::binary) << lock;
  // The database is down: its folder or its server cannot be reached.
  lx::DbSettings down = m_site->Settings();
  down.sqliteDir = "/nonexistent";
  down.port = 1;
  lx::SetDbSettings(down);
  CRtrServer server;
  server.SetStartup(std::make_unique<CRtrServerRouters>(&m_controller));
  EXPECT_NE(server.Initialize(nullptr), sLxSuccess);
  server.ShutdownPending();
  server.Cleanup();
  std::ifstream in(saved, std::ios::binary);
  const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(after, lock);
}

TEST_P(RtrServerFromDatabase, AControlPointWithRowsOfTwoProtocolsIsNotBuiltAndTheOthersAre) {
  std::string error;
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(
                *m_site->OpenOwner(),
                {{"ControlPoint", {{30, 1, "E,127.0.0.1", "mixed"}}},
                 {"Router", {{3, "MIXED1"}, {4, "MIXED2"}}},
                 {"RouterControl", {{3, 30, lxrpLxep, "", 1}, {4, 30, lxrpLxspPrivate, "", 1}}},
                 // A level, so that router 3 would start if its control point were built.
                 {"PhysLevel", {{10, 3, 1, "MIXED", 1, 4, 1, 4, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0}}}},
                &error),
            S_OK)
      << error;
  CRtrServerRouters* routers = nullptr;
  auto server = StartServer(&routers);
  ASSERT_EQ(server->CheckReady(), sLxSuccess);
  EXPECT_FALSE(server->Operations().FindRouterObject(3));
  EXPECT_FALSE(server->Operations().FindRouterObject(4));
  EXPECT_TRUE(server->Operations().FindRouterObject(kLxepRouter));
  server->Cleanup();
}

// Fails every question asked on one thread, as a controller-state service that broke would, once
// `beforeFailing` has returned: the server's start-up asks it after its routers started.
class FailingControllerState final : public IRtrControllerState {
 public:
  FailingControllerState(IRtrControllerState& real, std::function<void()> beforeFailing)
      : m_real(real), m_beforeFailing(std::move(beforeFailing)) {}
  bool GetControllerActive() override {
    if (failOn.load() == std::this_thread::get_id()) {
      m_beforeFailing();
      throw std::runtime_error("controller-state service failed");
    }
    return m_real.GetControllerActive();
  }
  void PostSystemFault(const LxControllerFault& fault) override { m_real.PostSystemFault(fault); }
  void ClearSystemFault(const LxControllerFault& fault) override { m_real.ClearSystemFault(fault); }
  bool QueryControllerState(const std::string& address, bool& active, bool& healthy) override {
    return m_real.QueryControllerState(address, active, healthy);
  }
  bool QueryVerboseControllerStatus(const std::string& address, std::vector<std::uint8_t>& reply) override {
    return m_real.QueryVerboseControllerStatus(address, reply);
  }
  std::atomic<std::thread::id> failOn;

 private:
  IRtrControllerState& m_real;
  std::function<void()> m_beforeFailing;
};

// A start that fails after the LXEP plug-in connected to the router closes that connection, and
// the next start connects once: no second plug-in talks to the same router.
TEST_P(RtrServerFromDatabase, AStartThatFailsClosesItsPlugInsAndTheNextOpensEachOnce) {
  // The LXEP router's thread connects on its own; the start fails once it has.
  bool connected = false;
  FailingControllerState failing(m_controller, [&] { connected = m_emulator->WaitForLine("Opened socket"); });
  CRtrServer server;
  auto startup = std::make_unique<CRtrServerRouters>(&failing);
  CRtrServerRouters* routers = startup.get();
  server.SetStartup(std::move(startup));
  const auto count = [&](const std::string& text) {
    const std::vector<std::string> lines = m_emulator->Lines();
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != l.npos; });
  };
  failing.failOn = std::this_thread::get_id();
  EXPECT_NE(server.Initialize(nullptr), sLxSuccess);
  failing.failOn = std::thread::id();
  EXPECT_EQ(server.CheckReady(), sLxNotInitialized);
  ASSERT_TRUE(connected) << "the plug-in connected before the start failed";
  const std::size_t opened = count("Opened socket");
  EXPECT_EQ(m_emulator->CountLines("Closing socket", opened), opened) << "the failed start closed its connection";

  ASSERT_EQ(server.Initialize(nullptr), sLxSuccess);
  auto sink = MakeComObject<PortSink>();
  ASSERT_EQ(server.Notify().RtrPortRegisterNotify(sink.Get(), {{kAudio2Level, 1, rncLxOutputXPT}}), sLxSuccess);
  ASSERT_TRUE(WaitUntilActive(*routers, *sink));
  EXPECT_EQ(count("Opened socket") - count("Closing socket"), 1) << "one connection to the router";
  server.Cleanup();
}

// Database changes all the while the server starts and shuts down: a reload of the device lookup
// waits until the levels are built and never runs while they are deleted, so the start and the
// shut-down go through and the lookup the server serves with knows its routers' devices.
TEST_P(RtrServerFromDatabase, DatabaseChangesWhileTheServerStartsAndStopsReloadOverWholeLevels) {
  CRtrServer server;
  auto startup = std::make_unique<CRtrServerRouters>(&m_controller);
  CRtrServerRouters* routers = startup.get();
  server.SetStartup(std::move(startup));
  std::atomic<bool> changing{true};
  std::thread changes([&] {
    while (changing) server.NotifyDatabaseChange();
  });
  EXPECT_EQ(server.Initialize(nullptr), sLxSuccess);
  // No assertion may leave before the thread is joined.
  CRtrPhysLvl* level = routers->FindLevel(kAudio2Level);
  std::int32_t dst = 0, dstVlid = 0;
  EXPECT_TRUE(level != nullptr && level->GetOutputPort(1)->GetDevice(dst, dstVlid));
  CDeviceLookupEntry found;
  EXPECT_EQ(server.DeviceLookup().LookupDst({dst, dstVlid}, &found), sLxSuccess);
  EXPECT_EQ(found.pLevel, level);
  server.ShutdownPending();
  server.Cleanup();
  changing = false;
  changes.join();
}

INSTANTIATE_TEST_SUITE_P(Backends, RtrServerFromDatabase,
                         ::testing::Values(lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql),
                         [](const auto& info) { return info.param == lx::db::Backend::Sqlite ? "Sqlite" : "PostgreSql"; });

}  // namespace
