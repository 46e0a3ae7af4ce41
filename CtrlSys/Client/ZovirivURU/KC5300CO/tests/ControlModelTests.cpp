// The control model against the demo site's local database object and a scripted router
// control object: selection, presets, level enabling, takes and their status messages,
// lock/protect, previous and free sources.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "LxControlModel.h"
#include "LxSalvoMgr.h"
#include "ModelTestSupport.h"

namespace {

using namespace kc5300::testing;
using Presets = CLxControlModel::LevelPresets;

// Reduces a destination's levels to level and preset device, so one comparison checks both which
// levels exist and what they are preset to. A value of -1 means no preset. Disabled levels appear
// too, since cEnabled is not looked at.
std::map<std::int32_t, std::int32_t> PresetSources(const Presets& levels) {
  std::map<std::int32_t, std::int32_t> sources;
  for (const auto& [level, preset] : levels) sources[level] = preset.lPresetDeviceID;
  return sources;
}

// Gives each test a new model, router and listener, so scripted answers and recorded calls do not
// carry over from one test to the next.
class ControlModel : public ::testing::Test {
 protected:
  void SetUp() override {
    db = DemoLocalDB();
    router = MakeComObject<FakeRouterControl>();
    listener = MakeComObject<RecordingListener>();
    model = MakeComObject<CLxControlModel>();
    // Starting values that single tests override: the take tests set their own take mode, and the
    // XY test changes the model mode to 1.
    model->SetTakeMode(tmLxAutomatic);
    model->SetModelMode(2);
    ASSERT_EQ(model->InitializeControlModel(db.Get(), router.Get(), nullptr, nullptr), S_OK);
    // The listener is added after initialization, so the event lists hold just what the test
    // itself causes.
    ASSERT_EQ(model->AddListener(listener.Get()), S_OK);
  }

  // Source selection with one destination chosen: every level of it preset to `source`.
  void Select(std::int32_t source, std::int32_t destination) {
    // The source goes first, so that the destination finds it when its levels are preset. Clearing
    // the listener afterwards leaves only later events and messages to compare. A failed ASSERT
    // here ends this helper, not the calling test.
    ASSERT_EQ(model->SetSourceDeviceID(source), S_OK);
    ASSERT_EQ(model->SetDestinationDeviceID(destination), S_OK);
    listener->Clear();
  }

  // Expects the call itself to succeed and returns the overall take status, which is a separate
  // result: a take that switches nothing still returns S_OK. Tests in which the call fails use
  // TakeSourceToDestination directly.
  LxStatus Take() {
    LxStatus status = sLxSuccess;
    EXPECT_EQ(model->TakeSourceToDestination(&status), S_OK);
    return status;
  }

  // at() throws for a destination that has no entry, so a wrong selection shows up as a failure
  // and not as an empty level list.
  const Presets& Levels(std::int32_t destination) { return model->Presets().at(destination); }

  ComPtr<CLxLocalDB> db;
  ComPtr<FakeRouterControl> router;
  ComPtr<RecordingListener> listener;
  ComPtr<CLxControlModel> model;
};

TEST_F(ControlModel, SelectionModeAndCategoryIndexes) {
  // A rejected mode must not raise an event, and neither does setting the source index directly;
  // the empty event list below covers both.
  EXPECT_EQ(model->SetDeviceSelectionMode(3), E_FAIL);
  EXPECT_EQ(model->SetSourceCategoryIndex(4), S_OK);
  EXPECT_EQ(listener->events, std::vector<LxControlModelEventEnum>{});

  // In mode 2 the general category index stands for the destination one: 7 is read back from both,
  // while the source index stays at 4.
  ASSERT_EQ(model->SetDeviceSelectionMode(2), S_OK);
  ASSERT_EQ(model->SetCategoryIndex(7), S_OK);
  std::int32_t source = 0, destination = 0, current = 0;
  model->GetSourceCategoryIndex(&source);
  model->GetDestinationCategoryIndex(&destination);
  model->GetCategoryIndex(&current);
  EXPECT_EQ(source, 4);
  EXPECT_EQ(destination, 7);
  EXPECT_EQ(current, 7);
  EXPECT_EQ(listener->events,
            (std::vector<LxControlModelEventEnum>{cmcLxSelectionModeChangedEvent, cmcLxCategoryChangedEvent}));
}

// Adding a listener twice must not deliver an event twice, so the first listener is expected to
// hold exactly one event and one message after the broadcasts.
TEST_F(ControlModel, ListenersAreCalledOnceEachInOrder) {
  auto second = MakeComObject<RecordingListener>();
  model->AddListener(listener.Get());  // already there: no second entry
  model->AddListener(second.Get());
  model->BroadcastEvent(cmcLxMnemonicsChanged);
  model->BroadcastMessage("hello", cmmtLxTallyMsg);
  EXPECT_EQ(listener->events, std::vector<LxControlModelEventEnum>{cmcLxMnemonicsChanged});
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxSuccess, "hello", cmmtLxTallyMsg}}));
  // The second listener heard the first event but not the one sent after its removal, hence a
  // count of 1. Messages are recorded in a list of their own and do not add to it.
  model->RemoveListener(second.Get());
  model->BroadcastEvent(cmcLxDatabaseChanged);
  EXPECT_EQ(second->events.size(), 1u);
}

