// The multi-destination tally against the control model on the demo site's multi-destination
// page, with scripted routers and a notification source that the test drives: its slots, the
// destinations chosen for a take and the slots assigned in destination selection, what a reached
// preset leaves behind, and what its lock buttons ask.
#include <gtest/gtest.h>

#include <QTest>

#include "MultiDestTally.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

constexpr std::int32_t kDst03 = kDst01 + 2;

// The local configuration file that the configuration object writes now.
std::string LocalFileOf(CLxAppConfigInfo& config) {
  // The process ID in the name keeps test processes that run at the same time from sharing the
  // file.
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / ("kc5300-multidest-" + std::to_string(::getpid()) + ".cfg");
  std::int32_t status = -1;
  // This changes the configuration object itself: it keeps this path after the file is removed,
  // and a further call sets the path and writes the file anew.
  config.SetLocalConfigFilePath(file.string(), &status);
  config.ExhaleConfiguration(&status);
  std::ifstream in(file, std::ios::binary);
  // The extra parentheses around the first iterator are needed; without them the line would
  // declare a function instead of reading the file.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove(file);
  return text;
}

LxDevNotifyData Crosspoint(std::int32_t destination, std::int32_t level, std::int32_t source) {
  // The leading pair is the device and the criterion a sink registers for; the source and the
  // destination follow, each with its level. The same level is used for both, and the lock part
  // says released.
  return {{destination, dncLxXPT}, source, level, destination, level, {lprLxRelease, 0}, sLxSuccess};
}

// Ten slots: DST01 and DST02 in the first two; DST01 again in the third (the same page, so that
// slot stays empty) and in the tenth (the next page); the tenth may not be changed.
const std::string kSlots =
    "MULTI_DEST_LIMIT 10\nMULTI_DEST_INDEX_ENTRY 1 33 X TRUE\nMULTI_DEST_INDEX_ENTRY 2 34 X TRUE\n"
    "MULTI_DEST_INDEX_ENTRY 3 33 X TRUE\nMULTI_DEST_INDEX_ENTRY 10 33 X FALSE\n"
    "BUTTON_ACCESS_ENTRY DST_LOCK\nBUTTON_ACCESS_ENTRY HOLD\nBUTTON_ACCESS_ENTRY CLEAR_PRESETS\n"
    "RELEASE_MODE FORCE\n";

// Scripts the routers before the tally is connected, so that its first status already has
// something to show, and sets the configuration last, which creates the tally. The configuration
// stays a member because a test writes it out again after changing a slot.
struct MultiFixture : ModelFixture {
  ComPtr<FakeNotifySource> source = MakeComObject<FakeNotifySource>();
  ComPtr<RecordingListener> listener = MakeComObject<RecordingListener>();
  CMultiDestTally tally;

  explicit MultiFixture(const std::string& extra = "") : ModelFixture(2) {
    router->crosspoints[{kDst01, kVideo}] = {7, kVideo, sLxSuccess};
    // The source is known but its router is offline, so the status of DST02 reads "Offline"
    // instead of SRC09.
    router->crosspoints[{kDst02, kVideo}] = {9, kVideo, sLxRouterOffline};
    model->AddListener(listener.Get());
    tally.show();
    EXPECT_EQ(tally.SetControlModel(model.Get()), S_OK);
    EXPECT_EQ(tally.SetNotifySource(source.Get()), S_OK);
    EXPECT_EQ(tally.SetLocalDB(db.Get()), S_OK);
    EXPECT_FALSE(tally.IsCreated());
    config = ConfigReading(db.Get(), kSlots + extra);
    EXPECT_EQ(tally.SetConfigObj(config.Get()), S_OK);
    // Connecting and creating the tally may record calls and events; clearing both leaves just
    // what the test causes.
    model->calls.clear();
    listener->Clear();
  }
  void Press(int slot) { QTest::mouseClick(tally.DestinationsPanel().RealButton(slot), Qt::LeftButton); }
  bool Selected(int slot) { return tally.DestinationsPanel().RealButton(slot)->IsSelected(); }
  bool Enabled(std::int32_t destination) {
    // A destination without a preset counts as not enabled, but one whose preset lacks the video
    // level makes at() throw.
    const auto found = model->Presets().find(destination);
    return found != model->Presets().end() && found->second.at(kVideo).cEnabled;
  }
  ComPtr<CLxAppConfigInfo> config;
};

