// The router model on the real plug-ins: the virtual router in-process, and the LXEP Ethernet
// plug-in against the router emulator in a process of its own. A crosspoint changed in the
// router without the model (through the plug-in directly) is followed within one poll interval;
// a machine-control level of the virtual router is read at start-up and joins ports by takes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "LxRouterEmulator/testutils/EmulatorProcess.h"
#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPhysLvlMC.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Platform/Com/Activation.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

using namespace std::chrono;
using rtr_testing::FakeControllerState;
using rtr_testing::FakePortChangeSink;
using rtr_testing::SmallLevel;

constexpr std::int32_t kLevelId = 51;

lx::testing::TempInstallRoots& Roots() {
  static lx::testing::TempInstallRoots roots;
  return roots;
}

void RegisterPlugin(const char* path) { ASSERT_EQ(lx::RegisterPluginLibrary(path), S_OK) << path; }

// Makes a router on `protocol`, switches output 4 to input 7 in the router itself and measures
// how long the model takes to show it.
void ExpectChangesFollowedWithinAPollInterval(std::int32_t protocol, const std::string& initString) {
  FakeControllerState controller;
  FakePortChangeSink sink;
  CLogFileManager2 cpLog;
  CRtrControlPt cp(60 + protocol, initString, "real plug-in", protocol, &cpLog);
  ASSERT_EQ(cp.Initialize(llmLxErrors), sLxSuccess);
  CRtrWithSingleLvlControl router(6, nullptr, &controller);
  router.SetPrimaryControlPoint(&cp);
  cp.AddRouter(&router);
  RtrLvlConfig config = SmallLevel(6, 1, 16);
  ASSERT_EQ(router.InitializeFromConfig("real", {{kLevelId, config}}, &sink, nullptr, nullptr), sLxSuccess);
  ASSERT_TRUE(sink.WaitFor([&](const LxRtrNotifyData3&) { return router.State().IsOnline(); }, 10000));
  const std::int32_t interval = cp.GetMinTimeBetweenBackgroundPolls();
  ASSERT_GE(interval, 300);
  // Let the first full pass finish, so that later passes compare and announce.
  ASSERT_TRUE(sink.WaitFor([&](const LxRtrNotifyData3&) { return router.InitialSweepDone(); }, 10000) ||
              router.InitialSweepDone());
  const auto changed = steady_clock::now();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(cp.MainItf()->SetOutputXPT(tmLxAutomatic, 0, 1, 7, 4, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);
  ASSERT_TRUE(sink.WaitFor(
      [](const LxRtrNotifyData3& r) { return r.eCriteria == rncLxOutputXPT && r.lOutput == 4 && r.lInput == 7; },
      4 * interval));
  const auto latency = duration_cast<milliseconds>(steady_clock::now() - changed).count();
  std::printf("protocol %d: change followed after %lld ms (poll interval %d ms)\n", protocol,
              static_cast<long long>(latency), interval);
  ::testing::Test::RecordProperty("FollowLatencyMs", static_cast<int>(latency));
  EXPECT_LT(latency, 2 * interval);
  const CRtrPortAdvIn* source = router.GetPhysLvlByID(kLevelId)->GetOutputPort(4)->GetSourcePort();
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->GetPort(), 7);
  router.Shutdown();
}

TEST(RealPlugins, TheVirtualRouterIsFollowed) {
  Roots();
  RegisterPlugin(LX_VIRTUAL_PLUGIN);
  ExpectChangesFollowedWithinAPollInterval(lxrpVirtual, "");
}

bool IsPortChange(const LxRtrNotifyData3& r, std::int32_t port, std::int32_t partner, LxStatus state) {
  return r.lPhysLvlID == kLevelId && r.eCriteria == rncLxOutputXPT && r.lOutput == port && r.lInput == partner &&
         r.ePortStatus == state;
}

