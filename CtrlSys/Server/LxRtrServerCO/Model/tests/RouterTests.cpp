// The router: its state's hold-offs, its background thread executing takes, following changes
// made behind its back, and going offline and back online with the "Router Offline" fault.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <fstream>
#include <filesystem>
#include <map>
#include <thread>

#include "Model/RtrControlPt.h"
#include "Model/RtrPhysLvl.h"
#include "Model/RtrPhysLvlMC.h"
#include "Model/RtrPhysLvlStd.h"
#include "Model/RtrPolling.h"
#include "Model/RtrPortIn.h"
#include "Model/RtrPortOut.h"
#include "Model/testutils/FakeModelServices.h"
#include "Model/testutils/FakeRtrPlugin.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Utilities/Core/ModuleVersionInfo.h"

namespace {

using namespace std::chrono;
using rtr_testing::FakeControllerState;
using rtr_testing::FakePortChangeSink;
using rtr_testing::FakeRouterHardware;
using rtr_testing::SmallLevel;

TEST(RouterState, FailedPollsRefuseCommandsAtOnceAndTakeTheRouterOfflineOnTheFifth) {
  FakeControllerState controller;
  CRtrState state(3, nullptr, nullptr, &controller, true);
  state.SetInitialized(true);
  state.SetActive(true);
  state.SetOnline(true, lxrpLxep);
  LxStatus status = sLxSuccess;
  for (int poll = 1; poll <= CRtrState::kOfflineThreshold; ++poll) {
    state.CountOffline();
    EXPECT_TRUE(state.IsOnline());
    EXPECT_FALSE(state.CheckReadyForCommands(status));
    EXPECT_EQ(status, sLxRouterOffline);
    EXPECT_TRUE(state.IsReadyForCommands(status));  // reads are still served
  }
  EXPECT_TRUE(controller.Posted().empty());
  state.CountOffline();
  EXPECT_FALSE(state.IsOnline());
  ASSERT_EQ(controller.Posted().size(), 1u);
  EXPECT_EQ(controller.Posted()[0].GetTypeName(), "Router Offline");
  EXPECT_EQ(controller.Posted()[0].GetDescription(), "Router is offline, router ID: 3");
  state.SetOnline(true, lxrpLxep);
  ASSERT_EQ(controller.Cleared().size(), 2u);  // once when it first came online
  EXPECT_TRUE(state.CheckReadyForCommands(status));
}

TEST(RouterState, TheOwnControlSystemsRoutersPostNoFault) {
  FakeControllerState controller;
  CRtrState state(3, nullptr, nullptr, &controller, true);
  state.SetInitialized(true);
  state.SetOnline(true, lxrpLxCtrlSys);
  state.SetOnline(false, lxrpLxCtrlSys);
  EXPECT_TRUE(controller.Posted().empty());
}

TEST(RouterState, AfterGoingStandbyTheNextFiveRequestsToBeActiveAreIgnored) {
  CRtrState state(3, nullptr, nullptr, nullptr, true);
  state.SetInitialized(true);
  state.SetActive(true);
  state.SetActive(false);
  for (int request = 0; request < CRtrState::kStandbyHoldOff; ++request) {
    state.SetActive(true);
    EXPECT_FALSE(state.IsActive());
  }
  state.SetActive(true);
  EXPECT_TRUE(state.IsActive());
}

TEST(RouterState, ABoundRouterFollowsItsMaster) {
  CRtrState master(1, nullptr, nullptr, nullptr, true), slave(2, nullptr, nullptr, nullptr, true);
  master.SetInitialized(true);
  slave.SetInitialized(true);
  master.BindSlave(&slave, nullptr);
  slave.SetOnline(true, lxrpVirtual);  // ignored: the master decides
  EXPECT_FALSE(slave.IsOnline());
  master.SetOnline(true, lxrpLxep);
  EXPECT_TRUE(slave.IsOnline());
}

// A router of the class its fake control point calls for, with its threads running.
class RouterFixture {
 public:
  static constexpr std::int32_t kId = 41;
  static constexpr std::int32_t kLevelId = 410;

