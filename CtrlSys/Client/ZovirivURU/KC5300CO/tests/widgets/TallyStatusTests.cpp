// The tally status control against the control model on the demo site, with scripted routers
// and a notification source that the test drives: what the three columns show and explain, how
// notifications and takes change them, and what its buttons and level presses ask of the model.
#include <gtest/gtest.h>

#include <QTest>

#include "TallyStatus.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

// The arguments put the destination first, while the record has the source first. The lock state
// is left as released, with user 0.
LxDevNotifyData Crosspoint(std::int32_t destination, std::int32_t level, std::int32_t source, std::int32_t sourceLevel,
                           LxStatus status = sLxSuccess) {
  return {{destination, dncLxXPT}, source, sourceLevel, destination, level, {lprLxRelease, 0}, status};
}

// A lock on a destination involves no source, so both source fields are -1.
LxDevNotifyData DestinationLock(std::int32_t destination, std::int32_t level, LxLockProtRel state, std::int32_t user) {
  return {{destination, dncLxDstLPR}, -1, -1, destination, level, {state, user}, sLxSuccess};
}

// The text ends in a newline so that a test can append lines of its own. RELEASE_MODE FORCE makes
// the lock button release with lprLxForceRel.
const std::string kAllButtons =
    "BUTTON_ACCESS_ENTRY SRC_LOCK\nBUTTON_ACCESS_ENTRY SRC_PROTECT\nBUTTON_ACCESS_ENTRY DST_LOCK\n"
    "BUTTON_ACCESS_ENTRY DST_PROTECT\nBUTTON_ACCESS_ENTRY PRESET_RELEASE\nBUTTON_ACCESS_ENTRY HOLD\n"
    "BUTTON_ACCESS_ENTRY SAVE_PRESETS\nBUTTON_ACCESS_ENTRY CLEAR_PRESETS\nBUTTON_ACCESS_ENTRY LEVEL_MAP\n"
    "RELEASE_MODE FORCE\n";

// DST01 routed from SRC07 (VIDEO, and its AUD2 onto AUD1) and offline on AUD2, with SRC05 preset.
struct TallyFixture : ModelFixture {
  ComPtr<FakeNotifySource> source = MakeComObject<FakeNotifySource>();
  ComPtr<RecordingListener> listener = MakeComObject<RecordingListener>();
  // Declared last and so destroyed first, while the fixture still holds the model, the database
  // and the notification source.
  CTallyStatus tally;