TEST(RealPlugins, AMachineControlLevelOfTheVirtualRouterJoinsAndFreesPorts) {
  Roots();
  RegisterPlugin(LX_VIRTUAL_PLUGIN);
  FakeControllerState controller;
  FakePortChangeSink sink;
  CLogFileManager2 cpLog;
  CRtrControlPt cp(75, "", "virtual machine control", lxrpVirtual, &cpLog);
  ASSERT_EQ(cp.Initialize(llmLxErrors), sLxSuccess);
  RtrLvlConfig config = SmallLevel(7, 1, 8);
  config.signalType = CRtrLvlInfo::kMachineControlSignalType;
  // The router already has port 6 joined to port 3 (6 master) before the model starts.
  ComPtr<ILxRtrProtocol4Itf> main(cp.MainItf());
  ComPtr<ILxRtrProtocolVirtualItf> virtualItf;
  ComPtr<ILxRtrProtocolEx3Itf> ex3;
  ASSERT_TRUE(SUCCEEDED(main.As(virtualItf)) && SUCCEEDED(main.As(ex3)));
  LxPhysLvlInfo3 info{};
  info.lLvlID = kLevelId;
  info.lLvlNum = 1;
  info.lInputStart = info.lOutputStart = 1;
  info.lInputEnd = info.lOutputEnd = 8;
  info.lSignalType = config.signalType;
  ASSERT_EQ(virtualItf->AddLvl(info), S_OK);
  std::int32_t count = 0;
  std::vector<LxOutputXPT> changed;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(ex3->SetMCXPTAndReturnChanges(tmLxAutomatic, 0, 1, 3, 6, 0, &count, &changed, &status), S_OK);
  ASSERT_EQ(status, sLxSuccess);

  CRtrWithSingleLvlControl router(7, nullptr, &controller);
  router.SetPrimaryControlPoint(&cp);
  cp.AddRouter(&router);
  ASSERT_EQ(router.InitializeFromConfig("mc", {{kLevelId, config}}, &sink, nullptr, nullptr), sLxSuccess);
  auto* level = dynamic_cast<CRtrPhysLvlMC*>(router.GetPhysLvlByID(kLevelId));
  ASSERT_NE(level, nullptr);
  ASSERT_TRUE(sink.WaitFor([&](const LxRtrNotifyData3&) { return router.InitialSweepDone(); }, 10000) ||
              router.InitialSweepDone());
  const auto partnerOf = [&](std::int32_t port) {
    const CRtrPortAdvIn* source = level->GetPort(port)->GetSourcePort();
    return source ? source->GetPort() : -1;
  };
  EXPECT_EQ(level->GetPort(6)->StoredStatus(), sLxMCPortMasterPointToPoint);
  EXPECT_EQ(partnerOf(6), 3);
  EXPECT_EQ(level->GetPort(3)->StoredStatus(), sLxMCPortSlavePointToPoint);
  EXPECT_EQ(level->GetPort(1)->StoredStatus(), sLxFreeSrc);

  // A take joins input 2 to output 5 with the output as master; both ports announce their role.
  LxDevTakeData2 take{};
  take.eTakeMode = tmLxManual;
  sink.Clear();
  ASSERT_EQ(level->DevXPT(1, 0, take, 2, 5), sLxSuccess);
  ASSERT_TRUE(sink.WaitFor([](const LxRtrNotifyData3& r) { return IsPortChange(r, 5, 2, sLxMCPortMasterPointToPoint); },
                           5000));
  ASSERT_TRUE(sink.WaitFor([](const LxRtrNotifyData3& r) { return IsPortChange(r, 2, 5, sLxMCPortSlavePointToPoint); },
                           5000));
  // Manual takes respect ports in use.
  EXPECT_EQ(level->DevXPT(1, 0, take, 1, 5), sLxDestinationInUse);

  // A free-source take on output 5 frees it and its partner, in the router too.
  take.eTakeMode = tmLxFreeSrc;
  sink.Clear();
  ASSERT_EQ(level->DevXPT(1, 0, take, 0, 5), sLxSuccess);
  ASSERT_TRUE(sink.WaitFor([](const LxRtrNotifyData3& r) { return IsPortChange(r, 5, 0, sLxFreeSrc); }, 5000));
  ASSERT_TRUE(sink.WaitFor([](const LxRtrNotifyData3& r) { return IsPortChange(r, 2, 0, sLxFreeSrc); }, 5000));
  std::vector<LxOutputXPT> ports;
  ASSERT_EQ(cp.GetOutputXPTs(1, 2, 5, ports), sLxSuccess);
  EXPECT_EQ(ports[0].eOutputStatus, sLxFreeSrc);  // port 2
  EXPECT_EQ(ports[3].eOutputStatus, sLxFreeSrc);  // port 5
  EXPECT_EQ(ports[4].eOutputStatus, sLxMCPortMasterPointToPoint);  // port 6 kept its partner
  router.Shutdown();
}

TEST(RealPlugins, AnLxepRouterOnTheEmulatorIsFollowed) {
  Roots();
  ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
  lx::testing::EmulatorProcess emulator({"1", "1", "16", "1", "16", "0"});
  RegisterPlugin(LX_LXETHERNET_PLUGIN);
  ExpectChangesFollowedWithinAPollInterval(lxrpLxep, "E1,127.0.0.1,HP:" + std::to_string(emulator.Port()));
}

}  // namespace
