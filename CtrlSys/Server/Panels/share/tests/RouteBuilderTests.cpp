// The route builder's takes on an in-process distributor, on the demo site (destination 33 is
// DST01 with VIDEO, AUD1, AUD2; sources SRC01.. from 1): what a refused or failed take shows,
// the take flags, the user-message queue and a distributor that goes away.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "FakeDistributor.h"
#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"
#include "RouteTestSite.h"
#include "TallyInputOutput.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst = 33;
enum : std::int32_t { kVideo = 1, kAud1 = 2, kAud2 = 3 };
constexpr TakeFlagsText kNoFlags{};

class RouteBuilderTest : public testing::RouteTestSite {
 protected:
  void SetUp() override {
    m_distributor = MakeComObject<testing::FakeDistributor>();
    m_builder = std::make_unique<CRouteBuilder>(Context(), 0, nullptr, m_distributor->Factory());
    ASSERT_EQ(m_builder->Initialize(), 0);
    m_builder->SetUserID(2);
  }

  // DST01 on all levels with SRC05 preset.
  void PresetXY(LxTakeMode mode = tmLxAutomatic) {
    m_builder->XYRoute().SetDestinationDevice(kDst);
    m_builder->XYRoute().SetPresetDevice(5, false);
    m_builder->SetXYTakeMode(mode);
  }

  void AnswerOnLevel(std::int32_t level, LxStatus status) {
    m_distributor->answer = [level, status](const LxDevTakeData2& take) {
      return take.lDstVLID == level ? status : sLxSuccess;
    };
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; const std::string* text = m_builder->GetUserMsgByIndex(i); ++i) texts.push_back(*text);
    return texts;
  }

  static std::string ShortText(LxStatus status) {
    std::string text;
    s_localDb->GetShortLxErrorMessageByID(status, &text);
    return text;
  }
  static std::string LongText(LxStatus status) {
    std::string text;
    s_localDb->GetLongLxErrorMessageByID(status, &text);
    return text;
  }

  ComPtr<testing::FakeDistributor> m_distributor;
  std::unique_ptr<CRouteBuilder> m_builder;
};

TEST_F(RouteBuilderTest, AnXYTakeSendsEveryPresetLevelAsTheUser) {
  PresetXY();
  m_builder->ExecuteXYTake(kNoFlags);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  const auto& take = m_distributor->takes[0];
  EXPECT_EQ(take.user, 2);
  EXPECT_EQ(take.destination, kDst);
  ASSERT_EQ(take.entries.size(), 3u);
  EXPECT_EQ(take.entries[2].lDstVLID, kAud2);
  EXPECT_EQ(take.entries[2].lSrcDevID, 5);
  EXPECT_TRUE(m_builder->XYRoute().FindLevelById(kVideo)->IsLatched());
  EXPECT_EQ(m_builder->UserMessageCount(), 0u);
}

TEST_F(RouteBuilderTest, ALevelInUseByTakeMode) {
  struct Case {
    LxTakeMode mode;
    LxStatus status;
    std::vector<std::string> messages;
    ShortErrorType type;
    std::string shortText;
  };
  const Case cases[] = {
      {tmLxSemiautomatic,
       sLxDestinationInUse,
       {"The VIDEO level on DST01 is in use."},
       kInUseSemiautomatic,
       ShortText(sLxDestinationInUse) + "Retry ?"},
      {tmLxManual, sLxDestinationInUse, {"The VIDEO level on DST01 is in use."}, kInUseManual, "VIDEO   In use."},
      {tmLxManual,
       sLxBothInUse,
       {"The VIDEO level on DST01 is in use.", "The VIDEO level on SRC05 is in use."},
       kInUseManual,
       "VIDEO   In use."},
  };
  for (const Case& c : cases) {
    SetUp();
    PresetXY(c.mode);
    AnswerOnLevel(kVideo, c.status);
    m_builder->ExecuteXYTake(kNoFlags);
    EXPECT_EQ(Messages(), c.messages) << c.mode << " " << c.status;
    EXPECT_EQ(m_builder->GetShortErrorType(), c.type);
    EXPECT_EQ(m_builder->ShortErrorText(), c.shortText);
  }
}