  explicit RouterFixture(const std::function<void(FakeRouterHardware&)>& configure = {},
                         const std::string& initString = "E1,10.0.0.9") {
    rtr_testing::RegisterFakeRtrPlugin(CLSID_LxRtrProtocolLxEthernetImpl);
    FakeRouterHardware::Forget(kId);
    hw = FakeRouterHardware::For(kId);
    if (configure) configure(*hw);
    cp = std::make_unique<CRtrControlPt>(kId, initString, "router", lxrpLxep, &cpLog);
    cp->Initialize(llmLxErrors);
    router = MakeRtrForControlPoint(*cp, kId, nullptr, &controller);
    router->SetPrimaryControlPoint(cp.get());
  }
  ~RouterFixture() {
    router->Shutdown();
    router.reset();
  }
  LxStatus Start() {
    return router->InitializeFromConfig("test", {{kLevelId, SmallLevel(kId, 1, 16)}}, &sink, nullptr, nullptr);
  }
  bool WaitForOutput(std::int32_t output, std::int32_t input, int timeoutMs) {
    return sink.WaitFor(
        [&](const LxRtrNotifyData3& r) { return r.eCriteria == rncLxOutputXPT && r.lOutput == output && r.lInput == input; },
        timeoutMs);
  }
  bool WaitForStatus(std::int32_t output, LxStatus status) {
    return sink.WaitFor(
        [&](const LxRtrNotifyData3& r) {
          return r.eCriteria == rncLxOutputXPT && r.lOutput == output && r.ePortStatus == status;
        },
        5000);
  }
  bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
    // The router's changes reach the sink: waiting on it ends as soon as the condition holds.
    return sink.WaitFor([&](const LxRtrNotifyData3&) { return condition(); }, timeoutMs) || condition();
  }

  CLogFileManager2 cpLog;
  FakeControllerState controller;
  FakePortChangeSink sink;
  std::shared_ptr<FakeRouterHardware> hw;
  std::unique_ptr<CRtrControlPt> cp;
  std::unique_ptr<CRtr> router;
};

TEST(Router, StartsWithoutLevelsOrWithOnlyBadLevelsAsAnError) {
  RouterFixture f;
  EXPECT_EQ(f.router->InitializeFromConfig("none", {}, &f.sink, nullptr, nullptr), sLxInvalidArgument);
  EXPECT_EQ(f.router->InitializeFromConfig("bad", {{1, SmallLevel(99, 1, 4)}}, &f.sink, nullptr, nullptr),
            sLxConfigError);
  EXPECT_FALSE(f.router->State().IsInitialized());
}

TEST(Router, MakesAMachineControlLevelForSignalType2) {
  RouterFixture f;
  RtrLvlConfig machineControl = SmallLevel(RouterFixture::kId, 2, 4);
  machineControl.signalType = CRtrLvlInfo::kMachineControlSignalType;
  ASSERT_EQ(f.router->InitializeFromConfig("mc", {{1, SmallLevel(RouterFixture::kId, 1, 4)}, {2, machineControl}},
                                           &f.sink, nullptr, nullptr),
            sLxSuccess);
  EXPECT_NE(dynamic_cast<CRtrPhysLvlStd*>(f.router->GetPhysLvlByID(1)), nullptr);
  EXPECT_NE(dynamic_cast<CRtrPhysLvlMC*>(f.router->GetPhysLvlByID(2)), nullptr);
  f.router->Shutdown();
}

// The background thread counts as running from the start on: a shutdown that comes before the
// thread's first step must still end it, instead of the thread marking itself running after it
// and polling on while the shutdown waits for it.
TEST(Router, IsRunningFromItsStartSoThatAShutdownBeforeTheThreadsFirstStepEndsIt) {
  RouterFixture f;
  ASSERT_EQ(f.Start(), sLxSuccess);
  EXPECT_TRUE(f.router->IsBackgroundRunning());
  f.router->Shutdown();
  EXPECT_FALSE(f.router->IsBackgroundRunning());
}

// A serial router that answers each output in turn can take longer to poll than the interval
// between polls: the next poll is then due at once, and takes must still get their turn.
TEST(Router, TakesRunBetweenPollsThatTakeLongerThanTheInterval) {
  RouterFixture f([](FakeRouterHardware& hw) {
    hw.pollMs = 50;
    hw.onRead = [] { std::this_thread::sleep_for(milliseconds(200)); };
  });
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsOnline(); }, 5000));
  CRtrPhysLvl& level = *f.router->GetPhysLvlByID(RouterFixture::kLevelId);
  ASSERT_EQ(level.DevXPT(1, 0, LxDevTakeData2{}, 3, 2), sLxSuccess);
  EXPECT_TRUE(f.WaitForOutput(2, 3, 3000));
  std::lock_guard<std::mutex> guard(f.hw->lock);
  EXPECT_EQ(f.hw->takes, 1);
}

