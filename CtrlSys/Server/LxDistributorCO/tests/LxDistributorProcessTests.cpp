// The distributor program on a private bus, started on demand and initialised by this test as
// the system master would (the database server's object, the demo site), in front of the fake
// router server: readiness through its life, device takes, lock/protect by device, queries, a
// device sink in this process, a router server killed during a burst of takes, and salvos.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "DistributorTestSupport.h"
#include "FakeRtrServer.h"
#include "Interfaces/LXDBLib.h"
#include "Interfaces/LxDistributorCO.h"
#include "Interfaces/LxRtrServerCO.h"
#include "Platform/Bus/Bus.h"
#include "Platform/Bus/testutils/BusTestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using namespace std::chrono_literals;
using namespace lx::distributor::testing;

// Demo site: sources 1..32 and destinations 33..64, video (level 1) on router 1, both audio
// levels (2, 3) on router 2; this test adds group level 50 of the two audio levels.
constexpr std::int32_t kDst = 33;
constexpr std::int32_t kSrc = 5;
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3, kAudioGroup = 50, kNoSuchLevel = 9;
constexpr std::int32_t kOperator = 2;

class Distributor : public ::testing::TestWithParam<lx::db::Backend> {
 protected:
  void SetUp() override {
    m_userLocal = fs::temp_directory_path() / ("lxdist.userlocal." + std::to_string(getpid()));
    fs::remove_all(m_userLocal);
    setenv("LX_USERLOCAL_ROOT", m_userLocal.c_str(), 1);
    m_bus.SetUp();
    std::string skip, error;
    m_site = lx::demo::testing::TestSite::Build(GetParam(), &skip, m_bus.Root());
    if (!m_site) GTEST_SKIP() << skip;
    const lx::demo::testing::TableRows group = {
        {"VirtualLevel", {{kAudioGroup, "AUDIO GROUP"}}},
        {"VirtualLevelGroup", {{kAudioGroup, kAudio1}, {kAudioGroup, kAudio2}}},
    };
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), group, &error), S_OK) << error;
    RegisterPrograms({LX_LXDB_PROGRAM, LX_DISTRIBUTOR_PROGRAM, LX_FAKE_RTRSERVER_PROGRAM});
    ASSERT_EQ(CoCreateInstance(CLSID_LxData, nullptr, CLSCTX_LOCAL_SERVER, ILxData::kIid, m_data.PutVoid()), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_LxDistributorItf, nullptr, CLSCTX_ALL, ILxDevControl2Itf::kIid,
                               m_devControl.PutVoid()),
              S_OK);
    ASSERT_EQ(m_devControl->QueryInterface(ILxMajorComponentItf::kIid, m_major.PutVoid()), S_OK);
  }

  void TearDown() override {
    m_major = nullptr;
    m_devControl = nullptr;
    m_data = nullptr;
    if (!m_bus.Root().empty()) m_bus.TearDown();
    m_site.reset();
    fs::remove_all(m_userLocal);
  }

  void Initialize() { InitializeAsMaster(m_major.Get(), m_data.Get()); }

  LxStatus TakeStatus(std::vector<LxStatus>* perTake = nullptr, std::int32_t srcDev = kSrc) {
    std::vector<LxStatus> statuses;
    LxStatus status = sLxUnknownSWError;
    EXPECT_EQ(m_devControl->TakeByMode(kOperator, kDst, lxbFalse, {Take(kVideo, srcDev, kVideo)}, &statuses, &status),
              S_OK);
    if (perTake != nullptr) *perTake = statuses;
    return status;
  }

  std::string LogFile(const char* name) {
    std::ifstream in(m_userLocal / "logs" / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The file gets `text` within ten seconds: its writer runs behind the calls that log.
  void ExpectLogGets(const char* name, const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string content = LogFile(name);
    while (content.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      content = LogFile(name);
    }
    EXPECT_THAT(content, HasSubstr(text)) << name;
  }
  std::string ComponentLog() {
    ComPtr<ILxComponent3Itf> component;
    LxStatus status = sLxSuccess;
    if (SUCCEEDED(m_devControl->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()))) {
      component->FlushLocalLogFileBuffer(&status);
    }
    return LogFile("LxDistributor.log");
  }
  // The journal's lines that start with `prefix`.
  static std::vector<std::string> Journal(const std::string& prefix) {
    std::vector<std::string> lines;
    for (const std::string& line : fake_rtr_server::Journal()) {
      if (line.rfind(prefix, 0) == 0) lines.push_back(line);
    }
    return lines;
  }

  lx::bus::testing::BusTestEnvironment m_bus;
  fs::path m_userLocal;
  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<ILxData> m_data;
  ComPtr<ILxDevControl2Itf> m_devControl;
  ComPtr<ILxMajorComponentItf> m_major;
};

