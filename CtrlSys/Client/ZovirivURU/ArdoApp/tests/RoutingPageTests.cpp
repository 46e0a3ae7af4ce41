// The routing pages on the demo site with a control model whose takes answer as a test scripts:
// the texts the model reports and More Info (also for a refusal that comes later, with the
// crosspoint change), the X-Y page's destination button and preset time-out, the device panel
// switch.
#include <QTimer>

#include <algorithm>

#include "LxControlModel.h"
#include "MultiDestPage.h"
#include "PageTestSupport.h"
#include "XYPage.h"

namespace {

using ardo::testing::RecordedDialogs;
using kc5300::testing::FakeNotifySource;
using kc5300::testing::FakeRouterControl;

// A model whose take answers `takeStatus`, counting what the preset time-out asks of it.
class ScriptedModel : public CLxControlModel {
 public:
  // Written to the status argument while realTakes is false; the default lets a press of Take
  // succeed in tests that script nothing.
  LxStatus takeStatus = sLxSuccess;
  bool realTakes = false;  // the take goes to the router control, as the model makes it
  int clearInUse = 0;
  std::vector<std::int32_t> sourcesSet;

  // A scripted refusal comes back in *status while the HRESULT stays S_OK, so the page has to read
  // the status to notice it. The router control is not asked on this path.
  HRESULT TakeSourceToDestination(LxStatus* status) override {
    if (realTakes) return CLxControlModel::TakeSourceToDestination(status);
    *status = takeStatus;
    return S_OK;
  }
  // Counted first and then passed on to the model, so that the release itself still takes place
  // and a test can watch its effects.
  HRESULT ClearInUseLevels() override {
    ++clearInUse;
    return CLxControlModel::ClearInUseLevels();
  }
  // Notes each device id set through the model, whether the page or the test itself set it; -1
  // stands for no source.
  HRESULT SetSourceDeviceID(std::int32_t device) override {
    sourcesSet.push_back(device);
    return CLxControlModel::SetSourceDeviceID(device);
  }
};

// A page wired to the demo site, a scripted model and fake router parts. The member order matters:
// config is read from db, so db comes first, and page is last, so that it is destroyed before the
// dialogs and objects it uses.
template <class Page>
class PageFixture {
 public:
  explicit PageFixture(const std::string& configuration = "")
      : db(kc5300::testing::DemoLocalDB()), router(MakeComObject<FakeRouterControl>()),
        notify(MakeComObject<FakeNotifySource>()), model(MakeComObject<ScriptedModel>()),
        config(ardo::testing::ConfigReading(db.Get(), configuration)) {
    // No test here expects the model to present a warning, so one that comes fails the test with
    // its caption and text.
    model->SetWarningPresenter([](const std::string& caption, const std::string& text) {
      ADD_FAILURE() << caption << ": " << text;
    });
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from the function and
    // cannot be used in a constructor.
    EXPECT_EQ(model->InitializeControlModel(db.Get(), router.Get(), nullptr, notify.Get()), S_OK);
    page.SetAppConfig(config.Get());
    page.SetLocalDB(db.Get());
    // The model goes in after the configuration and the database, and already initialized; the
    // page is shown only when it has all three.
    page.SetControlModel(model.Get());
    ardo::testing::ShowPage(page);
  }
  // Takes the model away from the page while both still exist; the members are destroyed only
  // after this body has run.
  ~PageFixture() { page.SetControlModel(nullptr); }