// In selection mode 2 a new destination replaces the previous one. The chosen source 5 is applied
// to all three levels of the new destination, and each of them starts enabled.
TEST_F(ControlModel, DestinationSelectionKeepsOnlyTheNewDestination) {
  model->SetDeviceSelectionMode(2);
  Select(5, kDst01);
  ASSERT_EQ(model->SetDestinationDeviceID(kDst02), S_OK);
  ASSERT_EQ(model->Presets().size(), 1u);
  EXPECT_EQ(PresetSources(Levels(kDst02)), (std::map<std::int32_t, std::int32_t>{{1, 5}, {2, 5}, {3, 5}}));
  for (const auto& [level, preset] : Levels(kDst02)) EXPECT_TRUE(preset.cEnabled) << level;
}

// The counterpart of the test above: without the change of selection mode a second destination is
// added, and the first keeps its presets.
TEST_F(ControlModel, SourceSelectionCollectsDestinations) {
  Select(5, kDst01);
  ASSERT_EQ(model->SetDestinationDeviceID(kDst02), S_OK);
  EXPECT_EQ(model->Presets().size(), 2u);
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, 5}, {2, 5}, {3, 5}}));
}

// Presets move from destination to destination level by level and are not rebuilt from the
// selected source. The video-only destination can hold only level 1, so level 3, which still had
// source 7 on kDst01, is lost on the way and kDst02 ends with 7, -1, -1.
TEST_F(ControlModel, XYModeCarriesPresetsToTheSameLevelsOfTheNextDestination) {
  model->SetModelMode(1);
  Select(7, kDst01);
  model->ClearDestinationLevels(kDst01, {kAudio1});
  ASSERT_EQ(model->SetDestinationDeviceID(kVideoOnlyDst), S_OK);
  EXPECT_EQ(model->Presets().count(kDst01), 0u);
  EXPECT_EQ(PresetSources(Levels(kVideoOnlyDst)), (std::map<std::int32_t, std::int32_t>{{1, 7}}));
  ASSERT_EQ(model->SetDestinationDeviceID(kDst02), S_OK);
  EXPECT_EQ(PresetSources(Levels(kDst02)), (std::map<std::int32_t, std::int32_t>{{1, 7}, {2, -1}, {3, -1}}));
}

TEST_F(ControlModel, EnablingLevels) {
  ASSERT_EQ(model->EnableDestinationLevels(kDst01, 1, {kAudio1}), S_OK);
  // The 9s are markers that the model must overwrite, so a disabled level has to be reported as 0
  // and cannot simply be left out.
  std::vector<tagENABLEINFO> status{{kVideo, 9}, {kAudio1, 9}, {kAudio2, 9}};
  model->GetLevelEnableStatus(kDst01, &status);
  EXPECT_EQ(std::vector<std::int32_t>({status[0].lEnableStatus, status[1].lEnableStatus, status[2].lEnableStatus}),
            std::vector<std::int32_t>({0, 1, 0}));
  // The array still holds the 1 for kAudio1 from the call before, so this also shows that an
  // unknown destination has its entries reset.
  model->GetLevelEnableStatus(999, &status);  // unknown: nothing enabled
  for (const tagENABLEINFO& s : status) EXPECT_EQ(s.lEnableStatus, 0);
  // The call fails but leaves an entry for the device in the preset table, so code that walks the
  // table must cope with a destination without levels.
  EXPECT_EQ(model->EnableAllLevels(9999, 1), E_FAIL);  // unknown device: stays without levels
  EXPECT_TRUE(model->Presets().at(9999).empty());
}