TEST_P(Distributor, AnswersItsReadinessFromStartUpToShutDown) {
  EXPECT_EQ(TakeStatus(), sLxNotInitialized);
  Initialize();
  Initialize();  // a second start-up is only logged
  EXPECT_THAT(ComponentLog(), HasSubstr("Someone is trying to initialize LxDistributor *again*"));
  EXPECT_THAT(LogFile("TielineMonitor.log"), HasSubstr("Completed initialization of Tieline Monitor."));
  EXPECT_THAT(ComponentLog(), HasSubstr("Successfully finished initialization of LxDistributor."));
  EXPECT_EQ(TakeStatus(), sLxSuccess);

  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(m_devControl->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  LxComponentData data{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(component->GetComponentData(&data, &status), S_OK);
  EXPECT_EQ(data.eHealthState, chsLxOK);

  ASSERT_EQ(m_major->ShutdownPendingNotify(), S_OK);
  EXPECT_EQ(TakeStatus(), sLxShuttingDown);
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<DevSink>();
  EXPECT_EQ(source->DevCancelNotify(sink.Get(), &status), S_OK);
  EXPECT_EQ(status, sLxSuccess) << "a registration is still cancelled during shut-down";
  EXPECT_EQ(Journal("DevCancel").size(), 1u);
  const std::size_t portCancels = Journal("PortCancel").size();

  EXPECT_EQ(m_major->Shutdown(), S_OK);
  // The tear-down ends the process.
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists("/proc/" + std::to_string(data.lProcessID)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(data.lProcessID)));
  EXPECT_THAT(LogFile("LxDistributor.log"), HasSubstr("Finished shutting down."));
  EXPECT_GT(Journal("PortCancel").size(), portCancels) << "the tieline monitor's registration was cancelled";
}

std::string BackendName(const ::testing::TestParamInfo<lx::db::Backend>& info) {
  return info.param == lx::db::Backend::Sqlite ? "Sqlite" : "PostgreSql";
}

INSTANTIATE_TEST_SUITE_P(Backends, Distributor,
                         ::testing::Values(lx::db::Backend::Sqlite, lx::db::Backend::PostgreSql), BackendName);

class DistributorOnSqlite : public Distributor {};

TEST_P(DistributorOnSqlite, TakesAreSortedTaggedLoggedAndAnsweredPerTake) {
  Initialize();
  ComPtr<ILxDevNotifySource2Itf> source;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevNotifySource2Itf::kIid, source.PutVoid()), S_OK);
  auto sink = MakeComObject<DevSink>();
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(source->DevRegisterNotify(sink.Get(), {{kDst, {}}}, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);

  const std::vector<LxDevTakeData2> takes = {
      Take(kAudio2, kSrc, kAudio2),  // router 2
      Take(kVideo, kSrc, kAudio1),   // source on router 2, destination on router 1: a tieline take
      Take(kAudio1, kSrc, kAudio1),  // router 2
      Take(kNoSuchLevel, kSrc, kVideo),  // not a level of the destination
      Take(kVideo, kSrc, kVideo),    // router 1
  };
  std::vector<LxStatus> statuses;
  status = sLxUnknownSWError;
  ASSERT_EQ(m_devControl->TakeByMode(kOperator, kDst, lxbTrue, takes, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxNoTielineAvailable, sLxSuccess, sLxInvalidLevel, sLxSuccess}));
  EXPECT_EQ(Journal("DevTake"), std::vector<std::string>{"DevTake user 2 dst 33 (rtr 1 1<-5.1) (rtr 2 2<-5.2) (rtr 2 3<-5.3)"})
      << "sorted by source level, each with its router";
  EXPECT_THAT(ComponentLog(), HasSubstr("Tieline take not successful: 88 at index 2"));
  ExpectLogGets("Transactions.log", "Logical Take: SRC(SRC05 (5)) and LEVEL(VIDEO (1)) to DST(DST01 (33)) and LEVEL(VIDEO (1))  by "
                "USER OPERATOR");
  EXPECT_EQ(sink->WaitFor(3).size(), 3u) << "the router server calls the sink registered through the distributor";

  // Without tielines allowed the cross-router take goes to the router server as it is.
  ASSERT_EQ(m_devControl->TakeByMode(kOperator, kDst, lxbFalse, {takes[1]}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxSuccess});

  // A physical take for a client protocol client (10.1.2.3) is logged with the client's address
  // and passed on as user 1.
  ComPtr<ILxRtrControl4Itf> control;
  ASSERT_EQ(m_devControl->QueryInterface(ILxRtrControl4Itf::kIid, control.PutVoid()), S_OK);
  LxRtrTakeData2 physical{};
  physical.lPhysLevelID = 1;
  physical.lSrcPort = 12;
  physical.lDstPort = 40;
  ASSERT_EQ(control->TakeByMode(static_cast<std::int32_t>(0x0302010Au), {physical, physical}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxSuccess}));
  EXPECT_EQ(Journal("PhysTake"), std::vector<std::string>{"PhysTake user 1 takes 2"});
  ExpectLogGets("Transactions.log", "Physical Take: SRC(12) to DST(40) on LEVEL(1} by 10.1.2.3");
}