  ComPtr<CLxLocalDB> db;
  ComPtr<FakeRouterControl> router;
  ComPtr<FakeNotifySource> notify;
  ComPtr<ScriptedModel> model;
  ComPtr<CLxAppConfigInfo> config;
  RecordedDialogs dialogs;
  Page page;
};

// Every command button the configuration can show, at the platform font.
constexpr const char* kEveryButton =
    "BUTTON_ACCESS_ENTRY SRC_LOCK\nBUTTON_ACCESS_ENTRY SRC_PROTECT\nBUTTON_ACCESS_ENTRY DST_LOCK\n"
    "BUTTON_ACCESS_ENTRY DST_PROTECT\nBUTTON_ACCESS_ENTRY PRESET_RELEASE\nBUTTON_ACCESS_ENTRY HOLD\n"
    "BUTTON_ACCESS_ENTRY SAVE_PRESETS\nBUTTON_ACCESS_ENTRY CLEAR_PRESETS\nBUTTON_ACCESS_ENTRY LEVEL_MAP\n"
    "BUTTON_ACCESS_ENTRY CHOP\nBUTTON_ACCESS_ENTRY REVERSE\nBUTTON_ACCESS_ENTRY BROADCAST\n";

TEST(RoutingPage, EveryButtonTextFits) {
  {
    // The inner block ends the first page, and with it the first RecordedDialogs, before the
    // second fixture puts its own in place.
    PageFixture<CXY_Page> f(kEveryButton);
    EXPECT_EQ(kc5300::testing::CutButtonTexts(f.page), std::vector<std::string>{});
    ardo::testing::SaveScreenshot(f.page, "xy-every-button");
  }
  PageFixture<CMultiDest_Page> f(kEveryButton);
  EXPECT_EQ(kc5300::testing::CutButtonTexts(f.page), std::vector<std::string>{});
  ardo::testing::SaveScreenshot(f.page, "multi-dest-every-button");
}

TEST(RoutingPage, KeepsEachMessageTypeInItsSlotForMoreInfo) {
  PageFixture<CMultiDest_Page> f;
  // A salvo status message has no part in More Info, so the text stays empty and the button press
  // below opens no box.
  f.model->BroadcastMessage("Salvo text", cmmtLxSalvoStatusMsg);
  EXPECT_EQ(f.page.MoreInfoText(), "");
  QTest::mouseClick(f.page.MoreInfoButton(), Qt::LeftButton);
  EXPECT_EQ(f.dialogs.boxes, std::vector<std::string>{}) << "nothing to show: no box";

  f.model->BroadcastMessage("DST01 has no AUD2.", cmmtLxPresetMsg);
  EXPECT_EQ(f.page.MoreInfoText(), "Preset Information:\nDST01 has no AUD2.") << "no line break after the last";

  f.model->BroadcastMessage("Take refused.", cmmtLxTakeFailedMsg);
  f.model->BroadcastMessage("VIDEO only.", cmmtLxLevelMsg);
  f.model->BroadcastMessage("SRC05 is locked.", cmmtLxTallyMsg);
  f.model->BroadcastMessage("Status text", cmmtLxStatusMsg);
  EXPECT_EQ(f.page.StatusLine()->text().toStdString(), "Status text");
  // The sections have a fixed order, not that of arrival: the preset text came first and stands
  // last. The status text and the salvo text are in none of them.
  EXPECT_EQ(f.page.MoreInfoText(),
            "Take Information:\nTake refused.\nDevice Information:\nVIDEO only.\n"
            "Source Status Information:\nSRC05 is locked.\nPreset Information:\nDST01 has no AUD2.");
  QTest::mouseClick(f.page.MoreInfoButton(), Qt::LeftButton);
  ASSERT_EQ(f.dialogs.boxes.size(), 1u);
  // rfind with position 0 finds only a match at the start, so this checks the recorded "caption:
  // text" by its beginning.
  EXPECT_EQ(f.dialogs.boxes[0].rfind("More Info...: Take Information:", 0), 0u);

  QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
  // The scripted take succeeds and reports no text of its own, so the old "Take refused." would
  // still be there if the page did not drop it.
  EXPECT_EQ(f.page.MoreInfoText().find("Take Information:"), std::string::npos) << "a take clears the take information";
  ardo::testing::SaveScreenshot(f.page, "multi-dest-texts");
}

// A take that switched only some levels tells which destination, in the status line and in
// More Info.
TEST(RoutingPage, APartialTakeNamesItsDestination) {
  PageFixture<CXY_Page> f;
  f.model->realTakes = true;
  ASSERT_EQ(f.model->SetSourceDeviceID(5), S_OK);
  ASSERT_EQ(f.model->SetDestinationDeviceID(33), S_OK);  // DST01: VIDEO, AUD1, AUD2
  // One take with one status for each level in the order VIDEO, AUD1, AUD2: the middle one is
  // refused, so AUD1 is the level that More Info must name.
  f.router->takeAnswers = {{sLxSuccess, sLxDstLocked, sLxSuccess}};
  QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
  EXPECT_EQ(f.page.StatusLine()->text().toStdString(),
            "Some levels of DST01 did not switch.  Press 'More Info...' button.");
  EXPECT_NE(f.page.MoreInfoText().find("Take Information:\nDestination Locked AUD1 Level on DST01."), std::string::npos)
      << f.page.MoreInfoText();
  ardo::testing::SaveScreenshot(f.page, "xy-partial-take");
}

// The controller queued every level of the take; the router made VIDEO and refused both audio
// levels (a locked router), which only the destination's crosspoint changes tell. A change to
// another source is another take's, and a level that was not queued is not this take's.
TEST(RoutingPage, ARefusalThatComesWithTheCrosspointChangeIsShownAsTheTakesOwn) {
  constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3, kSrc05 = 5, kDst01 = 33, kDst02 = 34;
  // Builds one crosspoint change in which the same level number serves for source and destination,
  // as in a take without level mapping.
  const auto change = [](std::int32_t dst, std::int32_t level, std::int32_t src, LxStatus status) {
    return LxDevNotifyData{{dst, dncLxXPT}, src, level, dst, level, {}, status};
  };
  PageFixture<CXY_Page> f;
  f.model->realTakes = true;
  ASSERT_EQ(f.model->SetSourceDeviceID(kSrc05), S_OK);
  ASSERT_EQ(f.model->SetDestinationDeviceID(kDst01), S_OK);
  QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
  // With no takeAnswers scripted the take reports no refusal, so the status line is still empty at
  // this point.
  EXPECT_EQ(f.page.StatusLine()->text().toStdString(), "");
  // Exactly one registration, for the crosspoints of DST01; without it the later refusals could
  // not reach the page.
  ASSERT_EQ(f.notify->registered, (std::set<std::pair<std::int32_t, LxDevNotifyCriteria>>{{kDst01, dncLxXPT}}))
      << "registered before the router's word";

  // The first change has the right destination and level but source 7; the second has the right
  // source but goes to DST02, so even its refusal must be ignored.
  f.notify->Notify({change(kDst01, kAudio1, 7, sLxSuccess), change(kDst02, kAudio1, kSrc05, sLxDstLocked)});
  EXPECT_EQ(f.page.StatusLine()->text().toStdString(), "") << "neither is this take's word";
  // VIDEO succeeds and AUD1 is refused. That is enough for the partial text, without waiting for
  // AUD2.
  f.notify->Notify({change(kDst01, kVideo, kSrc05, sLxSuccess), change(kDst01, kAudio1, kSrc05, sLxDstLocked)});
  EXPECT_EQ(f.page.StatusLine()->text().toStdString(),
            "Some levels of DST01 did not switch.  Press 'More Info...' button.");
  EXPECT_FALSE(f.notify->registered.empty()) << "AUD2 has had no word yet";
  // The word on AUD2 is the last of the three awaited, and it comes twice in one batch.
  f.notify->Notify({change(kDst01, kAudio2, kSrc05, sLxDstLocked), change(kDst01, kAudio2, kSrc05, sLxDstLocked)});
  EXPECT_NE(f.page.MoreInfoText().find(
                "Take Information:\nDestination Locked AUD1 Level on DST01.\nDestination Locked AUD2 Level on DST01.\n"),
            std::string::npos)
      << f.page.MoreInfoText() << "each refusal once";
  EXPECT_TRUE(f.notify->registered.empty()) << "every level had its word";
  ardo::testing::SaveScreenshot(f.page, "xy-refused-by-the-router");
}

// The page starts with the new panel, where a category change sets no source. With the classic
// panel shown the same change sets the source to -1.
TEST(RoutingPage, TheClassicPanelLosesTheSourceOnACategoryChangeTheNewOneKeepsIt) {
  PageFixture<CMultiDest_Page> f;
  f.model->SetCategoryIndex(1);
  // Empty also means that building and showing the page set no source.
  EXPECT_EQ(f.model->sourcesSet, std::vector<std::int32_t>{});
  QTest::mouseClick(f.page.NewClassicButton(), Qt::LeftButton);
  EXPECT_TRUE(f.page.ClassicShown());
  // isVisibleTo asks whether the panel would be seen if the page were, so the answer does not
  // depend on the page's own window being visible.
  EXPECT_TRUE(f.page.ClassicDevicePanel()->isVisibleTo(&f.page));
  // Back to 0 from 1, so that this is a real change. The one -1 expected below comes from here,
  // since the first change recorded nothing.
  f.model->SetCategoryIndex(0);
  EXPECT_EQ(f.model->sourcesSet, std::vector<std::int32_t>{-1});
  QTest::mouseClick(f.page.NewClassicButton(), Qt::LeftButton);
  EXPECT_FALSE(f.page.ClassicShown());
  EXPECT_TRUE(f.page.NewDevicePanel()->isVisibleTo(&f.page));
}

TEST(XYPage, ShowsTheDestinationOrNoDest) {
  PageFixture<CXY_Page> f;
  EXPECT_EQ(f.page.DestinationNameButton()->text().toStdString(), "NO DEST");
  // Only the model is told; the page has to pick up the change from it and rename its button.
  f.model->SetDestinationDeviceID(kc5300::testing::kDst01);
  EXPECT_EQ(f.page.DestinationNameButton()->text().toStdString(), "DST01");
  ardo::testing::SaveScreenshot(f.page, "xy-destination");
}

TEST(XYPage, ATakeRefusedForALevelInUseStartsThePresetTimeOut) {
  // The demo site's preset time-out is 30 seconds.
  const struct {
    LxStatus status;
    bool timer;
  } cases[] = {{sLxDestinationInUse, true}, {sLxSourceInUse, true}, {sLxBothInUse, true},
               {sLxSuccess, false},         {sLxDstLocked, false}};
  // A new page for each status, so that a timer started by one case cannot be taken for the next
  // one's.
  for (const auto& c : cases) {
    PageFixture<CXY_Page> f;
    f.model->takeStatus = c.status;
    QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
    EXPECT_EQ(f.page.PresetTimerRunning(), c.timer) << c.status;
    // The interval is in milliseconds: 30 s x 1000 = 30000.
    if (c.timer) EXPECT_EQ(f.page.PresetTimerInterval(), 30000);
  }
}

TEST(XYPage, ASourceChangeStopsThePresetTimeOutWithoutReleasingTheLevels) {
  PageFixture<CXY_Page> f;
  f.model->takeStatus = sLxBothInUse;
  QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
  ASSERT_TRUE(f.page.PresetTimerRunning());
  // Set on the model, not through the page, so the page stops its timer on the model's word alone.
  f.model->SetSourceDeviceID(5);
  EXPECT_FALSE(f.page.PresetTimerRunning());
  // The count would be 1 if stopping the timer took the same path as its running out.
  EXPECT_EQ(f.model->clearInUse, 0);
}

TEST(XYPage, WhenThePresetTimeOutEndsTheLevelsInUseAreReleased) {
  PageFixture<CXY_Page> f;
  auto listener = MakeComObject<kc5300::testing::RecordingListener>();
  f.model->AddListener(listener.Get());
  f.model->takeStatus = sLxDestinationInUse;
  QTest::mouseClick(f.page.TakeButton(), Qt::LeftButton);
  // The timer is looked up among the page's children by its object name, so it must keep both that
  // name and a parent within the page.
  auto* timer = f.page.findChild<QTimer*>(CXY_Page::kPresetTimerName);
  ASSERT_NE(timer, nullptr);
  // Starting a running timer again replaces its 30 seconds with 0; it fires once the event loop
  // runs, which is in the wait below.
  timer->start(0);  // the time-out ends now
  // Runs the event loop until the release is counted, for at most 5 seconds. The test for exactly
  // 1 would miss a release that came twice in one pass.
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.model->clearInUse == 1; }, 5000));
  EXPECT_FALSE(f.page.PresetTimerRunning());
  // The event may stand anywhere among those recorded; setting up the take may have caused others.
  EXPECT_NE(std::find(listener->events.begin(), listener->events.end(), cmcLxDevicePresetChangedEvent),
            listener->events.end());
  // Taken off while the model and the listener both still exist.
  f.model->RemoveListener(listener.Get());
}

}  // namespace