TEST(Router, ExecutesTakesAndFollowsChangesMadeBehindItsBackWithinAPollInterval) {
  // Declared before the router, which reads into them until it stops.
  std::mutex timesLock;
  std::condition_variable readDone;
  std::vector<steady_clock::time_point> reads;
  RouterFixture f([](FakeRouterHardware& hw) { hw.pollMs = 300; });
  f.hw->onRead = [&] {
    {
      std::lock_guard<std::mutex> guard(timesLock);
      reads.push_back(steady_clock::now());
    }
    readDone.notify_all();
  };
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsOnline(); }, 5000));
  EXPECT_EQ(f.controller.Cleared().size(), 1u);
  CRtrPhysLvl& level = *f.router->GetPhysLvlByID(RouterFixture::kLevelId);
  ASSERT_EQ(level.DevXPT(1, 0, LxDevTakeData2{}, 3, 2), sLxSuccess);
  ASSERT_TRUE(f.WaitForOutput(2, 3, 2000));
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    EXPECT_EQ((f.hw->crosspoints[{1, 2}]), 3);
  }
  // Someone switches output 5 at the router itself.
  const auto changed = steady_clock::now();
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->crosspoints[{1, 5}] = 9;
  }
  ASSERT_TRUE(f.WaitForOutput(5, 9, 3000));
  const auto latency = duration_cast<milliseconds>(steady_clock::now() - changed).count();
  ::testing::Test::RecordProperty("FollowLatencyMs", static_cast<int>(latency));
  std::printf("change followed after %lld ms (poll interval 300 ms)\n", static_cast<long long>(latency));
  EXPECT_LT(latency, 2 * 300);
  EXPECT_EQ(level.GetOutputPort(5)->GetSourcePort()->GetPort(), 9);
  std::unique_lock<std::mutex> guard(timesLock);
  // The polls keep their pace: never closer together than the plug-in's minimum time.
  ASSERT_TRUE(readDone.wait_for(guard, seconds(5), [&] { return reads.size() >= 5; }));
  for (std::size_t i = 2; i < reads.size(); ++i)
    EXPECT_GE(duration_cast<milliseconds>(reads[i] - reads[i - 1]).count(), 295) << "polls " << i - 1 << " and " << i;
}

TEST(Router, FollowsChangesMadeBehindItsBackWhileTakesKeepArriving) {
  constexpr int kPollMs = 300;
  RouterFixture f([](FakeRouterHardware& hw) { hw.pollMs = kPollMs; });
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsOnline(); }, 5000));
  CRtrPhysLvl& level = *f.router->GetPhysLvlByID(RouterFixture::kLevelId);
  // A take arrives three times per poll interval, so the queue is never idle for a whole one.
  std::atomic<bool> taking{true};
  std::thread taker([&] {
    for (std::int32_t input = 1; taking; input = input % 8 + 1) {
      level.DevXPT(1, 0, LxDevTakeData2{}, input, 2);
      std::this_thread::sleep_for(milliseconds(kPollMs / 3));
    }
  });
  std::this_thread::sleep_for(milliseconds(2 * kPollMs));
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->crosspoints[{1, 5}] = 9;
  }
  const bool seen = f.WaitForOutput(5, 9, 2 * kPollMs);
  taking = false;
  taker.join();
  EXPECT_TRUE(seen);
}

TEST(Router, GoesOfflineWithTheFaultWhenTheRouterStopsAnsweringAndBackWhenItAnswers) {
  RouterFixture f([](FakeRouterHardware& hw) { hw.pollMs = 20; });
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsOnline(); }, 5000));
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->readStatus = sLxRouterOffline;
    f.hw->detectStatus = sLxRouterOffline;
  }
  ASSERT_TRUE(f.WaitUntil([&] { return !f.router->State().IsOnline(); }, 5000));
  ASSERT_EQ(f.controller.Posted().size(), 1u);
  EXPECT_EQ(f.controller.Posted()[0].GetTypeName(), "Router Offline");
  CRtrPhysLvl& level = *f.router->GetPhysLvlByID(RouterFixture::kLevelId);
  EXPECT_EQ(level.DevXPT(1, 0, LxDevTakeData2{}, 3, 2), sLxRouterOffline);
  LxComponentHealthState health{};
  LxErrSeverity severity{};
  std::string text;
  f.router->GetHealthStatus(health, severity, text);
  EXPECT_EQ(text, "Router Offline");
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->readStatus = sLxSuccess;
    f.hw->detectStatus = sLxSuccess;
  }
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsOnline(); }, 5000));
  EXPECT_EQ(f.controller.Cleared().size(), 2u);
}