// What a take key with nothing left to take clears: only a take refused for a level in use.
TEST_F(RouteBuilderTest, OnlyAnInUseRefusalIsClearedByAnEmptyTake) {
  struct Case {
    LxTakeMode mode;
    LxStatus answer;
    bool cleared;
  };
  const Case cases[] = {{tmLxManual, sLxDestinationInUse, true},
                        {tmLxSemiautomatic, sLxDestinationInUse, true},
                        {tmLxAutomatic, sLxDstLocked, false},
                        {tmLxAutomatic, sLxNoTielineAvailable, false}};
  for (const Case& c : cases) {
    SetUp();
    PresetXY(c.mode);
    AnswerOnLevel(kVideo, c.answer);
    m_builder->ExecuteXYTake(kNoFlags);
    const ShortErrorType refused = m_builder->GetShortErrorType();
    ASSERT_NE(refused, kNoShortError) << c.mode << " " << c.answer;
    m_builder->ClearInUseRefusal();
    EXPECT_EQ(m_builder->GetShortErrorType(), c.cleared ? kNoShortError : refused) << c.mode << " " << c.answer;
    EXPECT_EQ(m_builder->ShortErrorText().empty(), c.cleared) << c.mode << " " << c.answer;
  }
}

// The level mode of an XY preset: contracted presets take the levels in their groups when the
// devices allow it (the demo's devices have no groups, so they always do), expanded ones level by
// level; the route remembers how its last preset was made, and a clear is no preset.
TEST_F(RouteBuilderTest, TheXYRouteKeepsTheLevelModeOfItsLastPreset) {
  m_builder->SetSingleXYDestinationID(kDst, false);
  CSingleDstRoute& route = m_builder->XYRoute();
  struct Step {
    std::int32_t device;
    bool contracted;
    bool grouped;
    bool lastContracted;
  };
  for (const Step& step : {Step{5, true, true, true}, Step{-1, false, false, true}, Step{6, false, false, false},
                           Step{7, true, true, true}}) {
    m_builder->SetXYPresetDevice(step.device, step.contracted);
    EXPECT_EQ(m_builder->GroupedLevelMode(), step.grouped) << step.device;
    EXPECT_EQ(route.LastPresetContracted(), step.lastContracted) << step.device;
    EXPECT_EQ(route.GetSlotCount(), 3) << "the demo's three levels in either mode";
  }
  EXPECT_EQ(route.GetPresetDeviceAtSlot(0), 7);
}

// The save-preset switch goes with the XY route's preset hold on every level, so that a timed-out
// preset stays.
TEST_F(RouteBuilderTest, ThePresetHoldSwitchHoldsEveryXYLevelsPreset) {
  PresetXY();
  for (const bool on : {true, false}) {
    m_builder->SetPresetHold(on);
    EXPECT_EQ(m_builder->PresetHold(), on);
    for (const auto& [id, level] : m_builder->XYRoute().Levels()) EXPECT_EQ(level->PresetHold(), on) << id;
  }
}

TEST_F(RouteBuilderTest, APresetThatNeedsATielineIsATielinePreset) {
  AddTielineDestination();
  m_builder->SetSingleXYDestinationID(kTielineDestination, false);
  m_builder->SetXYPresetDevice(5, false);
  ASSERT_EQ(m_builder->XYRoute().GetSlotCount(), 1);
  ASSERT_EQ(m_builder->XYRoute().GetPresetDeviceAtSlot(0), 5);
  EXPECT_TRUE(m_builder->XYRoute().IsTielinePreset());
  m_builder->SetSingleXYDestinationID(kDst, false);
  m_builder->SetXYPresetDevice(5, false);
  EXPECT_FALSE(m_builder->XYRoute().IsTielinePreset()) << "the same router's levels need none";
}

TEST_F(RouteBuilderTest, RefusedLevelsAreReportedAndNoTielineOnlyOnce) {
  PresetXY();
  m_distributor->answer = [](const LxDevTakeData2& take) {
    return take.lDstVLID == kVideo ? sLxDstLocked : sLxNoTielineAvailable;
  };
  m_builder->ExecuteXYTake(kNoFlags);
  EXPECT_EQ(Messages(), (std::vector<std::string>{LongText(sLxDstLocked), LongText(sLxNoTielineAvailable)}));
  EXPECT_EQ(m_builder->GetShortErrorType(), kTakeRefused);
  EXPECT_EQ(m_builder->XYRoute().FindLevelById(kAud1)->ErrorNumber(), sLxNoTielineAvailable);
}

TEST_F(RouteBuilderTest, AFailedTakeShowsEveryLevelFailed) {
  PresetXY();
  m_distributor->callResult = E_FAIL;
  lx::SetTickCountForTest(GetTickCount() + CRouteBuilder::kReconnectIntervalMs);
  m_builder->ExecuteXYTake(kNoFlags);
  EXPECT_EQ(m_builder->GetShortErrorType(), kTakeCallFailed);
  for (std::int32_t level : {kVideo, kAud1, kAud2}) {
    EXPECT_EQ(m_builder->XYRoute().FindLevelById(level)->ErrorNumber(), sLxFailed) << level;
  }
  EXPECT_EQ(m_distributor->creations, 2) << "the failed call reconnects once";
}