TEST(MultiDestTally, ShowsItsSlotsOncePerPage) {
  MultiFixture f;
  ASSERT_TRUE(f.tally.IsCreated());
  EXPECT_EQ(f.tally.DestinationsPanel().NumberOfVirtualButtons(), 10);
  std::vector<std::int32_t> devices;
  for (int slot : {0, 1, 2, 9}) devices.push_back(f.tally.SlotDevice(slot));
  EXPECT_EQ(devices, (std::vector<std::int32_t>{kDst01, kDst02, -1, kDst01}));
  EXPECT_EQ(Labels(f.tally.DestinationsPanel(), 3), (std::vector<std::string>{"DST01", "DST02", ""}));
  EXPECT_EQ(Labels(f.tally.StatusPanel(), 2), (std::vector<std::string>{"SRC07", "Offline\n+"}));
  // The tally follows the locks of the routed sources 7 and 9 as well as both destinations, and
  // does so for 9 although its router is offline.
  EXPECT_EQ(f.source->registered, (std::set<std::pair<std::int32_t, LxDevNotifyCriteria>>{
                                      {7, dncLxSrcLPR}, {9, dncLxSrcLPR}, {kDst01, dncLxDstLPR},
                                      {kDst01, dncLxXPT}, {kDst02, dncLxDstLPR}, {kDst02, dncLxXPT}}));
  // kSlots grants no SRC_LOCK, and a command button without its access entry is hidden.
  EXPECT_FALSE(f.tally.CommandButton(CMultiDestTally::kSrcLock)->isVisible());
  SaveScreenshot(f.tally, "multi-destination-tally");
}

TEST(MultiDestTally, EveryButtonTextFits) {
  // CutButtonTexts skips hidden buttons, so access to each command button is granted here to have
  // its text measured.
  MultiFixture f(
      "BUTTON_ACCESS_ENTRY SRC_LOCK\nBUTTON_ACCESS_ENTRY SRC_PROTECT\nBUTTON_ACCESS_ENTRY DST_LOCK\n"
      "BUTTON_ACCESS_ENTRY DST_PROTECT\nBUTTON_ACCESS_ENTRY PRESET_RELEASE\nBUTTON_ACCESS_ENTRY HOLD\n"
      "BUTTON_ACCESS_ENTRY SAVE_PRESETS\nBUTTON_ACCESS_ENTRY CLEAR_PRESETS\n");
  ASSERT_TRUE(f.tally.IsCreated());
  EXPECT_EQ(CutButtonTexts(f.tally), std::vector<std::string>{});
  SaveScreenshot(f.tally, "multi-destination-tally-every-button");
}

TEST(MultiDestTally, AReachedPresetEndsTheSelectionUnlessHeld) {
  for (bool hold : {false, true}) {
    SCOPED_TRACE(hold ? "hold" : "no hold");
    MultiFixture f(hold ? "HOLD_PRESET_DEFAULT TRUE\n" : "");
    f.Press(0);
    f.Press(1);
    EXPECT_EQ(f.Selected(0), hold) << "without Hold a second destination replaces the first";
    EXPECT_EQ(f.Enabled(kDst01), hold);
    EXPECT_TRUE(f.Selected(1));
    f.model->SetSourceDeviceID(5);
    // The source chosen goes to every selected destination: both with Hold, DST02 alone without
    // it.
    EXPECT_EQ(Labels(f.tally.PresetPanel(), 2), (std::vector<std::string>{hold ? "SRC05" : "", "SRC05"}));
    SaveScreenshot(f.tally, hold ? "multi-destination-held" : "multi-destination-preset");

    LxStatus status = sLxFailed;
    ASSERT_EQ(f.model->TakeSourceToDestination(&status), S_OK);
    EXPECT_EQ(f.router->takes.size(), hold ? 2u : 1u);
    // Only DST02 is reported as reached, yet with Hold the presets of both destinations are
    // cleared while the selection stays.
    f.source->Notify({Crosspoint(kDst02, kVideo, 5)});
    EXPECT_EQ(Labels(f.tally.StatusPanel(), 2)[1], "SRC05");
    EXPECT_EQ(f.Selected(1), hold);
    EXPECT_EQ(Labels(f.tally.PresetPanel(), 2), (std::vector<std::string>{"", ""})) << "presets cleared";
  }
}