  explicit TallyFixture(const std::string& config = kAllButtons) {
    // Scripted before the control gets its model, because the first display is built from these
    // answers.
    router->crosspoints[{kDst01, kVideo}] = {7, kVideo, sLxSuccess};
    router->crosspoints[{kDst01, kAudio1}] = {7, kAudio2, sLxSuccess};
    router->crosspoints[{kDst01, kAudio2}] = {9, kAudio2, sLxRouterOffline};
    model->AddListener(listener.Get());
    model->SetSourceDeviceID(5);
    model->SetDestinationDeviceID(kDst01);
    tally.show();
    EXPECT_EQ(tally.SetNotifySource(source.Get()), S_OK);
    EXPECT_EQ(tally.SetControlModel(model.Get()), S_OK);
    EXPECT_EQ(tally.SetLocalDB(db.Get()), S_OK);
    EXPECT_FALSE(tally.IsCreated());
    EXPECT_EQ(tally.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
    // Drops the selections made above, so that a test sees only what follows the set-up.
    model->calls.clear();
  }
  std::string LastMessage(LxControlModelMsgType type) const {
    for (auto m = listener->messages.rbegin(); m != listener->messages.rend(); ++m) {
      if (m->type == type) return m->text;
    }
    return "<none>";
  }
  void Click(CTallyStatus::Command id) { QTest::mouseClick(tally.CommandButton(id), Qt::LeftButton); }
  void PressLevel(int row) { QTest::mouseClick(tally.LevelsPanel().RealButton(row), Qt::LeftButton); }
  // The model fills in the status of the levels listed, which is why their ids are set beforehand;
  // a status of 0 counts as not enabled.
  std::vector<std::int32_t> EnabledLevels() {
    std::vector<tagENABLEINFO> info{{kVideo, 0}, {kAudio1, 0}, {kAudio2, 0}};
    model->GetLevelEnableStatus(kDst01, &info);
    std::vector<std::int32_t> enabled;
    for (const tagENABLEINFO& e : info) {
      if (e.lEnableStatus) enabled.push_back(e.lLevelID);
    }
    return enabled;
  }
};

TEST(TallyStatus, ShowsTheDestinationsLevelsWithTheirPresetsAndSources) {
  TallyFixture f;
  ASSERT_TRUE(f.tally.IsCreated());
  EXPECT_EQ(f.tally.DestinationTitle(), "Destination: DST01");
  EXPECT_EQ(f.tally.GetDisplaySize(), QSize(280, 481));
  EXPECT_EQ(Labels(f.tally.PresetPanel(), 3), (std::vector<std::string>{"SRC05", "SRC05", "SRC05"}));
  // AUD1 is fed from AUD2 of SRC07, so the source level is named under the source; VIDEO comes
  // from VIDEO and needs no second line. The offline level shows no source, though the router
  // answered 9.
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 3), (std::vector<std::string>{"SRC07", "SRC07\nAUD2\n+", "Offline\n+"}));
  EXPECT_EQ(Labels(f.tally.LevelsPanel(), 3), (std::vector<std::string>{"VIDEO", "AUD1", "AUD2"}));
  EXPECT_TRUE(f.tally.LevelsPanel().RealButton(0)->IsSelected()) << "every level takes part";
  const std::string tallyText = f.LastMessage(cmmtLxTallyMsg);
  EXPECT_NE(tallyText.find("AUD2 on SRC07 is switched to AUD1 on DST01."), std::string::npos) << tallyText;
  // Watched are the preset source 5, the sources 7 and 9 from the router's answers, and the
  // destination for both locks and crosspoints. Source 9 is included even though its level reads
  // Offline.
  EXPECT_EQ(f.source->registered, (std::set<std::pair<std::int32_t, LxDevNotifyCriteria>>{
                                      {5, dncLxSrcLPR}, {7, dncLxSrcLPR}, {9, dncLxSrcLPR},
                                      {kDst01, dncLxDstLPR}, {kDst01, dncLxXPT}}));
  EXPECT_TRUE(f.tally.CommandButton(CTallyStatus::kLevelMap)->isEnabled());
  SaveScreenshot(f.tally, "tally-status");

  f.model->SetDestinationDeviceID(kVideoOnlyDst);
  EXPECT_EQ(f.tally.DestinationTitle(), "Destination: DST29");
  EXPECT_EQ(f.tally.LevelsPanel().NumberOfVirtualButtons(), 1);
  EXPECT_EQ(Labels(f.tally.PresetPanel(), 2), (std::vector<std::string>{"SRC05", ""}));
  // The router script has no entry for this destination, so the answer is source -1.
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 1), std::vector<std::string>{"********"}) << "unrouted";
  EXPECT_FALSE(f.source->registered.contains({9, dncLxSrcLPR})) << "no longer shown";
  SaveScreenshot(f.tally, "tally-status-video-only");
}

// With every command button shown, no button text is cut at the platform font; nor on the
// multi-destination tally, which carries the same buttons.
TEST(TallyStatus, EveryButtonTextFits) {
  TallyFixture f;
  ASSERT_TRUE(f.tally.IsCreated());
  EXPECT_EQ(CutButtonTexts(f.tally), std::vector<std::string>{});
  SaveScreenshot(f.tally, "tally-status-every-button");
}