TEST(Router, AStandbyControllerDoesNotExecuteTakes) {
  RouterFixture f([](FakeRouterHardware& hw) { hw.pollMs = 20; });
  f.controller.active = false;
  ASSERT_EQ(f.Start(), sLxSuccess);
  CRtrPhysLvl& level = *f.router->GetPhysLvlByID(RouterFixture::kLevelId);
  EXPECT_EQ(level.DevXPT(1, 0, LxDevTakeData2{}, 3, 2), sLxNotActive);
  RtrObjStatus status;
  ASSERT_EQ(f.router->GetRtrObjStatus(status), sLxSuccess);
  EXPECT_EQ(status.runTimeRole, rtrLxStandby);
  EXPECT_EQ(status.numCtlPts, 1);
}

// The first poll comes before the router takes the role and brings it online: what it read is
// told once the router is active, and the polls after it tell no unchanged crosspoint again (a
// subscriber would take a repeat for a new switch of the output).
TEST(Router, EachOutputsStartStateIsToldOnceWhenTheRouterTakesTheRole) {
  constexpr std::int32_t kOutputs = 16;
  std::atomic<int> reads{0};
  RouterFixture f([](FakeRouterHardware& hw) {
    hw.pollMs = 20;
    for (std::int32_t output = 1; output <= kOutputs; ++output) hw.crosspoints[{1, output}] = kOutputs + 1 - output;
  });
  f.hw->onRead = [&] { ++reads; };
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitUntil([&] { return f.router->State().IsActive() && f.router->State().IsOnline(); }, 5000));
  // Some polls more, which tell nothing when nothing changed.
  const int readsWhenActive = reads;
  const auto deadline = steady_clock::now() + 5s;
  while (reads < readsWhenActive + 5 && steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_GE(reads, readsWhenActive + 5);
  std::map<std::int32_t, std::vector<std::int32_t>> told;
  for (const LxRtrNotifyData3& record : f.sink.RouterRecords())
    if (record.eCriteria == rncLxOutputXPT) told[record.lOutput].push_back(record.lInput);
  ASSERT_EQ(told.size(), static_cast<std::size_t>(kOutputs));
  for (const auto& [output, inputs] : told)
    EXPECT_EQ(inputs, std::vector<std::int32_t>{kOutputs + 1 - output}) << "output " << output;
}

}  // namespace

namespace {

TEST(Router, TheControlPointsCapabilitiesChooseTheWayOfPolling) {
  RouterFixture multi([](FakeRouterHardware& hw) { hw.offersMultiLvl = true; });
  EXPECT_NE(dynamic_cast<CRtrWithMultiLvlControl*>(multi.router.get()), nullptr);
  RouterFixture changes([](FakeRouterHardware& hw) { hw.offersXPTChange = true; });
  EXPECT_NE(dynamic_cast<CRtrWithXPTChangeControl*>(changes.router.get()), nullptr);
  RouterFixture blocks([](FakeRouterHardware&) {});
  EXPECT_NE(dynamic_cast<CRtrWithSingleLvlControl*>(blocks.router.get()), nullptr);
}

TEST(Router, AMultiLevelRoutersInvalidOutputIsSkippedAndComesBackWhenItAnswers) {
  RouterFixture f([](FakeRouterHardware& hw) {
    hw.pollMs = 20;
    hw.offersMultiLvl = true;
    hw.invalidOutputs = {3};
    hw.crosspoints[{1, 3}] = 2;
  });
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(f.WaitForStatus(3, sLxInvalidDst));
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->invalidOutputs.clear();
  }
  ASSERT_TRUE(f.WaitForStatus(3, sLxSuccess));
  EXPECT_TRUE(f.router->GetPhysLvlByID(RouterFixture::kLevelId)->GetOutputPort(3)->IsValid());
}

TEST(Router, AChangeReportingRouterShowsAnUnknownInputAsUnknownStatus) {
  RouterFixture f([](FakeRouterHardware& hw) {
    hw.pollMs = 20;
    hw.offersXPTChange = true;
  });
  ASSERT_EQ(f.Start(), sLxSuccess);
  // The router's first poll comes before it takes the role, and a standby tells no change.
  const auto deadline = steady_clock::now() + 5s;
  while (!f.router->State().IsActive() && steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(f.router->State().IsActive());
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->pendingChanges = {{2, 1, 3}};
  }
  ASSERT_TRUE(f.WaitForStatus(2, sLxSuccess));
  {
    std::lock_guard<std::mutex> guard(f.hw->lock);
    f.hw->pendingChanges = {{2, 1, -1}};
  }
  ASSERT_TRUE(f.WaitForStatus(2, sLxUnknownPortStatus));
  EXPECT_EQ(f.router->GetPhysLvlByID(RouterFixture::kLevelId)->GetOutputPort(2)->GetSourcePort(), nullptr);
}

}  // namespace