TEST_F(RouteBuilderTest, ADistributorThatIsAwayFailsTheTakeWithoutBlockingAndIsFoundAgain) {
  PresetXY();
  m_distributor->callResult = E_FAIL;
  m_distributor->reachable = false;
  m_builder->ExecuteXYTake(kNoFlags);
  EXPECT_FALSE(m_builder->IsConnected());
  m_distributor->callResult = S_OK;
  m_builder->ExecuteXYTake(kNoFlags);  // still away: failed at once, nothing sent
  EXPECT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_builder->XYRoute().FindLevelById(kVideo)->ErrorNumber(), sLxFailed);
  m_distributor->reachable = true;
  const int attempts = m_distributor->creations;
  m_builder->TimerTick();  // within a second of the last attempt: not tried again
  EXPECT_EQ(m_distributor->creations, attempts);
  lx::SetTickCountForTest(GetTickCount() + CRouteBuilder::kReconnectIntervalMs);
  m_builder->TimerTick();
  EXPECT_TRUE(m_builder->IsConnected());
  EXPECT_TRUE(m_builder->JustConnected());
}

// Tally outputs that read crosspoints when the builder connects, as ROUTE and STATUS rules do.
class QueryingTallies : public CLxTallyInputOutput {
 public:
  QueryingTallies() : CLxTallyInputOutput(nullptr, &m_config, 0, 0) {}
  void RefreshOutputTallies() override {
    std::vector<LxDevDstXPTAndLPRInfo> infos;
    if (builder) builder->UpdateXPTStatus({{kDst, kVideo}}, &infos);
  }
  void RegisterTallies() override {}
  void SendTallyOutputs() override {}
  bool ExecuteTallySalvo(std::int32_t) override { return false; }
  bool ExecutePreviousSource(std::int32_t) override { return false; }
  bool ExecutePreviousSourceFromPanel(std::int32_t) override { return false; }
  bool ExecuteTallyTake(std::int32_t, std::int32_t) override { return false; }

  CRouteBuilder* builder = nullptr;

 private:
  LxTallyConfig m_config;
};

// Tally outputs, one per rule, registered for the crosspoints their rules watch and counting
// what they send.
class RuledTallies : public CLxTallyInputOutput {
 public:
  explicit RuledTallies(const std::vector<std::string>& rules)
      : CLxTallyInputOutput(nullptr, &m_config, 0, static_cast<std::int32_t>(rules.size())) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
      LxTallyDefinition& output = m_config[static_cast<std::int32_t>(i + 1)];
      CExpressionParser::Parse(output.conditions, output.postfix, rules[i]);
    }
    CreateTallyDefinitions();
    RegisterTallies();
  }
  void RegisterTallies() override {
    std::vector<std::pair<CLxTallyOutput*, DevNotifyRequest>> registrations;
    GetRegistrations(&registrations);
    for (const auto& [output, request] : registrations) m_registrations[request].insert(output);
  }
  void SendTallyOutputs() override { ++sends; }
  bool ExecuteTallySalvo(std::int32_t) override { return false; }
  bool ExecutePreviousSource(std::int32_t) override { return false; }
  bool ExecutePreviousSourceFromPanel(std::int32_t) override { return false; }
  bool ExecuteTallyTake(std::int32_t, std::int32_t) override { return false; }

  int sends = 0;

 private:
  LxTallyConfig m_config;
};

// Reading the routes again (after notifications were lost) reads the crosspoints the tally
// outputs watch too: a tally light shows what the router holds, not what the last delivery told.
TEST_F(RouteBuilderTest, ReadingTheRoutesAgainRefreshesTheTallyOutputs) {
  RuledTallies tallies({"ROUTE 5 1 33 1", "STATUS 33 2 " + std::to_string(sLxDstLocked)});
  CRouteBuilder builder(Context(), 0, &tallies, m_distributor->Factory());
  ASSERT_EQ(builder.Initialize(), 0);
  const auto routerHolds = [this](std::int32_t videoSource, LxStatus audioStatus) {
    m_distributor->crosspoint = [=](const LxDevIDAndVLID& destination) {
      return destination.lVLID == kVideo ? LxDevDstXPTAndLPRInfo{videoSource, kVideo, {}, sLxSuccess, {}}
                                         : LxDevDstXPTAndLPRInfo{1, destination.lVLID, {}, audioStatus, {}};
    };
  };
  routerHolds(5, sLxDstLocked);
  const int sends = tallies.sends;
  builder.RereadRouteState();
  EXPECT_TRUE(tallies.OutputBit(1));
  EXPECT_TRUE(tallies.OutputBit(2));
  EXPECT_GT(tallies.sends, sends) << "the outputs that changed are sent";
  routerHolds(6, sLxSuccess);
  builder.RereadRouteState();
  EXPECT_FALSE(tallies.OutputBit(1));
  EXPECT_FALSE(tallies.OutputBit(2));
}