TEST(TallyStatus, ANotificationChangesTheDisplay) {
  TallyFixture f;
  // A user other than the model's own, so that the lock is somebody else's.
  const std::int32_t other = f.model->UserID() == 2 ? 1 : 2;
  f.source->Notify({Crosspoint(kDst01, kVideo, 12, kVideo), DestinationLock(kDst01, kAudio1, lprLxLock, other),
                    Crosspoint(kDst02, kAudio2, 3, kAudio2)});
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 3)[0], "SRC12");
  EXPECT_EQ(Labels(f.tally.LevelsPanel(), 3)[1], "AUD1\nL  +");
  const std::string levelText = f.LastMessage(cmmtLxLevelMsg);
  EXPECT_NE(levelText.find("AUD1 on DST01 is locked by"), std::string::npos) << levelText;
  // One locked level of the three is enough to put the button down.
  EXPECT_TRUE(f.tally.CommandButton(CTallyStatus::kDstLock)->isChecked());
  // The source that has just appeared must be watched as well, or a later lock on it would not be
  // notified.
  EXPECT_TRUE(f.source->registered.contains({12, dncLxSrcLPR}));
  SaveScreenshot(f.tally, "tally-status-notified");
}

TEST(TallyStatus, ASourceTheWorkstationHidesStaysHiddenInTheExplanation) {
  TallyFixture f(kAllButtons + "FILTER_SOURCES TRUE\nCATEGORY_INDEX_ENTRY 1 SRC 2\n");  // VTR only: SRC09 to SRC16
  const std::int32_t other = f.model->UserID() == 2 ? 1 : 2;
  // A lock on SRC07 itself, so the destination fields are -1. SRC07 lies outside the visible
  // range, yet its lock is still shown and explained, with the name masked.
  f.source->Notify({{{7, dncLxSrcLPR}, 7, kVideo, -1, -1, {lprLxLock, other}, sLxSuccess}});
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 1)[0], "********\nL  +");
  const std::string tallyText = f.LastMessage(cmmtLxTallyMsg);
  EXPECT_NE(tallyText.find("VIDEO on ******** is locked by"), std::string::npos) << tallyText;
  EXPECT_EQ(tallyText.find("SRC07"), std::string::npos) << tallyText;
}

TEST(TallyStatus, ACompletedTakeClearsThePresetsAndTheNextPressStartsANewSelection) {
  TallyFixture f;
  LxStatus status = sLxFailed;
  ASSERT_EQ(f.model->TakeSourceToDestination(&status), S_OK);
  ASSERT_EQ(f.router->takes.size(), 1u);
  f.model->calls.clear();
  // The records bring the preset SRC05 to all three levels of destination 33. The control then
  // clears each level with a call of its own and drops the selected source last.
  f.source->Notify({Crosspoint(kDst01, kVideo, 5, kVideo), Crosspoint(kDst01, kAudio1, 5, kAudio1),
                    Crosspoint(kDst01, kAudio2, 5, kAudio2)});
  EXPECT_EQ(f.model->calls,
            (std::vector<std::string>{"ClearDestinationLevels 33 1", "ClearDestinationLevels 33 2",
                                      "ClearDestinationLevels 33 3", "SetSourceDeviceID -1"}));
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 3), (std::vector<std::string>{"SRC05", "SRC05", "SRC05"}));
  EXPECT_EQ(Labels(f.tally.PresetPanel(), 3), (std::vector<std::string>{"", "", ""}));
  EXPECT_EQ(f.EnabledLevels(), (std::vector<std::int32_t>{kVideo, kAudio1, kAudio2}));

  // All three levels are enabled here, so a plain toggle would leave 1 and 3. Instead the first
  // press after the take replaces the selection with 2 alone; the next adds 3, and a second press
  // on 2 leaves 3.
  f.PressLevel(1);
  EXPECT_EQ(f.EnabledLevels(), std::vector<std::int32_t>{kAudio1}) << "a fresh selection";
  f.PressLevel(2);
  EXPECT_EQ(f.EnabledLevels(), (std::vector<std::int32_t>{kAudio1, kAudio2}));
  f.PressLevel(1);
  EXPECT_EQ(f.EnabledLevels(), std::vector<std::int32_t>{kAudio2});
}