namespace {

// A registry that names partner controller 2 for the life of the test.
class PartnerRegistry {
 public:
  PartnerRegistry() {
    lx::testing::TempRegistry::WriteFile(m_registry.MachineFile(),
                                         "Windows Registry Editor Version 5.00\n\n"
                                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvex\\CTRLSYS\\CONFIG]\n"
                                         "\"PartnerControllerNumber\"=dword:00000002\n"
                                         "\"Controller2IP\"=\"10.0.0.2\"\n");
  }

 private:
  lx::testing::TempRegistry m_registry;
};

// Counts the reads of a fake router; declared before the router, which reads into it until it
// stops.
class ReadCounter {
 public:
  std::function<void()> Hook() {
    return [this] {
      {
        std::lock_guard<std::mutex> guard(m_lock);
        ++m_reads;
      }
      m_readDone.notify_all();
    };
  }
  // Whether `count` reads have come, waiting up to `within`.
  bool WaitFor(int count, milliseconds within) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_readDone.wait_for(guard, within, [&] { return m_reads >= count; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_readDone;
  int m_reads = 0;
};

TEST(Router, AStandbyOnASharedSerialLinePollsOnlyWhileThePartnerCannotReachTheRouter) {
  PartnerRegistry registry;
  ReadCounter reads;
  RouterFixture f([](FakeRouterHardware& hw) { hw.pollMs = 20; }, "S,1,9600,N81!485");
  f.hw->onRead = reads.Hook();
  f.controller.active = false;
  ASSERT_EQ(f.Start(), sLxSuccess);
  // Many poll intervals pass without a read while the partner lists no fault for this router.
  EXPECT_FALSE(reads.WaitFor(1, milliseconds(400)));
  f.controller.SetVerboseReply(
      FakeControllerState::VerboseReplyWithFault("Router Offline", "Router is offline, router ID: 99"));
  EXPECT_FALSE(reads.WaitFor(1, milliseconds(200)));
  f.controller.SetVerboseReply(FakeControllerState::VerboseReplyWithFault(
      "Router Offline", "Router is offline, router ID: " + std::to_string(RouterFixture::kId)));
  EXPECT_TRUE(reads.WaitFor(1, seconds(5)));
}

}  // namespace

namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Once the partner cannot reach a shared-line router, the standby polls it; its plug-in keeps off
// the line and answers "not active", which is the standby's due and no fault: no card take-over,
// no control point switch, nothing logged, and the poll keeps the standby's pace.
TEST(Router, AStandbyOnASharedSerialLineTakesTheNotActiveAnswerQuietly) {
  PartnerRegistry registry;
  ReadCounter reads;
  RouterFixture f(
      [](FakeRouterHardware& hw) {
        hw.pollMs = 20;
        hw.readStatus = sLxNotActive;
      },
      "S,1,9600,N81!485");
  f.hw->onRead = reads.Hook();
  const auto logPath = std::filesystem::temp_directory_path() / ("lx-rtr-standby-" + std::to_string(::getpid()) + ".log");
  f.router->Log().CloseLogFile(true);
  f.router->Log().OpenLog(CModuleVersionInfo(), "RTRTEST", logPath.string(), llmLxWarnings);
  // The partner is active and, with the fault posted, not healthy.
  f.controller.active = false;
  f.controller.partnerActive = true;
  f.controller.partnerHealthy = false;
  f.controller.SetVerboseReply(FakeControllerState::VerboseReplyWithFault(
      "Router Offline", "Router is offline, router ID: " + std::to_string(RouterFixture::kId)));
  ASSERT_EQ(f.Start(), sLxSuccess);
  ASSERT_TRUE(reads.WaitFor(6, seconds(10)));
  f.router->Shutdown();
  f.router->Log().FlushLogFile();
  const std::string log = ReadFile(logPath);
  f.router->Log().CloseLogFile(true);
  std::filesystem::remove(logPath);
  EXPECT_EQ(log.find("PerformBackgroundRouterCommunications() failed"), std::string::npos) << log;
  EXPECT_EQ(log.find("out of sync"), std::string::npos) << log;
  EXPECT_EQ(log.find("control point"), std::string::npos) << log;
  EXPECT_EQ(f.hw->goStandbyCalls, 0);
}

}  // namespace