TEST_F(ControlModel, LevelMapSurvivesANewSourceOnlyWhileLevelsAreDisabled) {
  Select(5, kDst01);
  // The arguments are source device, source level and destination level: kVideo on the destination
  // is now fed from kAudio2 of the source.
  model->MapLevels(5, kAudio2, kVideo);
  // With one level disabled, changing to source 6 keeps the operator's mapping. Once every level
  // is enabled again, source 7 resets kVideo to its own level.
  model->EnableDestinationLevels(kDst01, 0, {kVideo});
  ASSERT_EQ(model->SetSourceDeviceID(6), S_OK);
  EXPECT_EQ(model->LevelMap().at(kVideo).mapped, std::vector<std::int32_t>{kAudio2});
  model->EnableAllLevels(kDst01, 1);
  ASSERT_EQ(model->SetSourceDeviceID(7), S_OK);
  EXPECT_EQ(model->LevelMap().at(kVideo).mapped, std::vector<std::int32_t>{kVideo});  // mapped afresh
}

TEST_F(ControlModel, ClearingTheSourceKeepsDisabledPresetsButNeverTakesThem) {
  Select(5, kDst01);
  model->EnableDestinationLevels(kDst01, 0, {kAudio1});
  // A source of -1 clears the selection. Enabled levels 1 and 3 lose their preset, while disabled
  // level 2 keeps source 5.
  ASSERT_EQ(model->SetSourceDeviceID(-1), S_OK);
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, -1}, {2, 5}, {3, -1}}));
  // The only preset left is on a disabled level, so nothing is sent to the router. The operator
  // gets two messages, the detail text first and the status line after it.
  EXPECT_EQ(Take(), sLxFailed);
  EXPECT_TRUE(router->takes.empty());
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{
                                    {sLxFailed, "No valid takes were sent. \n", cmmtLxTakeFailedMsg},
                                    {sLxFailed, "The switch failed.  Press 'More Info...' button.", cmmtLxStatusMsg}}));
}

TEST_F(ControlModel, PresetsAsTheControlsReadThem) {
  Select(5, kDst01);
  model->MapLevels(5, kAudio2, kAudio1);
  // The caller names the level in each entry and the model fills in the rest. The 42s make it
  // visible that an entry for a level the device lacks is not touched.
  std::vector<tagPRESETINFO3> info{{kAudio1, 0, 0, 0, 0}, {kAudio2, 0, 0, 0, 0}, {99, 42, 42, 42, 42}};
  ASSERT_EQ(model->GetDestinationPresets(kDst01, &info), S_OK);
  EXPECT_EQ(info[0].lPresetDeviceID, 5);
  // The preset level follows the mapping, kAudio2, while the default preset level remains the
  // destination's own, kAudio1.
  EXPECT_EQ(info[0].lPresetLevelID, kAudio2);
  EXPECT_EQ(info[0].lDefaultPresetLevelID, kAudio1);
  EXPECT_EQ(info[1].lPresetLevelID, kAudio2);
  EXPECT_EQ(info[2].lPresetDeviceID, 42);  // not a level of the device: left as given
}