TEST_F(RouteBuilderTest, AFailingCrosspointQueryWhileConnectingDoesNotReconnectFromWithin) {
  QueryingTallies tallies;
  CRouteBuilder builder(Context(), 0, &tallies, m_distributor->Factory());
  tallies.builder = &builder;
  m_distributor->xptResult = E_FAIL;
  const int before = m_distributor->creations;
  EXPECT_NE(builder.Initialize(), 0) << "the query dropped the new connection";
  EXPECT_EQ(m_distributor->creations - before, 1);
  EXPECT_FALSE(builder.IsConnected());
  builder.TimerTick();  // within the interval: not tried again
  EXPECT_EQ(m_distributor->creations - before, 1);
  m_distributor->xptResult = S_OK;
  lx::SetTickCountForTest(GetTickCount() + CRouteBuilder::kReconnectIntervalMs);
  builder.TimerTick();
  EXPECT_TRUE(builder.IsConnected());
  EXPECT_EQ(m_distributor->creations - before, 2);
}

TEST_F(RouteBuilderTest, TheMultiDestinationListShowsOnlyOtherUsersLocks) {
  CMultiDstRoute& list = m_builder->MDRoute();
  list.AddEntry(kDst, 0, true, true, true);
  const auto messages = [&](std::int32_t lockingUser) {
    list.ApplyDestLpr({{kDst, kVideo}}, {{lprLxLock, lockingUser}});
    list.UpdateStatusMessages();
    return list.FindEntry(kDst)->GetDestMessageAtSlot(0);
  };
  EXPECT_EQ(messages(2).find("locked"), std::string::npos) << "the panel's own lock";
  EXPECT_NE(messages(3).find("locked"), std::string::npos);
}

TEST_F(RouteBuilderTest, TakeFlagsReplaceTheMasterFlagAndAddTheOthers) {
  TakeEntryList takes(2);
  takes[0].oTakeFlags.cMCRouterFlag = 2;
  takes[1].oTakeFlags.cSyncTakeFlag = 1;
  CRouteBuilder::MungeTakeFlags(&takes, {0, 1, 0, 0, 0, 0, 0, 4});
  EXPECT_EQ(takes[0].oTakeFlags.cMCRouterFlag, 0);
  EXPECT_EQ(takes[0].oTakeFlags.cChop, 1);
  EXPECT_EQ(takes[1].oTakeFlags.cChop, 1);
  EXPECT_EQ(takes[1].oTakeFlags.cSyncTakeFlag, 1);
  EXPECT_EQ(takes[1].oTakeFlags.cReserved6, 4);
}

TEST_F(RouteBuilderTest, MultiDestinationTakesGoOnePerDestination) {
  m_builder->ExecuteMDTake(kNoFlags);  // nothing preset: no call
  m_builder->ExecuteMDTake(3, kNoFlags);
  EXPECT_TRUE(m_distributor->takes.empty());
  CMultiDstRoute& list = m_builder->MDRoute();
  list.AddEntry(33, 0, true, true, true);
  list.AddEntry(34, 1, true, true, true);
  list.SelectEntry(33);
  list.SetPresetDevice(6);
  AnswerOnLevel(kAud1, sLxDstProtected);
  m_builder->ExecuteMDTake(kNoFlags);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[1].destination, 34);
  EXPECT_EQ(list.FindEntry(34)->FindLevelById(kAud1)->ErrorNumber(), sLxDstProtected);
  m_builder->ExecuteMDTake(1, kNoFlags);
  ASSERT_EQ(m_distributor->takes.size(), 3u);
  EXPECT_EQ(m_distributor->takes[2].destination, 34);
}

TEST_F(RouteBuilderTest, ARecordingLocalSalvoKeepsTheTakes) {
  CLxLocalSalvoMgr salvos;
  m_builder->SetLocalSalvoManager(&salvos);
  PresetXY();
  m_builder->ExecuteXYTake(kNoFlags);
  EXPECT_TRUE(salvos.Steps().empty());
  salvos.StartRecording();
  m_builder->ExecuteXYTake(kNoFlags);
  EXPECT_EQ(salvos.Steps().size(), 3u);
}

TEST_F(RouteBuilderTest, ADeviceTakeFromATallyInputTakesEveryMappedLevelManually) {
  CLxLocalSalvoMgr salvos;
  m_builder->SetLocalSalvoManager(&salvos);
  salvos.StartRecording();
  m_builder->PostUserMessage("kept");
  m_builder->ExecuteDeviceLogic(5, kDst);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  const auto& take = m_distributor->takes[0];
  EXPECT_EQ(take.destination, kDst);
  ASSERT_EQ(take.entries.size(), 3u);
  for (const LxDevTakeData2& entry : take.entries) {
    EXPECT_EQ(entry.lSrcDevID, 5);
    EXPECT_EQ(entry.eTakeMode, tmLxManual);
  }
  EXPECT_EQ(m_builder->UserMessageCount(), 1u);
  EXPECT_TRUE(salvos.Steps().empty()) << "a device take is not recorded";
  m_builder->ExecuteDeviceLogic(kDst, 34);  // a destination feeds nothing: no call
  EXPECT_EQ(m_distributor->takes.size(), 1u);
}