TEST(MultiDestTally, DestinationSelectionAssignsTheSelectedSlot) {
  MultiFixture f;
  // A destination chosen now would have no slot to go to, so the tally has device selection
  // disabled until a slot is pressed.
  f.model->SetDeviceSelectionMode(2);
  EXPECT_EQ(f.listener->events.back(), cmcLxDevSelectDisabled) << "no slot chosen yet";
  f.Press(2);
  EXPECT_EQ(f.tally.SelectedSlot(), 2);
  EXPECT_EQ(f.listener->events.back(), cmcLxDevSelectEnabled);
  f.model->SetDestinationDeviceID(kDst03);
  EXPECT_EQ(f.tally.SlotDevice(2), kDst03);
  // The change reaches the configuration too: slot index 2 is written as entry 3 with the ID of
  // DST03, 33 + 2 = 35, and with tabs between the fields.
  EXPECT_NE(LocalFileOf(*f.config).find("MULTI_DEST_INDEX_ENTRY\t3\t35"), std::string::npos) << LocalFileOf(*f.config);

  f.Press(2);
  ASSERT_EQ(f.tally.SelectedSlot(), 2);
  // The refused destination leaves the slot both unchanged and selected, which is why the -1 below
  // can empty it without another press.
  f.model->SetDestinationDeviceID(kDst02);  // slot 1 on the same page holds it
  EXPECT_EQ(f.tally.SlotDevice(2), kDst03);
  f.model->SetDestinationDeviceID(-1);
  EXPECT_EQ(f.tally.SlotDevice(2), -1);
  QTest::mouseClick(f.tally.PageDownButton(), Qt::LeftButton);  // the tenth slot, not modifiable
  // Buttons are counted from the first slot shown: if that were slot index 8, the tenth slot would
  // be button 1. A negative result would mean that the page did not scroll far enough, so the test
  // stops there.
  const int tenth = 9 - f.tally.DestinationsPanel().FirstShown();
  ASSERT_GE(tenth, 0);
  EXPECT_EQ(Labels(f.tally.DestinationsPanel(), tenth + 1)[tenth], "DST01");
  f.Press(tenth);
  EXPECT_FALSE(f.Selected(tenth));
  EXPECT_EQ(f.tally.SelectedSlot(), -1);
}

TEST(MultiDestTally, LockButtonsWorkOnTheSelectedDestinations) {
  MultiFixture f;
  f.Press(0);
  QTest::mouseClick(f.tally.CommandButton(CMultiDestTally::kDstLock), Qt::LeftButton);
  ASSERT_EQ(f.router->lockProtects.size(), 1u);
  EXPECT_EQ(f.router->lockProtects[0].size(), 3u) << "every level of DST01, all released";
  EXPECT_EQ(f.router->lockProtects[0][0].eOperation, lprLxLock);
  // Plays the router's answer for the video level alone. With the model's own user ID the lock
  // counts as the operator's, so the button becomes checked and can release it.
  f.source->Notify({{{kDst01, dncLxDstLPR}, -1, -1, kDst01, kVideo, {lprLxLock, f.model->UserID()}, sLxSuccess}});
  EXPECT_TRUE(f.tally.CommandButton(CMultiDestTally::kDstLock)->isChecked());
  EXPECT_EQ(Labels(f.tally.DestinationsPanel(), 1)[0], "DST01\nL  ") << "the operator's own lock: no sentence";
  // Pressing the checked button releases. Just one level is locked now, hence one record instead
  // of three, and RELEASE_MODE FORCE in kSlots makes it a forced release.
  QTest::mouseClick(f.tally.CommandButton(CMultiDestTally::kDstLock), Qt::LeftButton);
  ASSERT_EQ(f.router->lockProtects.size(), 2u);
  ASSERT_EQ(f.router->lockProtects[1].size(), 1u);
  EXPECT_EQ(f.router->lockProtects[1][0].eOperation, lprLxForceRel);

  QPushButton* sourceLock = f.tally.CommandButton(CMultiDestTally::kSrcLock);
  sourceLock->setEnabled(true);  // not granted, though a host shows it
  // click() works on a hidden button once it is enabled, where the operator's mouse could not
  // reach it. The count staying at 2 shows that the access entry is checked on the press too, not
  // only when buttons are shown.
  sourceLock->click();
  EXPECT_EQ(f.router->lockProtects.size(), 2u);

  // Clearing also ends the destination selection and deselects the source, and the button does not
  // stay checked.
  QTest::mouseClick(f.tally.CommandButton(CMultiDestTally::kClearPresets), Qt::LeftButton);
  EXPECT_FALSE(f.Selected(0));
  EXPECT_EQ(f.model->calls.back(), "SetSourceDeviceID -1");
  EXPECT_FALSE(f.tally.CommandButton(CMultiDestTally::kClearPresets)->isChecked());
}

}  // namespace