// A deselected level or destination keeps its preset for when it is selected again, but the
// controls must not show what the take will not switch.
TEST_F(ControlModel, PresetsOfDeselectedLevelsAndDestinationsAreNotShown) {
  Select(5, kDst01);
  ASSERT_EQ(model->SetDestinationDeviceID(kDst02), S_OK);
  model->EnableDestinationLevels(kDst01, 0, {kAudio1});
  model->EnableAllLevels(kDst02, 0);
  const auto shown = [&](std::int32_t destination) {
    // Entries start at -1, so a hidden level reads -1 here whether the model writes that value or
    // leaves the entry alone.
    std::vector<tagPRESETINFO3> info{{kVideo, -1, -1, 0, -1}, {kAudio1, -1, -1, 0, -1}, {kAudio2, -1, -1, 0, -1}};
    EXPECT_EQ(model->GetDestinationPresets(destination, &info), S_OK);
    std::vector<std::int32_t> devices;
    for (const tagPRESETINFO3& entry : info) devices.push_back(entry.lPresetDeviceID);
    return devices;
  };
  EXPECT_EQ(shown(kDst01), (std::vector<std::int32_t>{5, -1, 5}));
  EXPECT_EQ(shown(kDst02), (std::vector<std::int32_t>{-1, -1, -1}));
  EXPECT_EQ(Take(), sLxSuccess);
  // kDst02 has no enabled level and causes no router call. The single call for kDst01 carries two
  // takes, VIDEO and AUD2, matching the 5, -1, 5 shown.
  ASSERT_EQ(router->takes.size(), 1u);
  EXPECT_EQ(router->takes[0].takes.size(), 2u) << "the take switches what is shown";
  model->EnableAllLevels(kDst02, 1);
  EXPECT_EQ(shown(kDst02), (std::vector<std::int32_t>{5, 5, 5})) << "selected again, the preset is back";
}