TEST_F(RouteBuilderTest, TheMessageQueueKeepsTheNewestTexts) {
  for (int i = 1; i <= 64; ++i) m_builder->PostUserMessage("text " + std::to_string(i));
  EXPECT_EQ(m_builder->UserMessageCount(), 64u);
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(0), "text 1");
  m_builder->PostUserMessage("text 65");
  EXPECT_EQ(m_builder->UserMessageCount(), 64u);
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(0), "Message Overflow - 2 messages deleted.");
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(1), "text 3");
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(63), "text 65");
  EXPECT_EQ(m_builder->GetUserMsgByIndex(64), nullptr);
  m_builder->PostUserMessage("text 66");
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(0), "Message Overflow - 3 messages deleted.");
  EXPECT_EQ(*m_builder->GetUserMsgByIndex(63), "text 66");
}

TEST_F(RouteBuilderTest, NamesAndShortErrors) {
  EXPECT_EQ(m_builder->GetDeviceName(0, kVideo), "");
  EXPECT_EQ(m_builder->GetDeviceName(33, kVideo), "DST01");
  EXPECT_EQ(m_builder->GetLevelName(kAud1), "AUD1");
  m_builder->SetShortError(sLxInvalidDevice);
  EXPECT_EQ(m_builder->ShortErrorText(), ShortText(sLxInvalidDevice));
  EXPECT_EQ(m_builder->LastStatus(), sLxInvalidDevice);
}

TEST_F(RouteBuilderTest, InitialisationNeedsTheDatabaseAndTheDistributor) {
  LevelRouteContext noDatabase = Context();
  noDatabase.localDb = nullptr;
  EXPECT_EQ(CRouteBuilder(noDatabase, 0, nullptr, m_distributor->Factory()).Initialize(), -2);
  m_distributor->reachable = false;
  EXPECT_EQ(CRouteBuilder(Context(), 0, nullptr, m_distributor->Factory()).Initialize(), -6);
}

// The XY destination DST01 with the given destination lock states on its three levels.
class RouteBuilderLockTest : public RouteBuilderTest {
 protected:
  void LockStates(std::vector<LxLockProtRel> states) {
    m_builder->XYRoute().SetDestinationDevice(kDst);
    std::vector<LxLPR> lprs;
    for (LxLockProtRel state : states) lprs.push_back({state, 1});
    m_builder->XYRoute().ApplyDestLpr({{kDst, kVideo}, {kDst, kAud1}, {kDst, kAud2}}, lprs);
  }
  const std::vector<LxLPRSetData>& LastList() const { return m_distributor->lockProtects.back(); }
};

TEST_F(RouteBuilderLockTest, TheLockKeyReleasesWhatIsLockedInTheReleaseMode) {
  for (const char* tag : {"NREL", "FREL"}) {
    SetUp();
    m_builder->SetReleaseMode(tag);
    LockStates({lprLxLock, lprLxRelease, lprLxRelease});
    m_builder->TryXYDestLock();
    ASSERT_EQ(m_distributor->lockProtects.size(), 1u) << tag;
    ASSERT_EQ(LastList().size(), 1u) << "only the locked level gives a pair";
    EXPECT_EQ(LastList()[0].lVLID, kVideo);
    EXPECT_EQ(LastList()[0].eOperation, std::string(tag) == "FREL" ? lprLxForceRel : lprLxRelease);
    EXPECT_EQ(LastList()[0].eDirection, ddLxDestination);
  }
}

TEST_F(RouteBuilderLockTest, KeysThatHaveNothingToDoMakeNoCall) {
  LockStates({lprLxLock, lprLxLock, lprLxLock});
  m_builder->PostUserMessage("kept");
  m_builder->TryXYDestProtect();  // protect on locked levels: no pair
  m_builder->TryXYSourceLock();   // no current source
  EXPECT_TRUE(m_distributor->lockProtects.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{"kept"});
  LockStates({lprLxProtect, lprLxProtect, lprLxProtect});
  m_builder->TryXYDestLock();  // a lock overrides a protect
  ASSERT_EQ(m_distributor->lockProtects.size(), 1u);
  EXPECT_EQ(LastList().size(), 3u);
  EXPECT_EQ(LastList()[0].eOperation, lprLxLock);
}

