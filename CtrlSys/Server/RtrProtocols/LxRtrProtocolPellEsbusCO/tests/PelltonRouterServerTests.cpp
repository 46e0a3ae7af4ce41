// The Pellton plug-ins in the real router server, built from the SQLite demo site with its Ethernet
// router's control point turned into a Pellton one (ES-Bus, or the bridge) on the console
// simulator: the router comes online, a take by device reaches the console, its update comes back
// to a subscriber, and a console that goes away is reported offline.
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Model/Rtr.h"
#include "Model/RtrControllerState.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "PluginTestSupport.h"
#include "SerialPeerProcess.h"
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"

namespace {

using lx::rtrprotocol::testing::SerialPeerProcess;

constexpr std::int32_t kPelltonRouter = 2;
constexpr std::int32_t kAudio1Level = 2;  // PhysLevel_ID of the router's level 1
constexpr std::int32_t kUser = 2;
constexpr int kComPort = 4;

class PortSink : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& changes, LxStatus* peStatus) override {
    {
      std::lock_guard guard(m_lock);
      m_changes.insert(m_changes.end(), changes.begin(), changes.end());
    }
    m_changed.notify_all();
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* peStatus) override {
    if (peStatus) *peStatus = sLxSuccess;
    return S_OK;
  }
  bool WaitUntil(const std::function<bool(const std::vector<LxRtrNotifyData3>&)>& condition) {
    std::unique_lock guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(15), [&] { return condition(m_changes); });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<LxRtrNotifyData3> m_changes;
};

bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 300 && !condition(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return condition();
}

class PelltonInRouterServer : public ::testing::TestWithParam<int> {};

TEST_P(PelltonInRouterServer, ComesOnlineTakesByDeviceReportsTheUpdateAndGoesOfflineWithItsConsole) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  ASSERT_EQ(lx::rtrprotocol::testing::RegisterPlugin(LX_VIRTUAL_PLUGIN), "");
  ASSERT_EQ(lx::rtrprotocol::testing::RegisterPlugin(GetParam() == 3 ? LX_PELLESBUS_PLUGIN : LX_PELLBRIDGE_PLUGIN), "");
  auto sim = std::make_unique<SerialPeerProcess>(LX_PELLTON_SIMULATOR, kComPort, std::vector<std::string>{"--euphonix"});
  std::string error;
  auto owner = site->OpenOwner();
  ASSERT_EQ(owner->Execute("UPDATE ControlPoint SET ControlPoint_SetupParams='S," + std::to_string(kComPort) +
                               ",9600,N81 !E' WHERE ControlPoint_ID=2",
                           {}, &error),
            S_OK)
      << error;
  ASSERT_EQ(owner->Execute("UPDATE RouterControl SET RouterControl_Protocol=" + std::to_string(GetParam()) +
                               " WHERE RouterControl_Router=2",
                           {}, &error),
            S_OK)
      << error;

  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  auto startup = std::make_unique<CRtrServerRouters>(&controller);
  CRtrServerRouters* routers = startup.get();
  server.SetStartup(std::move(startup));
  ASSERT_EQ(server.Initialize(nullptr), sLxSuccess);
  CRtr* pellton = routers->FindRouter(kPelltonRouter);
  ASSERT_NE(pellton, nullptr);
  ASSERT_TRUE(WaitFor([&] { return pellton->State().IsActive() && pellton->State().IsOnline(); }));

  CRtrPhysLvl* level = routers->FindLevel(kAudio1Level);
  ASSERT_NE(level, nullptr);
  LxDevIDAndVLID source{};
  ASSERT_TRUE(level->GetInputPort(6)->GetDevice(source));
  std::int32_t dst = 0, dstVlid = 0;
  ASSERT_TRUE(level->GetOutputPort(2)->GetDevice(dst, dstVlid));
  auto sink = MakeComObject<PortSink>();
  ASSERT_EQ(server.Notify().RtrPortRegisterNotify(sink.Get(), {{kAudio1Level, 2, rncLxOutputXPT}}), sLxSuccess);
  std::vector<LxStatus> statuses;
  EXPECT_EQ(server.Operations().TakeByMode(kUser, dst, {{kPelltonRouter, {dstVlid, source.lDevID, source.lVLID, tmLxAutomatic, {}}}},
                                           &statuses),
            sLxSuccess);
  EXPECT_TRUE(sink->WaitUntil([](const std::vector<LxRtrNotifyData3>& changes) {
    for (const auto& c : changes)
      if (c.eCriteria == rncLxOutputXPT && c.lOutput == 2 && c.lInput == 6) return true;
    return false;
  }));
  EXPECT_TRUE(sim->WaitForFrames("02074200ff00060002")) << "the take, as the console takes it";

  sim.reset();
  EXPECT_TRUE(WaitFor([&] { return !pellton->State().IsOnline(); })) << "the console went away";
  server.Cleanup();
}

INSTANTIATE_TEST_SUITE_P(EsBusAndBridge, PelltonInRouterServer, ::testing::Values(3, 14),
                         [](const auto& info) { return info.param == 3 ? std::string("EsBus") : std::string("Bridge"); });

}  // namespace