// What the router answers for each take, and what the operator is told.
struct TakeCase {
  const char* name;
  LxTakeMode mode;
  std::vector<LxStatus> answer;  // one per level: VIDEO, AUD1, AUD2
  LxStatus overall;
  std::vector<StatusMessage> messages;
  // The mode expected for the following take. It equals `mode` except after a semi-automatic take
  // that met a level in use, which moves on to automatic.
  LxTakeMode nextTakeMode;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// output instead of the bytes of the struct.
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

class Takes : public ControlModel, public ::testing::WithParamInterface<TakeCase> {};

TEST_P(Takes, ExplainTheirOutcome) {
  const TakeCase& c = GetParam();
  model->SetTakeMode(c.mode);
  Select(5, kDst01);
  router->takeAnswers = {c.answer};
  EXPECT_EQ(Take(), c.overall);
  ASSERT_EQ(router->takes.size(), 1u);
  EXPECT_EQ(router->takes[0].user, model->UserID());
  EXPECT_EQ(router->takes[0].destination, kDst01);
  ASSERT_EQ(router->takes[0].takes.size(), 3u);
  // A semi-automatic take goes to the router as manual, so that the router refuses levels in use
  // and the operator can decide. The other modes are sent unchanged.
  EXPECT_EQ(router->takes[0].takes[0].eTakeMode, c.mode == tmLxSemiautomatic ? tmLxManual : c.mode);
  EXPECT_EQ(listener->messages, c.messages);
  // One take event is expected per operation whatever the outcome, so listeners must read the
  // result from the messages.
  EXPECT_EQ(listener->events, std::vector<LxControlModelEventEnum>{cmcLxTakeEvent});
  EXPECT_EQ(model->EffectiveTakeMode(), c.nextTakeMode);
}

const char* const kFailed = "The switch failed.  Press 'More Info...' button.";
const char* const kSome = "Some levels did not switch.  Press 'More Info...' button.";

// The overall status depends on how many levels switched: all gives success, with sLxTLSuccess
// counted as switched, some gives partial success, and none gives sLxFailed. Failure lines are
// joined into one detail message that precedes the status line, and an in-use line names the
// destination or the source depending on which is busy. Refusals other than in-use carry
// sLxPartialSuccess in the detail message even when nothing switched, as in NothingSwitches.
INSTANTIATE_TEST_SUITE_P(
    ControlModel, Takes,
    ::testing::Values(
        TakeCase{"AllSwitch", tmLxAutomatic, {sLxSuccess, sLxTLSuccess, sLxSuccess}, sLxSuccess,
                 {{sLxSuccess, "", cmmtLxStatusMsg}}, tmLxAutomatic},
        TakeCase{"InUseAutomatic", tmLxAutomatic, {sLxDestinationInUse, sLxSuccess, sLxSuccess}, sLxPartialSuccess,
                 {{sLxDestinationInUse, "The VIDEO level on DST01 is in use.\n", cmmtLxTakeFailedMsg},
                  {sLxPartialSuccess, kSome, cmmtLxStatusMsg}},
                 tmLxAutomatic},
        TakeCase{"InUseSemiAutomaticAsksForASecondTake", tmLxSemiautomatic,
                 {sLxDestinationInUse, sLxSuccess, sLxSuccess}, sLxDestinationInUse,
                 {{sLxDestinationInUse, "The VIDEO level on DST01 is in use.\n", cmmtLxTakeFailedMsg},
                  {sLxDestinationInUse,
                   "Control level(s) in use. Press take again to switch anyway.  Press 'More Info...' button.",
                   cmmtLxStatusMsg}},
                 tmLxAutomatic},
        TakeCase{"SourceInUse", tmLxAutomatic, {sLxSuccess, sLxSourceInUse, sLxSuccess}, sLxPartialSuccess,
                 {{sLxSourceInUse, "The AUD1 level on SRC05 is in use.\n", cmmtLxTakeFailedMsg},
                  {sLxPartialSuccess, kSome, cmmtLxStatusMsg}},
                 tmLxAutomatic},
        TakeCase{"LockedDestinationLevel", tmLxManual, {sLxSuccess, sLxDstLocked, sLxSuccess}, sLxPartialSuccess,
                 {{sLxPartialSuccess, "Destination Locked AUD1 Level.\n", cmmtLxTakeFailedMsg},
                  {sLxPartialSuccess, kSome, cmmtLxStatusMsg}},
                 tmLxManual},
        TakeCase{"NothingSwitches", tmLxAutomatic, {sLxRouterOffline, sLxRouterOffline, sLxNoTielineAvailable},
                 sLxFailed,
                 {{sLxPartialSuccess, "Router Offline\nRouter Offline\nNo Tieline Available\n", cmmtLxTakeFailedMsg},
                  {sLxFailed, kFailed, cmmtLxStatusMsg}},
                 tmLxAutomatic}),
    [](const auto& info) { return info.param.name; });

// A destination in use among several: a clean take of a later destination must not hide it, so
// the operator is asked to take again and that take goes out as automatic for every destination.
TEST_F(ControlModel, SemiAutomaticRetrySwitchesEveryDestinationAnyway) {
  model->SetTakeMode(tmLxSemiautomatic);
  Select(5, kDst01);
  ASSERT_EQ(model->SetDestinationDeviceID(kDst02), S_OK);
  ASSERT_EQ(model->SetDestinationDeviceID(kVideoOnlyDst), S_OK);
  listener->Clear();
  // One list per router call, in the order the destinations are taken, with one status per level;
  // the video-only destination therefore gets a single status.
  router->takeAnswers = {{sLxDestinationInUse, sLxSuccess, sLxSuccess}, {sLxSuccess, sLxSuccess, sLxSuccess}, {sLxSuccess}};
  EXPECT_EQ(Take(), sLxDestinationInUse);
  EXPECT_EQ(listener->messages.back(),
            (StatusMessage{sLxDestinationInUse,
                           "Control level(s) in use. Press take again to switch anyway.  Press 'More Info...' button.",
                           cmmtLxStatusMsg}));
  EXPECT_EQ(model->EffectiveTakeMode(), tmLxAutomatic);
  listener->Clear();
  EXPECT_EQ(Take(), sLxSuccess);
  // Three calls from the first take and three from the retry; the loop looks at the retry, indexes
  // 3 to 5.
  ASSERT_EQ(router->takes.size(), 6u);
  for (std::size_t i = 3; i < 6; ++i) {
    for (const LxDevTakeData2& take : router->takes[i].takes) EXPECT_EQ(take.eTakeMode, tmLxAutomatic) << i;
  }
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxSuccess, "", cmmtLxStatusMsg}}));
  // Automatic lasts for the one retry. The next take is manual again, the first step of a new
  // semi-automatic round.
  EXPECT_EQ(model->EffectiveTakeMode(), tmLxManual);
}