TEST_F(RouteBuilderLockTest, RefusedAndFailedLocks) {
  LockStates({lprLxRelease, lprLxRelease, lprLxRelease});
  m_distributor->lprAnswer = [](const LxLPRSetData& request) {
    return request.lVLID == kAud1 ? sLxNotOwnerOfLockProtect : sLxSuccess;
  };
  m_builder->TryXYDestLock();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"ERROR locking AUD1 on DST01.", LongText(sLxNotOwnerOfLockProtect)}));
  EXPECT_EQ(m_builder->GetShortErrorType(), kLockRefused);
  EXPECT_EQ(m_builder->ShortErrorText(), ShortText(sLxNotOwnerOfLockProtect));

  m_distributor->callResult = E_FAIL;
  m_builder->TryXYDestProtect();
  EXPECT_EQ(m_builder->GetShortErrorType(), kProtectCallFailed);
  EXPECT_EQ(m_builder->XYRoute().GetDestLprStateAtSlot(0), lprLxRelease) << "a failed call changes no state";
}

TEST_F(RouteBuilderLockTest, MultiDestinationPresetReleasesArePlainReleases) {
  m_builder->SetReleaseMode("FREL");
  CMultiDstRoute& list = m_builder->MDRoute();
  list.AddEntry(kDst, 0, true, true, true);
  list.SetPresetDevice(5);
  m_builder->TryMDPresetRelease();
  ASSERT_EQ(m_distributor->lockProtects.size(), 1u);
  EXPECT_EQ(LastList().size(), 3u);
  EXPECT_EQ(LastList()[0].lDevID, 5);
  EXPECT_EQ(LastList()[0].eOperation, lprLxRelease);
}

TEST_F(RouteBuilderLockTest, ARecordingLocalSalvoKeepsTheLocks) {
  CLxLocalSalvoMgr salvos;
  m_builder->SetLocalSalvoManager(&salvos);
  salvos.StartRecording();
  LockStates({lprLxRelease, lprLxRelease, lprLxRelease});
  m_builder->TryXYDestLock();
  ASSERT_EQ(salvos.Steps().size(), 3u);
  EXPECT_EQ(salvos.Steps()[0].keyword, salvo::Keyword::DestLpr);
}

class RouteBuilderNotifyTest : public RouteBuilderTest {
 protected:
  void SetUp() override {
    RouteBuilderTest::SetUp();
    m_sink = MakeComObject<testing::IdleSink>();
    m_builder->SetNotificationSink(m_sink.Get());
  }
  void SelectXY(std::int32_t destination) {
    m_builder->XYRoute().SetSecondaryDestinationDevice(destination);
    m_builder->XYRoute().SetDestinationDevice(destination);
    m_builder->SetDirty(true);
  }

  ComPtr<testing::IdleSink> m_sink;
};

TEST_F(RouteBuilderNotifyTest, NothingShownRegistersNothing) {
  m_builder->RebuildNotifications();
  EXPECT_TRUE(m_distributor->registers.empty());
  EXPECT_TRUE(m_builder->IsDirty());
}

TEST_F(RouteBuilderNotifyTest, ADestinationChangeRegistersTheNewDeviceAndDropsTheOld) {
  SelectXY(kDst);
  m_builder->RebuildNotifications();
  EXPECT_EQ(m_distributor->cancels, 1) << "a new connection starts without what was registered before";
  ASSERT_EQ(m_distributor->registers.size(), 1u);
  EXPECT_EQ(m_builder->RegisteredNotifications(), (NotifyRequestSet{{kDst, dncLxDstLPR}, {kDst, dncLxXPT}}));
  EXPECT_FALSE(m_builder->IsDirty());
  SelectXY(61);
  m_builder->RebuildNotifications();
  ASSERT_EQ(m_distributor->registers.size(), 2u);
  ASSERT_EQ(m_distributor->unregisters.size(), 1u);
  EXPECT_EQ(m_distributor->unregisters[0].front().lDevID, kDst);
  EXPECT_EQ(m_builder->RegisteredNotifications(), (NotifyRequestSet{{61, dncLxDstLPR}, {61, dncLxXPT}}));
  EXPECT_EQ(m_distributor->cancels, 1);
}

TEST_F(RouteBuilderNotifyTest, ARefusedRegistrationIsTriedAgainAndTheDropStillCounts) {
  SelectXY(kDst);
  m_builder->RebuildNotifications();
  m_distributor->registerStatus = sLxFailed;
  SelectXY(61);
  m_builder->RebuildNotifications();
  EXPECT_EQ(m_builder->RegisteredNotifications(), NotifyRequestSet{}) << "dropped, not yet added";
  EXPECT_TRUE(m_builder->IsDirty());
  m_distributor->registerStatus = sLxSuccess;
  m_builder->RebuildNotifications();
  EXPECT_EQ(m_distributor->registers.back().size(), 2u);
  EXPECT_EQ(m_builder->RegisteredNotifications(), (NotifyRequestSet{{61, dncLxDstLPR}, {61, dncLxXPT}}));
  EXPECT_FALSE(m_builder->IsDirty());
}