// Takes to many destinations reach the router server in one call, each destination's takes as a
// take to it alone would send them. A call carries one user, so destinations whose requester
// differs go in calls of their own; and with tielines allowed a destination met again waits for
// the takes to it before when a take of its own may need a tieline route (which could be made
// before them), while plain takes to it join the call.
TEST_P(DistributorOnSqlite, TakesToManyDestinationsGoToTheRouterServerInOneCallAndEachAnswersItsOwn) {
  Initialize();
  ComPtr<ILxDevMultiTakeItf> multi;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevMultiTakeItf::kIid, multi.PutVoid()), S_OK);
  const std::vector<LxDstDevTakeData2> takes = {
      {kDst, Take(kAudio2, kSrc, kAudio2)},   {kDst, Take(kVideo, kSrc, kVideo)},
      {34, Take(kNoSuchLevel, 6, kVideo)},    {34, Take(kVideo, kSrc, kAudio1)},  // a tieline take
      {34, Take(kVideo, 6, kVideo)},          {kDst, Take(kAudio1, 7, kAudio1)},  // dst 33 again, plain
      {34, Take(kVideo, 7, kVideo)},          // dst 34 again, plain
      {kDst, Take(kVideo, kSrc, kAudio1)},    // dst 33 again, a tieline take: the call goes first
      {35, Take(kVideo, kSrc, kVideo)},
      {999, Take(kVideo, kSrc, kVideo)},  // no such destination
  };
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(multi->TakeByModeForDsts(kOperator, lxbTrue, takes, &statuses, &status), S_OK);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxSuccess, sLxInvalidLevel, sLxNoTielineAvailable, sLxSuccess,
                                             sLxSuccess, sLxSuccess, sLxNoTielineAvailable, sLxSuccess, sLxInvalidDst}));
  EXPECT_EQ(Journal("DevTake"), (std::vector<std::string>{"DevTakes user 2 dst 33 (rtr 1 1<-5.1) dst 33 (rtr 2 3<-5.3) "
                                                          "dst 34 (rtr 1 1<-6.1) dst 33 (rtr 2 2<-7.2) "
                                                          "dst 34 (rtr 1 1<-7.1)",
                                                          "DevTakes user 2 dst 35 (rtr 1 1<-5.1)"}))
      << "each destination's takes sorted by source level";
  ExpectLogGets("Transactions.log", "Logical Take: SRC(SRC07 (7)) and LEVEL(AUD1 (2)) to DST(DST01 (33)) and LEVEL(AUD1 (2))");

  // A client protocol client's takes are made as the user in their first take's reserved byte.
  const auto asUser = [](std::int32_t dst, std::int8_t user) {
    LxDstDevTakeData2 take{dst, Take(kVideo, kSrc, kVideo)};
    take.oTakeData.oTakeFlags.cReserved2 = user;
    return take;
  };
  ASSERT_EQ(multi->TakeByModeForDsts(static_cast<std::int32_t>(0x0302010Au), lxbFalse,
                                     {asUser(kDst, 2), asUser(34, 2), asUser(35, 1), asUser(kDst, 1)}, &statuses, &status),
            S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>(4, sLxSuccess));
  const std::vector<std::string> calls = Journal("DevTakes user ");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[2], "DevTakes user 2 dst 33 (rtr 1 1<-5.1) dst 34 (rtr 1 1<-5.1)");
  EXPECT_EQ(calls[3], "DevTakes user 1 dst 35 (rtr 1 1<-5.1) dst 33 (rtr 1 1<-5.1)") << "no tielines: no wait";
}