TEST_F(ControlModel, TakeFlagsGoIntoEveryRoutedTake) {
  struct Case {
    bool srcIsMaster, broadcast, chop;
    std::int8_t mcRouterFlag;
  };
  // The source-as-master flag wins over broadcast: both together give 1, broadcast alone gives 2
  // and neither gives 0. Chop travels in its own field and does not affect this.
  const Case cases[] = {{false, false, false, 0}, {false, true, false, 2}, {true, false, true, 1}, {true, true, false, 1}};
  Select(5, kDst01);
  for (const Case& c : cases) {
    // SetTakeFlags toggles, so each case needs a new model; on a shared one the flags of earlier
    // cases would be flipped back. The router is shared, which is why the latest call is read with
    // back().
    auto flags = MakeComObject<CLxControlModel>();
    flags->InitializeControlModel(db.Get(), router.Get(), nullptr, nullptr);
    flags->SetSourceDeviceID(5);
    flags->SetDestinationDeviceID(kDst01);
    if (c.srcIsMaster) flags->SetTakeFlags(0);
    if (c.broadcast) flags->SetTakeFlags(1);
    if (c.chop) flags->SetTakeFlags(2);
    LxStatus status = sLxFailed;
    flags->TakeSourceToDestination(&status);
    const LxTakeFlags& sent = router->takes.back().takes.at(0).oTakeFlags;
    EXPECT_EQ(sent.cMCRouterFlag, c.mcRouterFlag) << c.srcIsMaster << c.broadcast;
    EXPECT_EQ(sent.cChop, c.chop ? 1 : 0);
  }
  model->SetTakeFlags(0);
  model->SetTakeFlags(0);  // toggled back
  Take();
  EXPECT_EQ(router->takes.back().takes.at(0).oTakeFlags.cMCRouterFlag, 0);
}

TEST_F(ControlModel, AFreeSourcePresetIsTakenAndItsFailureReported) {
  Select(5, kDst01);
  model->EnableDestinationLevels(kDst01, 0, {kVideo, kAudio2});
  ASSERT_EQ(model->LoadFreeSources(), S_OK);
  // Only the enabled level, kAudio1, receives its free source; the two disabled levels keep source
  // 5.
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, 5}, {2, kBlack}, {3, 5}}));
  model->ClearDestinationLevels(kDst01, {kAudio1});
  model->MapLevels(0, kAudio1, kAudio1);  // a preset of 0: the level's free source
  router->takeAnswers = {{sLxDstLocked}};
  EXPECT_EQ(Take(), sLxFailed);
  ASSERT_EQ(router->takes.size(), 1u);
  ASSERT_EQ(router->takes[0].takes.size(), 1u);
  const LxDevTakeData2& sent = router->takes[0].takes[0];
  // A preset of 0 is sent with source device 0 and mode tmLxFreeSrc, in place of the model's
  // automatic mode.
  EXPECT_EQ(std::vector<std::int32_t>({sent.lDstVLID, sent.lSrcDevID, sent.lSrcVLID, sent.eTakeMode}),
            std::vector<std::int32_t>({kAudio1, 0, kAudio1, tmLxFreeSrc}));
  // One level was sent and it was locked, so the overall status is sLxFailed and not partial
  // success, although the detail message carries sLxPartialSuccess.
  EXPECT_EQ(listener->messages,
            (std::vector<StatusMessage>{{sLxPartialSuccess, "Destination Locked AUD1 Level.\n", cmmtLxTakeFailedMsg},
                                        {sLxFailed, kFailed, cmmtLxStatusMsg}}));
}

TEST_F(ControlModel, TwoDestinationsWithPresetsOnTheSecondOnly) {
  Select(5, kDst01);
  model->SetDestinationDeviceID(kDst02);
  // A destination without presets is skipped: it causes no router call and must not turn the
  // result of the other one into a failure or a partial success.
  model->ClearAllDestinationLevels(kDst01);
  listener->Clear();
  EXPECT_EQ(Take(), sLxSuccess);
  ASSERT_EQ(router->takes.size(), 1u);
  EXPECT_EQ(router->takes[0].destination, kDst02);
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxSuccess, "", cmmtLxStatusMsg}}));
}