TEST_F(RouteBuilderNotifyTest, CrosspointQueriesFillTheTallyAndATielineAsksItsSourceLock) {
  SelectXY(kDst);
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{7, destination.lVLID, {}, destination.lVLID == kAud1 ? sLxTLSuccess : sLxSuccess, {}};
  };
  m_builder->UpdateXYTally(false);
  EXPECT_EQ(m_builder->XYRoute().GetSourceDevice(kAud2), 7);
  ASSERT_EQ(m_distributor->lprQueries.size(), 1u);
  EXPECT_EQ(m_builder->XYRoute().GetSourceLprStateAtSlot(1), lprLxLock);
}

TEST_F(RouteBuilderNotifyTest, ARefusedQueryIsAnAnswerNotALostConnection) {
  SelectXY(kDst);
  m_distributor->xptStatus = sLxInvalidDevice;
  const int creations = m_distributor->creations;
  std::vector<LxDevDstXPTAndLPRInfo> infos;
  EXPECT_FALSE(m_builder->UpdateXPTStatus({{kDst, kVideo}}, &infos));
  EXPECT_EQ(m_distributor->creations, creations);
  EXPECT_TRUE(m_builder->IsConnected());
  m_distributor->xptStatus = sLxPartialSuccess;
  EXPECT_TRUE(m_builder->UpdateXPTStatus({{kDst, kVideo}}, &infos));
}

TEST_F(RouteBuilderNotifyTest, NotificationsReachTheRoutes) {
  SelectXY(kDst);
  m_builder->SetDirty(false);
  LxDevNotifyData change = Xpt(kDst, kAud1, 9, kAud1, sLxSuccess);
  m_builder->DevNotifyEvent({change});
  EXPECT_EQ(m_builder->XYRoute().GetSourceDevice(kAud1), 9);
  EXPECT_TRUE(m_builder->IsDirty());
}