TEST_P(DistributorOnSqlite, LockProtectAndQueriesExpandGroupLevelsToTheDevicesLeaves) {
  Initialize();
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  // A source device has no destination leaf of the group: nothing is locked, and it fails.
  const std::vector<LxLPRSetData> requests = {{kDst, kAudioGroup, lprLxLock, ddLxDestination},
                                              {kSrc, kAudioGroup, lprLxLock, ddLxDestination},
                                              {kDst, kVideo, lprLxLock, ddLxDestination}};
  ASSERT_EQ(m_devControl->SetLockProtect(kOperator, requests, &statuses, &status), S_OK);
  EXPECT_EQ(Journal("DevLPR"), std::vector<std::string>{"DevLPR user 2 (rtr 2 33.2) (rtr 2 33.3) (rtr 1 33.1)"});
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxDstLocked, sLxInvalidLevel, sLxSuccess}))
      << "the group answers its leaf's failure";
  EXPECT_EQ(status, sLxSuccess);
  ASSERT_EQ(m_devControl->SetLockProtect(kOperator, {requests[1]}, &statuses, &status), S_OK);
  EXPECT_EQ(statuses, std::vector<LxStatus>{sLxInvalidLevel}) << "also alone, when nothing reaches the router server";

  std::vector<LxDevDstXPTInfo> xpt;
  ASSERT_EQ(m_devControl->GetXPTForDsts({{kDst, kAudioGroup}}, &xpt, &status), S_OK);
  EXPECT_EQ(Journal("XPTForDsts"), std::vector<std::string>{"XPTForDsts (rtr 2 33.2)"}) << "the device's first leaf";
  ASSERT_EQ(xpt.size(), 1u);
  EXPECT_EQ(xpt[0].lSrcDevID, fake_rtr_server::kFeedingSource);
  EXPECT_EQ(xpt[0].lSrcVLID, kAudioGroup) << "a source on a leaf of the group names the group";

  EXPECT_EQ(m_devControl->SetLockProtect(kOperator, {}, &statuses, &status), E_POINTER);
}

