// The Tessel plug-in in the real router server, built from the SQLite demo site with its
// Ethernet router's control point turned into a Tessel one on the control-system simulator: the
// router comes online, a take by device reaches the control system, the change comes back to a
// subscriber, and a control system that goes away is reported offline.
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
#include "Server/LxRtrServerCO/Objects/RtrServer.h"
#include "Server/LxRtrServerCO/Routers/RtrServerRouters.h"
#include "PluginTestSupport.h"
#include "TesselSimulator.h"

namespace {

using lx::tessel::testing::TesselSimulator;

constexpr std::int32_t kTesselRouter = 2;
constexpr std::int32_t kAudio1Level = 2;  // PhysLevel_ID of the router's level 1
constexpr std::int32_t kUser = 2;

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

TEST(TesselInRouterServer, ComesOnlineTakesByDeviceReportsTheChangeAndGoesOfflineWithItsControlSystem) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  ASSERT_EQ(lx::rtrprotocol::testing::RegisterPlugin(LX_VIRTUAL_PLUGIN), "");
  ASSERT_EQ(lx::rtrprotocol::testing::RegisterPlugin(LX_TESSEL_PLUGIN), "");
  auto sim = std::make_unique<TesselSimulator>();
  std::string error;
  auto owner = site->OpenOwner();
  ASSERT_EQ(owner->Execute("UPDATE ControlPoint SET ControlPoint_SetupParams='" + sim->InitString() +
                               "' WHERE ControlPoint_ID=2",
                           {}, &error),
            S_OK)
      << error;
  ASSERT_EQ(owner->Execute("UPDATE RouterControl SET RouterControl_Protocol=15 WHERE RouterControl_Router=2", {}, &error),
            S_OK)
      << error;

  rtr_testing::FakeControllerState controller;
  CRtrServer server;
  auto startup = std::make_unique<CRtrServerRouters>(&controller);
  CRtrServerRouters* routers = startup.get();
  server.SetStartup(std::move(startup));
  ASSERT_EQ(server.Initialize(nullptr), sLxSuccess);
  CRtr* tessel = routers->FindRouter(kTesselRouter);
  ASSERT_NE(tessel, nullptr);
  ASSERT_TRUE(WaitFor([&] { return tessel->State().IsActive() && tessel->State().IsOnline(); }));
  EXPECT_TRUE(sim->Received("BK,D")) << "the control system was set up";

  CRtrPhysLvl* level = routers->FindLevel(kAudio1Level);
  ASSERT_NE(level, nullptr);
  LxDevIDAndVLID source{};
  ASSERT_TRUE(level->GetInputPort(6)->GetDevice(source));
  std::int32_t dst = 0, dstVlid = 0;
  ASSERT_TRUE(level->GetOutputPort(2)->GetDevice(dst, dstVlid));
  auto sink = MakeComObject<PortSink>();
  ASSERT_EQ(server.Notify().RtrPortRegisterNotify(sink.Get(), {{kAudio1Level, 2, rncLxOutputXPT}}), sLxSuccess);
  std::vector<LxStatus> statuses;
  EXPECT_EQ(server.Operations().TakeByMode(kUser, dst, {{kTesselRouter, {dstVlid, source.lDevID, source.lVLID, tmLxAutomatic, {}}}},
                                           &statuses),
            sLxSuccess);
  // The server's command thread sends the take; the change comes back from the change query.
  EXPECT_TRUE(sink->WaitUntil([](const std::vector<LxRtrNotifyData3>& changes) {
    for (const auto& c : changes)
      if (c.eCriteria == rncLxOutputXPT && c.lOutput == 2 && c.lInput == 6) return true;
    return false;
  }));
  EXPECT_TRUE(sim->Received("TD,DST02,SRC06"));

  sim.reset();
  EXPECT_TRUE(WaitFor([&] { return !tessel->State().IsOnline(); })) << "the control system went away";
  server.Cleanup();
}

}  // namespace
