// A device take from this process over the bus through the distributor into the real router
// server and its virtual router, with the controller-state service telling the router server
// that this controller is active. Everything runs in a network namespace of the test's own
// (root only), so that UDP port 6557 is theirs alone: the private bus, the service (a single
// controller), the database server, the distributor and the router server, both started on
// demand and initialised by this test as the system master would, on the demo site on SQLite.
#include <gtest/gtest.h>

#include <dlfcn.h>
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
#include <string>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"
#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Demo site: sources 1..32 and destinations 33..64; video (level 1) on the virtual router 1, the
// first audio level (2) on the Ethernet router 2, emulated here; tielines from video outputs 33
// and 34 to first-audio inputs 33 and 34.
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kNoSuchLevel = 9;
constexpr std::int32_t kVirtualRouter = 1, kEthernetRouter = 2;
constexpr std::uint16_t kEthernetRouterPort = 5194;
constexpr std::int32_t kOperator = 2;

LxDevTakeData2 Take(std::int32_t dstLevel, std::int32_t srcDev, std::int32_t srcLevel) {
  LxDevTakeData2 take{};
  take.lDstVLID = dstLevel;
  take.lSrcDevID = srcDev;
  take.lSrcVLID = srcLevel;
  return take;
}

class DevSink : public ComObject<ILxDevNotifySink2Itf> {
 public:
  HRESULT DevNotifyEvent(const std::vector<LxDevNotifyData>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT DevNotifyDisconnect(LxStatus* peStatus) override {
    *peStatus = sLxSuccess;
    return S_OK;
  }
  // True once a crosspoint change of `dst` on the video level to `src` has arrived.
  bool WaitForXpt(std::int32_t dst, std::int32_t src) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, 10s, [&] {
      return std::any_of(m_changes.begin(), m_changes.end(), [&](const LxDevNotifyData& c) {
        return c.oNotifyRequest.eCriteria == dncLxXPT && c.lDstDevID == dst && c.lDstVLID == kVideo &&
               c.lSrcDevID == src && c.lSrcVLID == kVideo;
      });
    });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxDevNotifyData> m_changes;
};

void RegisterPlugin(const char* path) {
  void* module = ::dlopen(path, RTLD_NOW);
  ASSERT_NE(module, nullptr) << ::dlerror();
  auto reg = reinterpret_cast<HRESULT (*)()>(::dlsym(module, "DllRegisterServer"));
  ASSERT_NE(reg, nullptr);
  ASSERT_EQ(reg(), S_OK);
}

class DistributorEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    // The Ethernet router's two levels: the first audio level with the tielines' inputs.
    m_ethernetRouter = std::make_unique<lx::testing::EmulatorProcess>(
        std::vector<std::string>{"1", "1", "34", "1", "32", "1", "2", "1", "32", "1", "32", "1"}, kEthernetRouterPort);
    m_bus.SetUp();
    const fs::path root = m_bus.Root();
    setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
    StartControllerState(root / "ctrlstate");
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip, m_bus.Root());
    ASSERT_TRUE(m_site) << skip;
    RegisterPlugin(LX_VIRTUAL_PLUGIN);
    RegisterPlugin(LX_LXETHERNET_PLUGIN);
    for (const char* program : {LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_RTRSERVER_PROGRAM}) {
      ASSERT_EQ(std::system(("'" + std::string(program) + "' /RegServer").c_str()), 0) << program;
    }

    // As the system master: the database server, then the router server and the distributor,
    // each initialised with the database server's object.
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxRtrServerImpl, nullptr, CLSCTX_LOCAL_SERVER, ILxRtrServer6Itf::kIid,
                               m_rtrServer.PutVoid()),
              S_OK);
    Initialize(m_rtrServer.Get());
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_LOCAL_SERVER, ILxDevControl2Itf::kIid,
                               m_devControl.PutVoid()),
              S_OK);
    Initialize(m_devControl.Get());
    ASSERT_TRUE(WaitUntilActive(kVirtualRouter)) << "the router server never saw this controller as active";
  }

  void TearDown() override {
    if (m_devControl) Shutdown(m_devControl.Get());
    if (m_rtrServer) Shutdown(m_rtrServer.Get());
    m_devControl = nullptr;
    m_rtrServer = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    if (m_ctrlState > 0) {
      ::kill(m_ctrlState, SIGTERM);
      ::waitpid(m_ctrlState, nullptr, 0);
    }
  }

  // The controller-state service of a single controller (no partner) whose master service runs.
  void StartControllerState(const fs::path& dir) {
    fs::create_directories(dir / "reg");
    fs::create_directories(dir / "flags");
    std::ofstream(dir / "reg" / "HKLM.reg", std::ios::binary)
        << "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\r\n"
           "\"ControllerNumber\"=dword:00000001\r\n\"PartnerControllerNumber\"=dword:00000000\r\n";
    std::ofstream(dir / "flags" / "LxMasterCO") << "running\n";
    const std::string log = (dir / "LocalAgent.log").string(), flags = (dir / "flags").string();
    // A registry of its own (the private bus left LX_REGISTRY_DIR unset); the rest as this process's.
    std::vector<std::string> environment = {"LX_REGISTRY_DIR=" + (dir / "reg").string()};
    for (char** variable = environ; *variable != nullptr; ++variable) environment.emplace_back(*variable);
    std::vector<char*> envp;
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    char* const argv[] = {const_cast<char*>(LX_CTRLSTATE_SERVICE_PROGRAM), const_cast<char*>(log.c_str()),
                          const_cast<char*>(flags.c_str()), nullptr};
    m_ctrlState = ::fork();
    if (m_ctrlState == 0) {
      ::execve(LX_CTRLSTATE_SERVICE_PROGRAM, argv, envp.data());
      ::_exit(127);
    }
    ASSERT_GT(m_ctrlState, 0);
  }

  void Initialize(IUnknown* server) {
    ComPtr<ILxMajorComponentItf> major;
    ASSERT_EQ(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()), S_OK);
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(major->Initialize(m_data.Get(), 0, &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  static void Shutdown(IUnknown* server) {
    ComPtr<ILxMajorComponentItf> major;
    if (SUCCEEDED(server->QueryInterface(ILxMajorComponentItf::kIid, major.PutVoid()))) major->Shutdown();
  }

  bool WaitUntilActive(std::int32_t router) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      std::int32_t count = 0;
      std::vector<std::int32_t> ids;
      LxStatus status = sLxUnknownSWError;
      if (SUCCEEDED(m_rtrServer->GetActiveRtrs(&count, &ids, &status)) && status == sLxSuccess &&
          std::find(ids.begin(), ids.end(), router) != ids.end()) {
        return true;
      }
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  std::unique_ptr<lx::testing::EmulatorProcess> m_ethernetRouter;
  lx::bus::testing::BusTestEnvironment m_bus;
  pid_t m_ctrlState = -1;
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
    EXPECT_TRUE(sink->WaitForXpt(c.dst, c.videoSource)) << "no change reached the sink registered through the distributor";
    std::vector<LxDevDstXPTInfo> xpt;
    ASSERT_EQ(m_devControl->GetXPTForDsts({{c.dst, kVideo}}, &xpt, &status), S_OK);
    ASSERT_EQ(xpt.size(), 1u);
    EXPECT_EQ(xpt[0].lSrcDevID, c.videoSource);
    EXPECT_EQ(xpt[0].lSrcVLID, kVideo);
  }
}

// Source 5's video on the virtual router to destination 33's first audio level on the Ethernet
// router: a tieline path is reserved and both routers switch, read back through the distributor.
// Once destination 33 takes a source of its own router, the tieline is free for the next take.
TEST_F(DistributorEndToEnd, ATakeAcrossTheTwoRoutersSwitchesBothOverATieline) {
  ASSERT_TRUE(WaitUntilActive(kEthernetRouter)) << "the emulated Ethernet router never came up";
  ComPtr<ILxRtrControl4Itf> control;
  ASSERT_EQ(m_devControl->QueryInterface(ILxRtrControl4Itf::kIid, control.PutVoid()), S_OK);
  // True once every output shows its input.
  auto switched = [&](const std::vector<std::pair<LxRtrPort2, std::int32_t>>& expected) {
    std::vector<LxRtrPort2> outputs;
    for (const auto& [output, input] : expected) outputs.push_back(output);
    const auto deadline = std::chrono::steady_clock::now() + 15s;
    while (std::chrono::steady_clock::now() < deadline) {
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
  // 33 (its downstream end).
  EXPECT_TRUE(switched({{{kVideo, 33}, 5}, {{kAudio1, 1}, 33}})) << "both hops of the tieline route";

  take(33, Take(kAudio1, 6, kAudio1), lxbFalse);
  ASSERT_TRUE(switched({{{kAudio1, 1}, 6}}));
  // The monitor frees the first tieline; the next route takes it again rather than the second.
  take(34, Take(kAudio1, 7, kVideo), lxbTrue);
  EXPECT_TRUE(switched({{{kVideo, 33}, 7}, {{kAudio1, 2}, 33}})) << "the freed tieline carries the next route";
}

}  // namespace