// The takes in flight meet a router server that is gone: each is sent once more through a fresh
// reference, to the router server that the activation starts anew (this one needs no start-up).
TEST_P(DistributorOnSqlite, ARouterServerKilledDuringABurstHasTheTakesInFlightSentAgainAndIsReachedAgain) {
  Initialize();
  ASSERT_EQ(TakeStatus(), sLxSuccess);
  const std::vector<std::string> started = Journal("started ");
  ASSERT_EQ(started.size(), 1u);
  const pid_t server = std::stoi(started[0].substr(8));

  std::atomic<bool> stop{false};
  std::atomic<int> failed{0}, wrong{0};
  std::atomic<long long> longestMs{0};
  std::vector<std::thread> callers;
  for (int i = 0; i < 4; ++i) {
    callers.emplace_back([&] {
      while (!stop) {
        const auto begin = std::chrono::steady_clock::now();
        std::vector<LxStatus> perTake;
        const LxStatus status = TakeStatus(&perTake, fake_rtr_server::kSlowSource);
        const long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin).count();
        if (ms > longestMs) longestMs = ms;
        if (status == sLxFailed && perTake == std::vector<LxStatus>{sLxFailed}) {
          ++failed;
        } else if (status != sLxSuccess || perTake != std::vector<LxStatus>{sLxSuccess}) {
          ++wrong;
        }
      }
    });
  }
  std::this_thread::sleep_for(300ms);
  ASSERT_EQ(::kill(server, SIGKILL), 0);
  std::this_thread::sleep_for(300ms);
  stop = true;
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong, 0) << "every take answers success or a failure of its own";
  EXPECT_EQ(failed, 0) << "the takes in flight when the router server died are served by the next one";
  EXPECT_LT(longestMs, 10000);
  EXPECT_EQ(TakeStatus(), sLxSuccess) << "the router server is started again";
  EXPECT_EQ(Journal("started ").size(), 2u);
}

// The router server went while no call was under way: the first take after it, by device and by
// physical level, and the first lock and query, meet the reference to the process that is gone
// and are served through a fresh one, by the router server the activation starts anew.
TEST_P(DistributorOnSqlite, TheFirstCallAfterTheRouterServerWentIsServedThroughAFreshReference) {
  Initialize();
  ASSERT_EQ(TakeStatus(), sLxSuccess);
  ComPtr<ILxRtrControl4Itf> control;
  ASSERT_EQ(m_devControl->QueryInterface(ILxRtrControl4Itf::kIid, control.PutVoid()), S_OK);
  const std::pair<const char*, std::function<LxStatus(std::vector<LxStatus>*)>> takes[] = {
      {"by device", [&](std::vector<LxStatus>* perTake) { return TakeStatus(perTake); }},
      {"by physical level",
       [&](std::vector<LxStatus>* perTake) {
         LxStatus status = sLxUnknownSWError;
         EXPECT_EQ(control->TakeByMode(kOperator, {{1, 12, 40, tmLxAutomatic, {}}}, perTake, &status), S_OK);
         return status;
       }},
      {"device lock",
       [&](std::vector<LxStatus>* perItem) {
         LxStatus status = sLxUnknownSWError;
         EXPECT_EQ(m_devControl->SetLockProtect(kOperator, {{kDst, kVideo, lprLxLock, ddLxDestination}}, perItem, &status),
                   S_OK);
         return status;
       }},
      {"crosspoint query",
       [&](std::vector<LxStatus>* perItem) {
         LxStatus status = sLxUnknownSWError;
         std::vector<LxDevDstXPTInfo> xpt;
         EXPECT_EQ(m_devControl->GetXPTForDsts({{kDst, kVideo}}, &xpt, &status), S_OK);
         perItem->clear();
         for (const LxDevDstXPTInfo& i : xpt) perItem->push_back(i.eDstStatus);
         return status;
       }},
  };
  for (const auto& [kind, take] : takes) {
    SCOPED_TRACE(kind);
    const std::vector<std::string> started = Journal("started ");
    ASSERT_FALSE(started.empty());
    ASSERT_EQ(::kill(std::stoi(started.back().substr(8)), SIGKILL), 0);
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (lx::bus::IsProgramServing(LX_FAKE_RTRSERVER_PROGRAM) != false && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(lx::bus::IsProgramServing(LX_FAKE_RTRSERVER_PROGRAM), false) << "the killed router server left the bus";

    std::vector<LxStatus> perTake;
    EXPECT_EQ(take(&perTake), sLxSuccess);
    EXPECT_EQ(perTake, std::vector<LxStatus>{sLxSuccess});
    EXPECT_EQ(Journal("started ").size(), started.size() + 1);
  }
}

TEST_P(DistributorOnSqlite, ARouterServerThatCannotBeMadeFailsEveryTakeUntilItCanBe) {
  ASSERT_EQ(RunProgram(LX_FAKE_RTRSERVER_PROGRAM, "/UnregServer"), 0);
  Initialize();
  std::vector<LxStatus> perTake;
  EXPECT_EQ(TakeStatus(&perTake), sLxFailed);
  EXPECT_EQ(perTake, std::vector<LxStatus>{sLxFailed});
  EXPECT_THAT(ComponentLog(), HasSubstr("Failed to create router server reference, error code ="));
  ComPtr<ILxDevMultiTakeItf> multi;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDevMultiTakeItf::kIid, multi.PutVoid()), S_OK);
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(multi->TakeByModeForDsts(kOperator, lxbFalse, {{kDst, Take(kVideo, kSrc, kVideo)}, {34, Take(kVideo, kSrc, kVideo)}},
                                     &perTake, &status),
            S_OK);
  EXPECT_EQ(status, sLxFailed);
  EXPECT_EQ(perTake, (std::vector<LxStatus>{sLxFailed, sLxFailed})) << "a call never made fails every take it covers";
  ASSERT_EQ(RunProgram(LX_FAKE_RTRSERVER_PROGRAM, "/RegServer"), 0);
  EXPECT_EQ(TakeStatus(&perTake), sLxSuccess) << "every call tries again";
  EXPECT_EQ(perTake, std::vector<LxStatus>{sLxSuccess});
}