TEST(TallyStatus, LockButtonsAskOnlyForWhatChanges) {
  TallyFixture f;
  f.Click(CTallyStatus::kDstLock);
  ASSERT_EQ(f.router->lockProtects.size(), 1u);
  ASSERT_EQ(f.router->lockProtects[0].size(), 3u);
  EXPECT_EQ(f.router->lockProtects[0][0].eOperation, lprLxLock);
  EXPECT_EQ(f.router->lockProtects[0][0].eDirection, ddLxDestination);
  EXPECT_FALSE(f.tally.CommandButton(CTallyStatus::kDstLock)->isChecked()) << "locked only once the routers say so";

  f.source->Notify({DestinationLock(kDst01, kVideo, lprLxLock, f.model->UserID())});
  EXPECT_TRUE(f.tally.CommandButton(CTallyStatus::kDstLock)->isChecked());
  f.Click(CTallyStatus::kDstLock);  // up: release what is locked, with the configured release mode
  ASSERT_EQ(f.router->lockProtects.size(), 2u);
  // Only VIDEO was reported locked, so only VIDEO is released, although the first click asked for
  // all three levels.
  ASSERT_EQ(f.router->lockProtects[1].size(), 1u);
  EXPECT_EQ(f.router->lockProtects[1][0].lVLID, kVideo);
  EXPECT_EQ(f.router->lockProtects[1][0].eOperation, lprLxForceRel);

  f.Click(CTallyStatus::kPresetRelease);
  ASSERT_EQ(f.router->lockProtects.size(), 3u);
  EXPECT_EQ(f.router->lockProtects[2].size(), 3u) << "every preset source, locked or not";
  EXPECT_EQ(f.router->lockProtects[2][0].lDevID, 5);
  EXPECT_FALSE(f.tally.CommandButton(CTallyStatus::kPresetRelease)->isChecked());
}

TEST(TallyStatus, AButtonTheWorkstationMayNotUseNeverActs) {
  TallyFixture f("BUTTON_ACCESS_ENTRY DST_LOCK\n");
  QPushButton* lock = f.tally.CommandButton(CTallyStatus::kSrcLock);
  EXPECT_FALSE(lock->isVisible());
  // click() does nothing on a disabled button, so without this the press would never reach the
  // control.
  lock->setEnabled(true);  // as a host that shows it anyway
  lock->click();
  EXPECT_TRUE(f.router->lockProtects.empty());
  EXPECT_FALSE(lock->isChecked());
  f.tally.CommandButton(CTallyStatus::kClearPresets)->setEnabled(true);
  f.tally.CommandButton(CTallyStatus::kClearPresets)->click();
  EXPECT_TRUE(f.model->calls.empty());
}

TEST(TallyStatus, LevelMappingTakesTwoPresses) {
  TallyFixture f;
  f.Click(CTallyStatus::kLevelMap);
  EXPECT_EQ(f.LastMessage(cmmtLxStatusMsg), "Select source level for Mapping");
  EXPECT_FALSE(f.tally.LevelsPanel().RealButton(0)->IsSelected()) << "no selected levels while mapping";
  f.PressLevel(1);
  EXPECT_EQ(f.LastMessage(cmmtLxStatusMsg), "Select destination level for Mapping");
  f.PressLevel(2);
  EXPECT_EQ(f.LastMessage(cmmtLxStatusMsg), "");
  EXPECT_FALSE(f.tally.CommandButton(CTallyStatus::kLevelMap)->isChecked());
  // 5 is the preset source, 2 is AUD1 (row 1) and 3 is AUD2 (row 2). A single call also shows that
  // the two presses did not switch levels on or off.
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"MapLevels 5 2 3"});
  ASSERT_TRUE(f.model->LevelMap().contains(kAudio2));
  // The map is keyed by the destination level and lists the source levels mapped to it.
  EXPECT_EQ(f.model->LevelMap().at(kAudio2).mapped, std::vector<std::int32_t>{kAudio1});

  f.model->calls.clear();
  f.Click(CTallyStatus::kLevelMap);
  f.PressLevel(0);
  f.Click(CTallyStatus::kLevelMap);  // a second click ends the mapping without mapping
  // If the half-finished mapping were still open, this press would map VIDEO onto AUD1; instead it
  // takes AUD1 out of the selection.
  f.PressLevel(1);
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"ClearDestinationLevels 33 2"}) << "an ordinary press again";
}

}  // namespace
