// The router server program over the bus from this process, as the system master and a client
// would use it: initialised with the database server's object on the demo site (SQLite), it
// switches the virtual router and the LXEP router (the router emulator), answers each take's
// status, and the change reaches a router-port sink registered from this process. Everything
// runs in a network namespace of the test's own (root only), so that the controller-state
// service's UDP port is theirs alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxRtrServerCO.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "Platform/Com/Activation.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"
#include "Utilities/CtrlState/testutils/SingleControllerService.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Demo site: source n on input n, destination 33 on output 1; video (level 1) on the virtual
// router 1, audio 1 (level 2) on the LXEP router 2.
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kNoSuchLevel = 9;
constexpr std::int32_t kVirtualRouter = 1, kLxepRouter = 2;
constexpr std::int32_t kDst = 33, kOperator = 2;

class PortSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // True once `output` of `level` was told to carry `input`.
  bool WaitForXpt(std::int32_t level, std::int32_t input, std::int32_t output = 1) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 10s, [&] {
      return std::any_of(m_changes.begin(), m_changes.end(), [&](const LxRtrNotifyData3& c) {
        return c.lPhysLvlID == level && c.eCriteria == rncLxOutputXPT && c.lOutput == output && c.lInput == input;
      });
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxRtrNotifyData3> m_changes;
};

void RegisterPlugin(const char* path) { ASSERT_EQ(lx::RegisterPluginLibrary(path), S_OK) << path; }

LxDevTakeDataWithRtrID2 Take(std::int32_t level, std::int32_t source) {
  LxDevTakeDataWithRtrID2 take{};
  take.oDevTakeData.lDstVLID = level;
  take.oDevTakeData.lSrcDevID = source;
  take.oDevTakeData.lSrcVLID = level == kNoSuchLevel ? kVideo : level;
  take.oDevTakeData.eTakeMode = tmLxAutomatic;
  return take;
}

class RtrServerEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    m_bus.SetUp();
    const fs::path root = m_bus.Root();
    setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
    setenv("LX_PING_ALWAYS_ANSWERS", "1", 1);
    m_controllerState = std::make_unique<lx::testing::SingleControllerService>(root / "ctrlstate",
                                                                               LX_CTRLSTATE_SERVICE_PROGRAM);
    ASSERT_TRUE(m_controllerState->Started());
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, m_bus.Root());
    ASSERT_TRUE(m_site) << skip;
    // The demo's LXEP control point, pointed at the emulator this test starts.
    m_emulator = std::make_unique<lx::testing::EmulatorProcess>(
        std::vector<std::string>{"1", "1", "32", "1", "32", "0", "2", "1", "32", "1", "32", "0"});
    std::string error;
    ASSERT_EQ(m_site->OpenOwner()->Execute("UPDATE ControlPoint SET ControlPoint_SetupParams='E1,127.0.0.1,HP:" +
                                               std::to_string(m_emulator->Port()) + "' WHERE ControlPoint_ID=2",
                                           {}, &error),
              S_OK)
        << error;
    RegisterPlugin(LX_VIRTUAL_PLUGIN);
    RegisterPlugin(LX_LXETHERNET_PLUGIN);
    for (const char* program : {LX_LXDB_PROGRAM, LX_RTRSERVER_PROGRAM})
      ASSERT_EQ(std::system(("'" + std::string(program) + "' /RegServer").c_str()), 0) << program;

    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_NO_FATAL_FAILURE(CreateServer());
    ComPtr<ILxMajorComponentItf> major;
    ASSERT_EQ(m_server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(major->Initialize(m_data.Get(), 0, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }

  void TearDown() override {
    ComPtr<ILxMajorComponentItf> major;
    if (m_server && SUCCEEDED(m_server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
    major = nullptr;
    m_server = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_emulator.reset();
    m_site.reset();
    m_controllerState.reset();
  }

  // The router server's object, from the program the bus starts on demand.
  virtual void CreateServer() {
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_server.PutVoid()),
              S_OK);
  }

  // Sends the takes until the server accepts the first of them (its router is active and online
  // by then); the statuses of the accepted call.
  std::vector<LxStatus> TakeOnceAccepted(const std::vector<LxDevTakeDataWithRtrID2>& takes, LxStatus& overall) {
    std::vector<LxStatus> statuses;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    do {
      overall = sLxUnknownSWError;
      if (FAILED(m_server->TakeByMode(kOperator, kDst, takes, &statuses, &overall))) return {};
      if (!statuses.empty() && statuses[0] == sLxSuccess) break;
      std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return statuses;
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  std::unique_ptr<lx::testing::SingleControllerService> m_controllerState;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  std::unique_ptr<lx::testing::EmulatorProcess> m_emulator;
  ComPtr<ILxData> m_data;
  ComPtr<ILxRtrServer6Itf> m_server;
};

TEST_F(RtrServerEndToEnd, DeviceTakesSwitchBothRoutersAndReachASinkOfTheCaller) {
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  ASSERT_EQ(m_server->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<PortSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->RtrPortRegisterNotify(
                sink.Get(), {{kVideo, 1, rncLxOutputXPT}, {kAudio1, 1, rncLxOutputXPT}, {kVideo, 2, rncLxOutputXPT}},
                &status),
            S_OK);
  ASSERT_EQ(status, sLxSuccess);

  struct Case {
    std::vector<LxDevTakeDataWithRtrID2> takes;
    LxStatus overall;
    std::vector<LxStatus> statuses;
    std::int32_t level, input;  // the change the sink then sees on output 1
  } cases[] = {
      {{Take(kVideo, 5)}, sLxSuccess, {sLxSuccess}, kVideo, 5},
      {{Take(kAudio1, 6)}, sLxSuccess, {sLxSuccess}, kAudio1, 6},
      {{Take(kVideo, 7), Take(kNoSuchLevel, 7)}, sLxPartialSuccess, {sLxSuccess, sLxInvalidDst}, kVideo, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " from input " + std::to_string(c.input));
    LxStatus overall = sLxUnknownSWError;
    EXPECT_EQ(TakeOnceAccepted(c.takes, overall), c.statuses);
    EXPECT_EQ(overall, c.overall);
    EXPECT_TRUE(sink->WaitForXpt(c.level, c.input)) << "no change reached the sink of this process";
  }

  // Takes to two destinations (DST01 on output 1, DST02 on output 2) in one call, both routers.
  const auto to = [](std::int32_t dst, const LxDevTakeDataWithRtrID2& take) { return LxDstDevTakeDataWithRtrID{dst, take}; };
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxUnknownSWError;
  ASSERT_EQ(m_server->TakeByModeForDsts(kOperator, {to(kDst, Take(kAudio1, 8)), to(kDst + 1, Take(kVideo, 9)),
                                                    to(kDst, Take(kNoSuchLevel, 9))},
                                        &statuses, &overall),
            S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxSuccess, sLxInvalidDst}));
  EXPECT_EQ(overall, sLxPartialSuccess);
  EXPECT_TRUE(sink->WaitForXpt(kAudio1, 8));
  EXPECT_TRUE(sink->WaitForXpt(kVideo, 9, 2));
  source->RtrPortCancelNotify(sink.Get(), &status);
}

// A router the server lists active takes commands from then on: the first take on each router,
// made as soon as the server lists both active, is accepted. A client that starts with the
// controller (the run command's "Ready." waits for the same list) must not be told that a router
// it was just shown active is offline.
TEST_F(RtrServerEndToEnd, TheFirstTakeOnEachRouterAsSoonAsItIsListedActiveIsAccepted) {
  std::vector<std::int32_t> active;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  for (; active.size() < 2 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(5ms)) {
    std::int32_t count = 0;
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_server->GetActiveRtrs(&count, &active, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  std::sort(active.begin(), active.end());
  ASSERT_EQ(active, (std::vector<std::int32_t>{kVirtualRouter, kLxepRouter}));
  for (const std::int32_t level : {kVideo, kAudio1}) {
    SCOPED_TRACE("level " + std::to_string(level));
    std::vector<LxStatus> statuses;
    LxStatus overall = sLxUnknownSWError;
    ASSERT_EQ(m_server->TakeByMode(kOperator, kDst, {Take(level, 3)}, &statuses, &overall), S_OK);
    EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});
    EXPECT_EQ(overall, sLxSuccess);
  }
}

// A change of the control database reaches the running program's device map: its reload needs
// the local database object, which the program must be able to create as it is started here,
// with no in-process class registered for it.
TEST_F(RtrServerEndToEnd, ADatabaseChangeReloadsTheDeviceMap) {
  ComPtr<ILxRtrPortNotifySource4Itf> source;
  ASSERT_EQ(m_server->QueryInterface(ILxRtrPortNotifySource4Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<PortSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->RtrPortRegisterNotify(sink.Get(), {{kVideo, 9, rncLxOutputXPT}}, &status), S_OK);
  LxStatus overall = sLxUnknownSWError;
  ASSERT_EQ(TakeOnceAccepted({Take(kVideo, 4)}, overall), std::vector<LxStatus>{sLxSuccess});
  // The destination moves from video output 1 to output 9.
  std::string error;
  ASSERT_EQ(m_site->OpenOwner()->Execute("UPDATE PhysConn SET PhysConn_PhysLevelPort=9 WHERE PhysConn_Device=" +
                                             std::to_string(kDst) +
                                             " AND PhysConn_VirtualLevel=1 AND PhysConn_PhysLevelPortDir=2",
                                         {}, &error),
            S_OK)
      << error;
  ASSERT_EQ(m_server->NotifyDatabaseChange(), S_OK);
  ASSERT_EQ(TakeOnceAccepted({Take(kVideo, 5)}, overall), std::vector<LxStatus>{sLxSuccess});
  EXPECT_TRUE(sink->WaitForXpt(kVideo, 5, 9)) << "the take still went to the destination's old output";
  source->RtrPortCancelNotify(sink.Get(), &status);
}

// The program started by the test as the bus would start it, so that the test sees how it ends.
class RtrServerEndToEndStartedHere : public RtrServerEndToEnd {
 protected:
  void CreateServer() override {
    // Without the service file the bus starts no second one.
    fs::remove(lx::bus::ServiceDirectory() + "/" + lx::bus::BusNameForProgram(LX_RTRSERVER_PROGRAM) + ".service");
    m_pid = fork();
    if (m_pid == 0) {
      execl(LX_RTRSERVER_PROGRAM, LX_RTRSERVER_PROGRAM, "-Embedding", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(m_pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (FAILED(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                                   m_server.PutVoid())) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(m_server) << "the program started here never served";
  }

  void TearDown() override {
    if (m_pid > 0 && ::waitpid(m_pid, nullptr, WNOHANG) == 0) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    RtrServerEndToEnd::TearDown();
  }

  // The program's wait status once it ended, or nullopt when it still runs after `timeout`.
  std::optional<int> WaitForEnd(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(m_pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
      std::this_thread::sleep_for(50ms);
    }
    m_pid = -1;
    return status;
  }

  std::string ServerLog() const {
    std::ifstream in(fs::path(m_bus.Root()) / "userlocal" / "logs" / "RtrServer.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  pid_t m_pid = -1;
};

// Told to quit without a shut-down (a signal; the bus going ends it the same way), the program
// stops its routers before it ends: their states are saved and the log closes after that line,
// and the program ends cleanly.
TEST_F(RtrServerEndToEndStartedHere, ToldToQuitWithoutAShutDownItStopsItsRoutersBeforeItEnds) {
  LxStatus overall = sLxUnknownSWError;
  ASSERT_EQ(TakeOnceAccepted({Take(kAudio1, 4)}, overall), std::vector<LxStatus>{sLxSuccess});

  ASSERT_EQ(::kill(m_pid, SIGTERM), 0);
  const std::optional<int> status = WaitForEnd(20s);
  ASSERT_TRUE(status) << "the program did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
  EXPECT_THAT(ServerLog(), ::testing::HasSubstr("Saving LPR data.")) << "the routers were not stopped";
}

}  // namespace