TEST_P(DistributorOnSqlite, ADatabaseChangeReloadsWhichRouterCarriesALevel) {
  Initialize();
  std::string error;
  // Destination 34 loses its connection on the first audio level.
  ASSERT_EQ(m_site->OpenOwner()->Execute("DELETE FROM PhysConn WHERE PhysConn_Device = 34 AND PhysConn_VirtualLevel = 2",
                                         {}, &error),
            S_OK)
      << error;
  ComPtr<ILxDistributorItf> distributor;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDistributorItf::kIid, distributor.PutVoid()), S_OK);
  ASSERT_EQ(distributor->NotifyDBChanged(), S_OK);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (ComponentLog().find("Exiting CLxDistributorItf::DBChanged() thread.") == std::string::npos &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_THAT(ComponentLog(), HasSubstr("NotifyDBChanged(), updating local data contexts."));
  std::vector<LxStatus> statuses;
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(m_devControl->TakeByMode(kOperator, 34, lxbFalse, {Take(kAudio1, kSrc, kAudio1), Take(kAudio2, kSrc, kAudio2)},
                                     &statuses, &status),
            S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxInvalidLevel, sLxSuccess}));
  EXPECT_EQ(Journal("DevTake"), std::vector<std::string>{"DevTake user 2 dst 34 (rtr 2 3<-5.3)"});
}