TEST_F(ControlModel, ATakeTheControllerNeverAnsweredFailsEveryLevel) {
  Select(5, kDst01);
  // Here the call to the router fails as a whole, so there are no statuses per level. The model
  // returns the error code unchanged and counts each of the three levels as failed, which gives
  // three "Failed" lines.
  router->takeResult = RPC_S_SERVER_UNAVAILABLE;
  LxStatus status = sLxSuccess;
  EXPECT_EQ(model->TakeSourceToDestination(&status), RPC_S_SERVER_UNAVAILABLE);
  EXPECT_EQ(status, sLxFailed);
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxFailed, "Failed\nFailed\nFailed\n", cmmtLxTakeFailedMsg},
                                                            {sLxFailed, kFailed, cmmtLxStatusMsg}}));
}

TEST_F(ControlModel, ClearInUseLevelsDropsTheirPresetsAndMapping) {
  Select(5, kDst01);
  // The take has to come first, because ClearInUseLevels works from the in-use statuses it brought
  // back.
  router->takeAnswers = {{sLxSuccess, sLxDestinationInUse, sLxSuccess}};
  Take();
  listener->Clear();
  ASSERT_EQ(model->ClearInUseLevels(), S_OK);
  // Only level 2, refused as in use, loses its preset and its mapping; levels 1 and 3 keep source
  // 5. The empty status text is sent so that the controls get a new status line.
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, 5}, {2, -1}, {3, 5}}));
  EXPECT_EQ(model->LevelMap().count(kAudio1), 0u);
  EXPECT_EQ(listener->messages, (std::vector<StatusMessage>{{sLxFailed, "", cmmtLxStatusMsg}}));
}

TEST_F(ControlModel, LockProtectReportsTheFirstFailedItemOnly) {
  // Statuses match the requests by position, so the failure belongs to the second item, and the
  // message takes the level and device names from there.
  router->lprAnswer = {sLxSuccess, sLxFeatureNotConfigured};
  const std::vector<LxLPRSetData> lprs{{5, kVideo, lprLxLock, ddLxSource}, {5, kAudio1, lprLxLock, ddLxSource}};
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  ASSERT_EQ(model->SetLockProtect(lprs, &statuses, &overall), S_OK);
  EXPECT_EQ(statuses, (std::vector<LxStatus>{sLxSuccess, sLxFeatureNotConfigured}));
  EXPECT_EQ(listener->messages,
            (std::vector<StatusMessage>{{sLxFeatureNotConfigured,
                                         "Error locking AUD1 on SRC05. Feature not configured. ", cmmtLxStatusMsg}}));
  listener->Clear();
  router->lprOverall = sLxPartialSuccess;  // failed as a whole: the caller reports it
  model->SetLockProtect(lprs, &statuses, &overall);
  EXPECT_TRUE(listener->messages.empty());
}

TEST_F(ControlModel, PreviousSourcesOfEnabledLevelsBecomePresets) {
  Select(5, kDst01);
  model->EnableDestinationLevels(kDst01, 0, {kAudio2});
  // Answers match the requested levels by position, each with source device, source level and
  // status. Level 1 gets source 9, and its slave status counts as usable and sets cMCSlave. Level
  // 2 gets source 10 from kAudio2, so the mapping changes too. Level 3 was asked for but is
  // disabled, so 11 is ignored and 5 stays.
  router->previousAnswer = {{9, kVideo, sLxMCPortSlavePointToPoint}, {10, kAudio2, sLxSuccess}, {11, kAudio2, sLxSuccess}};
  router->previousOverall = sLxPartialSuccess;
  ASSERT_EQ(model->LoadPreviousSources(), S_OK);
  EXPECT_EQ(router->previousRequests.at(0).size(), 3u);
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, 9}, {2, 10}, {3, 5}}));
  EXPECT_TRUE(Levels(kDst01).at(kVideo).cMCSlave);
  EXPECT_EQ(model->LevelMap().at(kAudio1).mapped, std::vector<std::int32_t>{kAudio2});
  EXPECT_EQ(listener->events, std::vector<LxControlModelEventEnum>{cmcLxDevicePresetChangedEvent});

  // An offline answer must not overwrite a preset: levels 1 and 2 keep 9 and 10, and level 3 is
  // still disabled.
  router->previousAnswer = {{12, kVideo, sLxRouterOffline}, {12, kAudio1, sLxRouterOffline}, {12, kAudio2, sLxSuccess}};
  model->LoadPreviousSources();
  EXPECT_EQ(PresetSources(Levels(kDst01)), (std::map<std::int32_t, std::int32_t>{{1, 9}, {2, 10}, {3, 5}}));
}