class RouteBuilderListFileTest : public RouteBuilderTest {
 protected:
  void SetUp() override {
    RouteBuilderTest::SetUp();
    m_folder =
        std::filesystem::path(::testing::TempDir()) / ("mdlist-" + std::to_string(::getpid()) + "-" +
                                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_folder);
    std::filesystem::create_directories(m_folder);
    m_builder->SetPanelFolder(m_folder.string() + "/");
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  void WriteList(const std::string& text) { std::ofstream(m_builder->MultiDestListPath()) << text; }
  std::string ReadList() const {
    std::ifstream in(m_builder->MultiDestListPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr const char* kHeader =
      "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\nVERSION\t1\nDEVICE_TYPE\tLX4701\n";

  std::filesystem::path m_folder;
};

TEST_F(RouteBuilderListFileTest, LoadingTakesTheSlotsWithinTheLimitAndWritesTheListBack) {
  WriteList(std::string(kHeader) +
            "MULTI_DEST_INDEX_ENTRY\t8\t40\tTRUE\tTRUE\n"
            "MULTI_DEST_INDEX_ENTRY\t9\t41\tTRUE\tTRUE\n"
            "MULTI_DEST_INDEX_ENTRY\t0\t42\tTRUE\tTRUE\n"
            "MULTI_DEST_INDEX_ENTRY\tx\t43\n"
            "MULTI_DEST_INDEX_ENTRY\t2\t5\tTRUE\tTRUE\n");  // a source only: not added
  m_builder->LoadLocalMDDevices();
  CMultiDstRoute& list = m_builder->MDRoute();
  ASSERT_NE(list.FindEntryAtSlot(7), nullptr);
  EXPECT_EQ(list.FindEntryAtSlot(7)->DestinationDevice(), 40);
  EXPECT_EQ(list.Slots().size(), 1u);
  EXPECT_EQ(ReadList(), std::string(kHeader) + "MULTI_DEST_INDEX_ENTRY\t8\t40\tTRUE\tTRUE\n");
}

TEST_F(RouteBuilderListFileTest, OnlyThePanelsOwnSlotsAreSaved) {
  m_builder->AddSystemMDDestination(33, 0, false, true);
  m_builder->AddLocalMDDestination(34, 1);
  ASSERT_TRUE(m_builder->SaveLocalMDDevices());
  EXPECT_EQ(ReadList(), std::string(kHeader) + "MULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n");
  m_builder->RemoveMDEntryAtIndex(1);
  EXPECT_EQ(ReadList(), kHeader);
}

TEST_F(RouteBuilderListFileTest, AMissingFileIsWrittenAndAnUnreadableOneIsKept) {
  m_builder->LoadLocalMDDevices();
  EXPECT_EQ(ReadList(), kHeader);
  std::filesystem::remove(m_builder->MultiDestListPath());
  std::filesystem::create_directories(m_builder->MultiDestListPath() + "/saved");  // cannot be read as a file
  m_builder->AddLocalMDDestination(34, 1);
  m_builder->LoadLocalMDDevices();
  EXPECT_TRUE(std::filesystem::exists(m_builder->MultiDestListPath() + "/saved"));
}

TEST_F(RouteBuilderListFileTest, ADeviceOnlyOncePerPage) {
  m_builder->SetMultiDestLimit(24);
  m_builder->AddLocalMDDestination(34, 14);
  m_builder->AddLocalMDDestination(34, 9);
  EXPECT_EQ(m_builder->MDRoute().FindEntryAtSlot(9), nullptr);
  EXPECT_EQ(Messages(),
            std::vector<std::string>{"You may not program the same device more than once on a single page."});
  m_builder->AddLocalMDDestination(34, 17);
  EXPECT_NE(m_builder->MDRoute().FindEntryAtSlot(17), nullptr);
}

TEST_F(RouteBuilderListFileTest, SelectionCallsThatChangeNothing) {
  m_builder->PostUserMessage("old");
  m_builder->SetSingleXYDestinationID(0, false);
  EXPECT_EQ(m_builder->UserMessageCount(), 0u);
  EXPECT_EQ(m_builder->XYRoute().DestinationDevice(), 0);
  bool status = false;
  m_builder->LoadMDPreviousSource(&status);  // empty list: no query
  m_builder->SetSingleXYDestinationID(kDst, false);
  EXPECT_EQ(m_builder->XYRoute().DestinationDevice(), kDst);
  m_builder->SetSingleXYDestinationID(-1, false);
  EXPECT_EQ(m_builder->XYRoute().DestinationDevice(), 0);
}

TEST_F(RouteBuilderListFileTest, SystemSalvosRunOnTheDistributor) {
  std::string name;
  ASSERT_TRUE(SUCCEEDED(s_localDb->GetSystemSalvoNameByID(1, &name))) << "the demo site's salvo";
  m_builder->AddSystemSalvo(1, 2);
  m_builder->AddSystemSalvo(999, 7);  // unknown: the index stays empty
  m_builder->AddLocalSalvo({7, 0, "LOCAL", false, {}});
  EXPECT_EQ(m_builder->GetSalvoRowCount(), 7);
  EXPECT_EQ(m_builder->GetSalvoByIndex(2)->name, name.substr(0, 8));
  m_builder->SelectSalvoByIndex(3);  // no entry there
  EXPECT_FALSE(m_builder->CanTakeSalvo());
  m_builder->ExecuteSalvo(0);
  EXPECT_TRUE(m_distributor->salvos.empty());
  m_builder->SelectSalvoByIndex(2);
  m_builder->ExecuteSalvo(0);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_FALSE(m_builder->CanTakeSalvo());
  m_distributor->callResult = E_FAIL;
  m_builder->ExecuteSalvo(1);
  EXPECT_EQ(m_builder->GetShortErrorType(), kSalvoCallFailed);
  EXPECT_EQ(m_builder->ShortErrorText(), "UnkError");
}

TEST_F(RouteBuilderListFileTest, LocalSalvosReportEveryFailedStep) {
  const std::string path = (m_folder / "3.svo").string();
  std::ofstream(path) << "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED\n"
                         "FILE_TYPE\tSALVO\nVERSION\t1.0\nTAKE\t33\t1\t5\t1\nTAKE\t34\t1\t5\t1\n";
  m_distributor->answer = [this](const LxDevTakeData2&) {
    return m_distributor->takes.back().destination == 34 ? sLxDstLocked : sLxSuccess;
  };
  m_builder->AddLocalSalvo({3, 0, "REC3", false, {}});
  m_builder->AddLocalSalvo({3, 0, "", false, path});
  m_builder->SelectSalvoByIndex(3);
  m_builder->ExecuteSalvo(0);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  const std::vector<std::string> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_NE(messages[0].find("DST02"), std::string::npos) << messages[0];
  EXPECT_EQ(messages[1], LongText(sLxDstLocked));
  EXPECT_EQ(m_builder->ShortErrorText(), ShortText(sLxPartialSuccess));

  // A recorded salvo that cannot be read is a failure, not a success.
  std::filesystem::remove(path);
  m_builder->SelectSalvoByIndex(3);
  m_builder->ExecuteSalvo(0);
  EXPECT_NE(m_builder->LastStatus(), sLxSuccess);
  EXPECT_NE(m_builder->UserMessageCount(), 0u);
  EXPECT_EQ(m_distributor->takes.size(), 2u);
}

}  // namespace
}  // namespace lx::panel