// Salvo 2 takes, then locks a level the router server refuses, then pauses past a database
// change; its client's completion callback asks for salvo 3 while salvo 2 still holds the
// salvo thread. Salvo 17 does not exist; salvo 3 also runs once for nobody.
TEST_P(DistributorOnSqlite, SalvosRunInRequestOrderAndAnswerEveryRequestAlsoFromACallback) {
  std::string error;
  ASSERT_EQ(AddSalvo(*m_site, 2, {"TAKE\t33\t1\t5\t1", "DEST_LPR\t33\t3\tLOCK", "PAUSE\t3500"}, &error), S_OK) << error;
  ASSERT_EQ(AddSalvo(*m_site, 3, {"TAKE\t34\t1\t6\t1"}, &error), S_OK) << error;
  Initialize();
  auto client = MakeComObject<SalvoClient>();
  std::vector<LxStatus> fromCallback;
  client->onComplete = [&](std::int32_t salvoId) {
    if (salvoId != 2) return;
    LxStatus status = sLxUnknownSWError;
    m_devControl->ExecuteSalvo(kOperator, lxbFalse, 3, client.Get(), &status);
    fromCallback.push_back(status);
  };
  ComPtr<ILxDistributorItf> distributor;
  ASSERT_EQ(m_devControl->QueryInterface(ILxDistributorItf::kIid, distributor.PutVoid()), S_OK);
  auto notAClient = MakeComObject<DevSink>();
  const struct {
    std::int32_t salvoId;
    IUnknown* client;
    LxStatus status;
  } requests[] = {
      {2, client.Get(), sLxSuccess},
      {17, client.Get(), sLxSuccess},
      {3, nullptr, sLxSuccess},
      {3, notAClient.Get(), sLxInvalidArgument},  // no salvo client: nothing queued
  };
  for (const auto& r : requests) {
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, r.salvoId, r.client, &status), S_OK);
    EXPECT_EQ(status, r.status) << r.salvoId;
  }
  ASSERT_EQ(distributor->NotifyDBChanged(), S_OK);  // reloads while salvo 2 pauses

  using C = SalvoClient::Completion;
  EXPECT_EQ(client->WaitForCompletions(3), (std::vector<C>{{2, sLxPartialSuccess}, {17, sLxInvalidID}, {3, sLxSuccess}}));
  EXPECT_EQ(fromCallback, std::vector<LxStatus>{sLxSuccess});
  const auto errors = client->WaitForErrors(2);
  ASSERT_EQ(errors.size(), 2u);
  ASSERT_EQ(errors[0].size(), 1u);
  EXPECT_EQ(errors[0][0].eStatus, sLxDstLocked) << "a refused lock is the salvo's failure";
  EXPECT_EQ(errors[0][0].tbsErrorText, "There was an error locking level AUD2 on device DST01.");
  EXPECT_EQ(errors[1][0].tbsErrorText, "Error finding salvo path for salvo ID 17");
  EXPECT_EQ(Journal("DevTake"), (std::vector<std::string>{"DevTake user 2 dst 33 (rtr 1 1<-5.1)",
                                                          "DevTake user 2 dst 34 (rtr 1 1<-6.1)",
                                                          "DevTake user 2 dst 34 (rtr 1 1<-6.1)"}));
  EXPECT_THAT(ComponentLog(), HasSubstr("NotifyDBChanged(), updating salvo contexts."));
}

// The salvo table is read on demand: a salvo added after the start runs without a change
// notice. A request nobody hears the outcome of fails at once when its salvo cannot run.
TEST_P(DistributorOnSqlite, ASalvoAddedSinceTheStartRunsAndOneThatCannotRunFailsARequestWithoutClient) {
  Initialize();
  std::string error;
  ASSERT_EQ(AddSalvo(*m_site, 4, {"TAKE\t35\t1\t7\t1"}, &error), S_OK) << error;
  ASSERT_EQ(AddSalvo(*m_site, 5, {"TAKE\t35\t1\t7\t1"}, &error), S_OK) << error;
  ASSERT_EQ(AddSalvo(*m_site, 6, {"TAKE\t35\t1\t7\t1", "TAKE\t35"}, &error), S_OK) << error;
  std::filesystem::remove(m_site->InstallRoot() + "/usersys/live/test5.sal");
  auto client = MakeComObject<SalvoClient>(), toldLater = MakeComObject<SalvoClient>();
  const struct {
    std::int32_t salvoId;
    IUnknown* client;
    LxStatus status;
    const char* logged;  // the reason in the component log
  } requests[] = {
      {4, client.Get(), sLxSuccess, nullptr},
      {5, toldLater.Get(), sLxSuccess, "The salvo cannot run: cannot open salvo file"},  // queued, then failed
      {18, nullptr, sLxInvalidID, "Error finding salvo path for salvo ID 18"},  // nobody to tell later
      {5, nullptr, sLxFailedFileIO, "Salvo ID 5 cannot run: cannot open salvo file"},  // its file removed
      {6, nullptr, sLxConfigError, "Salvo ID 6 cannot run: salvo file"},               // a bad line
      {4, nullptr, sLxSuccess, nullptr},
  };
  for (const auto& r : requests) {
    LxStatus status = sLxUnknownSWError;
    ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, r.salvoId, r.client, &status), S_OK);
    EXPECT_EQ(status, r.status) << r.salvoId;
    if (r.logged != nullptr) ExpectLogGets("LxDistributor.log", r.logged);
  }
  using C = SalvoClient::Completion;
  EXPECT_EQ(client->WaitForCompletions(1), (std::vector<C>{{4, sLxSuccess}}));
  EXPECT_EQ(toldLater->WaitForCompletions(1), (std::vector<C>{{5, sLxFailedFileIO}}));
  const std::vector<std::string> expected(2, "DevTake user 2 dst 35 (rtr 1 1<-7.1)");
  for (const auto deadline = std::chrono::steady_clock::now() + 10s;
       Journal("DevTake") != expected && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(Journal("DevTake"), expected) << "both requests of salvo 4 ran";
}