// The preset mapper's tables belong to the process: a second model that goes does not take them
// from the first (a video-only destination is preset from a source of another level set only
// through them).
TEST_F(ControlModel, AnotherModelsDestructionLeavesTheSharedMappingTables) {
  {
    auto other = MakeComObject<CLxControlModel>();
    other->InitializeControlModel(db.Get(), router.Get(), nullptr, nullptr);
  }
  // This selection must come after the inner block, when the other model has released its
  // references.
  Select(5, kVideoOnlyDst);
  EXPECT_EQ(PresetSources(Levels(kVideoOnlyDst)), (std::map<std::int32_t, std::int32_t>{{1, 5}}));
}

// While the operator records a salvo, what the model sends is written, failed or not.
TEST_F(ControlModel, HandsItsTakesAndLocksToTheSalvoRecorder) {
  // The process id in the folder name keeps test processes that run at the same time from sharing
  // one Salvo.tmp.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kc5300-model-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto recorder = MakeComObject<CLxSalvoMgr>();
  // The recorder appends the file name to this path as it stands, so the trailing slash is
  // required.
  recorder->SetLocalSalvoPath(dir.string() + "/");
  ASSERT_EQ(recorder->SetRecordStatus(rstRecording), S_OK);
  model->SetSalvoManager(recorder.Get());
  Select(5, kVideoOnlyDst);
  router->takeAnswers = {{sLxRouterOffline}};
  model->SetTakeFlags(1);
  Take();
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  model->SetLockProtect({{kVideoOnlyDst, kVideo, lprLxProtect, ddLxDestination}}, &statuses, &overall);
  // Recording is stopped before the file is read, since lines still in the output stream's buffer
  // could be missing from it. The file is opened in binary mode so that CR LF can be checked on
  // every platform.
  recorder->SetRecordStatus(rstRecordingStopped);
  std::ifstream in(recorder->TemporaryFilePath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Flag 1 set above appears as BCAST_MASTER. The take reads as destination 61, source 5 and level
  // 1 on both sides, and it is present although the router answered offline.
  EXPECT_NE(text.str().find("\r\nTAKE\t61\t1\t5\t1\tBCAST_MASTER\r\nDEST_LPR\t61\t1\tPROTECT\r\n"), std::string::npos)
      << text.str();
  std::filesystem::remove_all(dir);
}

TEST_F(ControlModel, WithoutARouterControlObjectEveryTakeFails) {
  std::vector<std::string> warnings;
  auto lonely = MakeComObject<CLxControlModel>();
  // The presenter is set before initialization because the missing router is reported during that
  // call, which still returns S_OK.
  lonely->SetWarningPresenter([&](const std::string& caption, const std::string& text) {
    warnings.push_back(caption + ": " + text);
  });
  ASSERT_EQ(lonely->InitializeControlModel(db.Get(), nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(warnings, std::vector<std::string>{"Control Model Error: Cannot establish connection with Router Control"});
  lonely->SetSourceDeviceID(5);
  lonely->SetDestinationDeviceID(kDst01);
  LxStatus status = sLxSuccess;
  // The take returns E_POINTER, and the status, preset to success here, must be overwritten with
  // sLxFailed so that a caller reading only the status sees the failure.
  EXPECT_EQ(lonely->TakeSourceToDestination(&status), E_POINTER);
  EXPECT_EQ(status, sLxFailed);
}

}  // namespace