// While the first salvo pauses on the salvo thread, the queue takes its bound of requests and
// refuses the next with a status the caller hears at once.
TEST_P(DistributorOnSqlite, AFullSalvoQueueRefusesTheNextRequest) {
  std::string error;
  ASSERT_EQ(AddSalvo(*m_site, 5, {"PAUSE\t3000"}, &error), S_OK) << error;
  Initialize();
  auto client = MakeComObject<SalvoClient>();
  LxStatus status = sLxUnknownSWError;
  constexpr int kTries = 1000;  // far beyond the bound
  int queued = 0;
  for (; queued < kTries; ++queued) {
    ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, 5, client.Get(), &status), S_OK);
    if (status != sLxSuccess) break;
  }
  EXPECT_LT(queued, kTries) << "the queue took every request";
  EXPECT_GT(queued, 0);
  EXPECT_EQ(status, sLxFailedResourceAlloc);
  EXPECT_THAT(ComponentLog(), HasSubstr("salvo ID 5 refused (1 refused so far)"));
}

// Told to quit without a shut-down (a signal; the bus going ends it the same way), the program
// tears down before it ends, while the bus still carries its calls: the salvo waiting is
// answered, the tieline monitor's registration cancelled, the log closed with its last line.
TEST_P(DistributorOnSqlite, AProgramToldToQuitWithoutAShutDownTearsDownBeforeItEnds) {
  std::string error;
  ASSERT_EQ(AddSalvo(*m_site, 5, {"PAUSE\t3000"}, &error), S_OK) << error;
  Initialize();
  ComPtr<ILxComponent3Itf> component;
  ASSERT_EQ(m_devControl->QueryInterface(ILxComponent3Itf::kIid, component.PutVoid()), S_OK);
  LxComponentData data{};
  LxStatus status = sLxUnknownSWError;
  ASSERT_EQ(component->GetComponentData(&data, &status), S_OK);
  auto client = MakeComObject<SalvoClient>();
  for (int request = 0; request < 2; ++request) {
    ASSERT_EQ(m_devControl->ExecuteSalvo(kOperator, lxbFalse, 5, client.Get(), &status), S_OK);
    ASSERT_EQ(status, sLxSuccess);
  }
  const std::size_t portCancels = Journal("PortCancel").size();

  ASSERT_EQ(::kill(data.lProcessID, SIGTERM), 0);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (fs::exists("/proc/" + std::to_string(data.lProcessID)) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_FALSE(fs::exists("/proc/" + std::to_string(data.lProcessID)));
  const auto completions = client->WaitForCompletions(2, 1s);
  ASSERT_EQ(completions.size(), 2u) << "every salvo request is answered before the program ends";
  EXPECT_EQ(completions[1], (SalvoClient::Completion{5, sLxShuttingDown}));
  EXPECT_GT(Journal("PortCancel").size(), portCancels) << "the tieline monitor's registration was cancelled";
  EXPECT_THAT(LogFile("LxDistributor.log"), HasSubstr("Finished shutting down."));
}

INSTANTIATE_TEST_SUITE_P(Backends, DistributorOnSqlite, ::testing::Values(lx::db::Backend::Sqlite), BackendName);

}  // namespace
