// The model frame on a small model over the demo site and an in-process distributor: start-up
// from the configuration and local files, press dispatch through the state table, posted
// messages and downloads, and the local settings file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "PanelModelFrame.h"
#include "PanelModelTestSite.h"
#include "testutils/MultiDestFlagCases.h"
#include "Platform/Sys/TickCount.h"
#include "testutils/RecordingMaster.h"

namespace lx::panel {
namespace {

constexpr PanelModelTraits kTraits{"4701", "LX4701", "local.701", "Lx4701", 46, 15, 4};
constexpr std::int32_t kInfoState = 4;

class FrameModel : public CLxPanelModel {
 public:
  using CLxPanelModel::PanelLock;
  using CLxPanelModel::ShowOnPresetMonitor;
  using CLxPanelModel::ShowOnStatusMonitor;
  explicit FrameModel(const PanelModelTraits& traits = kTraits) : CLxPanelModel(traits) {
    StateTable().BindInStates({0, kInfoState}, ConfigTag("BTKE"), [this](LxPanelButton* button) {
      takes.push_back(button->index);
      return CheckLitButton(button);
    });
    StateTable().Bind(0, ConfigTag("BMNU"), [this](LxPanelButton*) {
      SetState(kInfoState);
      return kHandled;
    });
  }
  ~FrameModel() override { FinalDestruct(); }
  std::function<void()> whileRedrawing;  // on the thread that redraws
  std::function<void()> whenDestroyed;   // first thing of LeafFrameModel's destructor
  std::vector<std::int32_t> takes;
  int redraws = 0;
  bool redrawThrows = false;
  int defaultStates = 0;
  bool downloadShown = false;

 protected:
  void Redraw() override {
    ++redraws;
    if (whileRedrawing) whileRedrawing();
    if (redrawThrows) throw std::runtime_error("redraw failed");
  }
  void ResetToDefaultState() override { ++defaultStates; }
  void ShowDownloadScreen() override { downloadShown = true; }
  bool ParseModelLine(const std::string& keyword, std::istream& fields) override {
    return ParseRouteBuilderLine(keyword, fields);
  }
};

// A model on top of another, as most models are: its destructor runs before the one that
// releases the panel.
class LeafFrameModel final : public FrameModel {
 public:
  ~LeafFrameModel() override {
    if (whenDestroyed) whenDestroyed();
  }
};

using MasterModel = testing::RecordingMaster;

class PanelModelFrameTest : public testing::PanelModelTestSite {
 protected:
  template <class Model>
  bool Start(Model& model, const std::string& config, const char* deviceType = "LX4701") {
    return model.Initialize(StartParams(config, deviceType));
  }

  static constexpr const char* kConfig =
      "LX4701\t3\n"
      "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t5\t0\t0\t0\t0\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_MENU\t6\t0\t0\t0\t0\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_INFO\t7\t0\t0\t0\t0\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t5888888888888888\t0\t0\t0\t0\n"
      "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t46\t0\t0\t0\t0\n"
      "XY_TAKE_MODE\tMANUAL\n"
      "USER_PROGRAM\tFALSE\n";

};

TEST_F(PanelModelFrameTest, StartUpReadsTheConfigurationAndTheLocalFile) {
  Write("panel_id12/local.701",
        "PANEL_CONFIG\tARDO_4702_MULTI_DEST\t99\tX\tY\tZ\t40\n"
        "PANEL_BUTTON_ILLUMINATION\t90\t20\t2\n");
  FrameModel model;
  EXPECT_EQ(model.HealthState(), chsLxUninitialized);
  ASSERT_TRUE(Start(model, kConfig));
  EXPECT_EQ(model.HealthState(), chsLxOK);
  EXPECT_EQ(model.defaultStates, 1);
  const PanelSettings& settings = model.Settings();
  EXPECT_EQ(settings.modelValue, 3);
  EXPECT_EQ(settings.panelMode, ConfigTag("NRML"));  // only the last XY destination comes from the local file
  EXPECT_EQ(settings.xyDestination, 33);
  EXPECT_EQ(settings.lastXYDestination, 40);
  EXPECT_EQ(settings.releaseMode, ConfigTag("FREL"));
  EXPECT_EQ(settings.xyTakeModeIndex, 2);
  EXPECT_FALSE(settings.userProgram);
  EXPECT_EQ(model.RouteBuilder()->ReleaseMode(), lprLxForceRel);
  EXPECT_EQ(model.Buttons().GetButton(5)->function, ConfigTag("BTKE"));
  EXPECT_EQ(model.Buttons().Count(), 46);  // indexes beyond the panel's buttons are refused
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].payload, (std::vector<std::uint8_t>{2, 0x20, 90, 0x10, 20}));
  EXPECT_EQ(sent[1].code, 292);
}

// The reader every model's MULTI_DEST_INDEX_ENTRY goes through: slot, device, then the slot's
// selectable and user-definable flags, in every combination.
TEST_F(PanelModelFrameTest, MDIndexEntriesGiveTheSlotSelectableThenUserDefinable) {
  for (const testing::MultiDestFlagCase& c : testing::kMultiDestFlagCases) {
    FrameModel model;
    ASSERT_TRUE(Start(model, std::string(kConfig) + "MULTI_DEST_INDEX_ENTRY\t2\t34\t" + c.flags + "\n"));
    const CMultiDstRoute& list = model.RouteBuilder()->MDRoute();
    ASSERT_NE(list.FindEntryAtSlot(1), nullptr) << c.flags;
    EXPECT_EQ(list.FindEntryAtSlot(1)->DestinationDevice(), 34);
    EXPECT_EQ(list.IsSlotSelectable(1), c.selectable) << c.flags;
    EXPECT_EQ(list.IsSlotUserDefinable(1), c.userDefinable) << c.flags;
  }
}

// The configured take modes are the route builder's: a take goes in them.
TEST_F(PanelModelFrameTest, TheConfiguredTakeModesAreTheRouteBuildersOwn) {
  FrameModel model;
  ASSERT_TRUE(Start(model, std::string(kConfig) + "MULTI_DEST_TAKE_MODE\tSEMIAUTOMATIC\n"));
  CRouteBuilder& builder = *model.RouteBuilder();
  builder.SetSingleXYDestinationID(33, false);
  builder.SetXYPresetDevice(1, false);
  builder.ExecuteXYTake({});
  builder.AddSystemMDDestination(34, 0, true, true);
  builder.MDRoute().SelectEntryAtSlot(0);
  builder.MDRoute().SetPresetDevice(2);
  builder.ExecuteMDTake({});
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].eTakeMode, tmLxManual) << "XY_TAKE_MODE MANUAL";
  ASSERT_FALSE(m_distributor->takes[1].entries.empty());
  EXPECT_EQ(m_distributor->takes[1].entries[0].eTakeMode, tmLxSemiautomatic);
}

TEST_F(PanelModelFrameTest, AFileOfAnotherModelStopsTheStartUp) {
  FrameModel model;
  EXPECT_FALSE(Start(model, "LX4702\t1\n", "LX4702"));
  EXPECT_EQ(model.HealthState(), chsLxUninitialized);
  EXPECT_EQ(model.defaultStates, 0);
}

TEST_F(PanelModelFrameTest, IlluminationIsCheckedAfterEveryLine) {
  const std::tuple<const char*, PanelIllumination> cases[] = {
      {"95\t90\t1", {100, 40, 1}},
      {"100\t20\t0", {100, 20, 1}},
      {"-5\t-1\t9", {100, 0, 1}},
      {"50\t45\t4", {100, 40, 4}},
  };
  for (const auto& [fields, expected] : cases) {
    FrameModel model;
    ASSERT_TRUE(Start(model, std::string("PANEL_BUTTON_ILLUMINATION\t") + fields + "\n"));
    EXPECT_EQ(model.Settings().illumination, expected) << fields;
  }
}

// The arrows of every model's illumination page: a step that would leave the levels less than
// 10 apart is refused (taken, the check would put both back to 40 and 100), and the ends clamp.
TEST(IlluminationStepTest, AStepKeepsTheLevelsValid) {
  using enum IlluminationLevel;
  struct Case {
    PanelIllumination before;
    IlluminationLevel level;
    bool up;
    bool stepped;
    PanelIllumination after;
  };
  const Case cases[] = {
      {{100, 40, 1}, kDim, true, true, {100, 50, 1}},
      {{65, 50, 1}, kDim, true, false, {65, 50, 1}},   // 60 would lie within 10 of 65
      {{70, 50, 1}, kDim, true, true, {70, 60, 1}},    // exactly 10 apart is valid
      {{100, 5, 1}, kDim, false, true, {100, 0, 1}},   // clamped at 0
      {{100, 0, 1}, kDim, false, false, {100, 0, 1}},
      {{95, 40, 1}, kBright, true, true, {100, 40, 1}},  // clamped at 100
      {{100, 40, 1}, kBright, true, false, {100, 40, 1}},
      {{65, 50, 1}, kBright, false, false, {65, 50, 1}},  // 55 would lie within 10 of 50
      {{70, 50, 1}, kBright, false, true, {60, 50, 1}},
      {{100, 40, 4}, kThird, true, false, {100, 40, 4}},
      {{100, 40, 2}, kThird, false, true, {100, 40, 1}},
  };
  for (const Case& c : cases) {
    PanelIllumination levels = c.before;
    EXPECT_EQ(levels.CanStep(c.level, c.up), c.stepped) << c.before.upper << "/" << c.before.lower;
    EXPECT_EQ(levels.Step(c.level, c.up), c.stepped) << c.before.upper << "/" << c.before.lower;
    EXPECT_EQ(levels, c.after) << c.before.upper << "/" << c.before.lower;
    PanelIllumination checked = levels;
    checked.Check();
    EXPECT_EQ(checked, levels) << "a stepped pair passes the check unchanged";
  }
}

// The salvo buttons of the 4702, 4705 and 4707, with a debounce of 500 ms and a time-out of
// three posts. Each step: milliseconds waited, then a press of a salvo (or a post, salvo 0),
// then what runs (0 nothing) and what is armed.
TEST(SalvoConfirmationTest, ASalvoRunsAtItsSecondPressAfterTheDebounce) {
  using Other = CSalvoConfirmation::OtherSalvo;
  struct Step {
    std::uint32_t waitMs;
    std::int32_t salvo;  // 0: a periodic post
    std::int32_t runs;
    std::int32_t armed;
  };
  struct Case {
    const char* name;
    Other other;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"second press after the debounce", Other::kIgnored, {{0, 1, 0, 1}, {600, 1, 1, 0}}},
      {"second press too soon starts the wait again", Other::kIgnored, {{0, 1, 0, 1}, {200, 1, 0, 1}, {400, 1, 0, 1},
                                                                        {501, 1, 1, 0}}},
      {"the time-out drops it", Other::kIgnored, {{0, 1, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 1}, {0, 0, 0, 0}, {600, 1, 0, 1}}},
      {"another salvo is ignored", Other::kIgnored, {{0, 1, 0, 1}, {600, 2, 0, 1}, {0, 1, 1, 0}}},
      {"another salvo is armed instead", Other::kArmsIt, {{0, 1, 0, 1}, {600, 2, 0, 2}, {0, 2, 0, 2}, {600, 2, 2, 0}}},
  };
  for (const Case& c : cases) {
    lx::FrozenTickCountForTest ticks(0xFFFFFF00u);  // the wrap of the count lies inside the steps
    CSalvoConfirmation salvos;
    salvos.SetTimes(500, 3);
    salvos.SetOtherSalvo(c.other);
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      ticks.Advance(step.waitMs);
      std::int32_t ran = 0;
      if (step.salvo == 0) {
        salvos.CountPost();
      } else {
        ran = salvos.Press(step.salvo).value_or(0);
      }
      EXPECT_EQ(ran, step.runs) << c.name << ", step " << i;
      EXPECT_EQ(salvos.Armed(), step.armed) << c.name << ", step " << i;
    }
  }
  // Either setting below 1: every press runs at once.
  for (const auto& [debounce, timeout] : {std::pair{0, 3}, {500, 0}}) {
    CSalvoConfirmation salvos;
    salvos.SetTimes(debounce, timeout);
    EXPECT_EQ(salvos.Press(4), std::optional<std::int32_t>(4));
    EXPECT_EQ(salvos.Armed(), 0);
  }
}

TEST_F(PanelModelFrameTest, PressesGoThroughTheStateTable) {
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  model.Buttons().GetButton(5)->lamp = 0x22;
  EXPECT_EQ(model.PressButton(5), S_OK);
  EXPECT_EQ(model.PressButton(30), S_FALSE);  // no button there
  EXPECT_EQ(model.PressButton(-1), S_OK);
  EXPECT_EQ(model.redraws, 1);
  EXPECT_EQ(model.takes, std::vector<std::int32_t>{5});

  // A press clears the user messages, except the info button's and any in the info state.
  model.RouteBuilder()->PostUserMessage("one");
  model.PressButton(7);
  EXPECT_EQ(model.RouteBuilder()->UserMessageCount(), 1u);
  model.PressButton(6);
  EXPECT_EQ(model.RouteBuilder()->UserMessageCount(), 0u);
  EXPECT_EQ(model.State(), kInfoState);
  model.RouteBuilder()->PostUserMessage("two");
  model.PressButton(5);
  EXPECT_EQ(model.RouteBuilder()->UserMessageCount(), 1u);
  EXPECT_EQ(model.takes.size(), 2u);
}

TEST_F(PanelModelFrameTest, ADownloadHoldsPressesForThreeHundredPosts) {
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  EXPECT_EQ(model.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_TRUE(model.downloadShown);
  for (int i = 0; i < 300; ++i) model.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_TRUE(model.IsDownloading());
  model.PressButton(5);
  EXPECT_TRUE(model.takes.empty());
  model.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_FALSE(model.IsDownloading());

  // The end of a download redraws and succeeds; an unknown update is refused.
  const int redraws = model.redraws;
  EXPECT_EQ(model.PostPanelMessage(PanelUpdate::kForced), S_OK);
  EXPECT_EQ(model.redraws, redraws + 1);
  EXPECT_EQ(model.PostPanelMessage(static_cast<PanelUpdate>(4)), E_INVALIDARG);
}

// A model may bound a download's suspension in time instead: posts then do not end it, and it
// ends by itself when no post comes.
TEST_F(PanelModelFrameTest, ADownloadWithATimeBoundEndsWhenItsTimeIsOver) {
  PanelModelTraits traits = kTraits;
  traits.downloadSuspendMs = 100;
  FrameModel model(traits);
  ASSERT_TRUE(Start(model, kConfig));
  model.PostPanelMessage(PanelUpdate::kDownloadStarted);
  for (int i = 0; i < 400; ++i) model.PostPanelMessage(PanelUpdate::kNotification);
  model.PressButton(5);
  EXPECT_TRUE(model.takes.empty()) << "presses wait while the download runs";
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  model.PressButton(5);
  EXPECT_EQ(model.takes, std::vector<std::int32_t>{5});
  EXPECT_FALSE(model.IsDownloading());
}

TEST_F(PanelModelFrameTest, TheLocalFileIsWrittenWholeAndKeepsSalvosInThePanelFolder) {
  Write("panel_id12/local.701", "LOCAL_SALVO_INDEX_ENTRY\t1\tNEWS\t../../../etc/passwd\n");
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  const SalvoEntry* salvo = model.RouteBuilder()->GetSalvoByIndex(1);
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->name, "NEWS");
  EXPECT_EQ(salvo->filePath, (m_folder / "panel_id12/localsalvos/passwd").string());

  ASSERT_TRUE(model.SaveLocalConfig());
  std::ifstream in(model.LocalFilePath());
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text,
            "COMMENT\tDO NOT EDIT THIS FILE BY HAND. YOUR CHANGES WILL NOT BE PRESERVED.\n"
            "VERSION\t1\n"
            "DEVICE_TYPE\tLX4701\n"
            "PANEL_CONFIG\tARDO_4701_NORMAL\t33\tARDO_4701_XY_MODE\tARDO_JOB_NOT_REQUIRED\tRELEASE_MODE_FORCE\t0\n"
            "PANEL_BUTTON_ILLUMINATION\t100\t40\t1\n"
            "LOCAL_SALVO_INDEX_ENTRY\t1\tNEWS\tpasswd\n");
}

TEST_F(PanelModelFrameTest, NotificationsAndMonitorsWhileHealthyAndNotAfterShutDown) {
  FrameModel model;
  ASSERT_TRUE(Start(model, std::string(kConfig) + "PRESET_MONITOR\t34\nSTATUS_MONITOR\t35\n"));
  model.RouteBuilder()->XYRoute().SetDestinationDevice(33);
  const int redraws = model.redraws;
  LxStatus status = sLxUnknownSWError;
  model.DevNotifyEvent({Xpt(33, 1, 7, 1, sLxSuccess)}, &status);
  EXPECT_EQ(status, sLxSuccess);
  EXPECT_EQ(model.redraws, redraws + 1);
  EXPECT_EQ(model.RouteBuilder()->XYRoute().FindLevelById(1)->Source().lDevID, 7);

  m_distributor->takes.clear();
  model.ShowOnPresetMonitor(5);
  model.ShowOnStatusMonitor(6);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[0].destination, 34);
  EXPECT_EQ(m_distributor->takes[1].destination, 35);

  model.Stop();
  model.Stop();  // the notifications are cancelled once
  EXPECT_EQ(m_distributor->cancels, 1);
  EXPECT_EQ(model.HealthState(), chsLxShutdownPending);
  LxComponentHealthState health = chsLxOK;
  EXPECT_EQ(model.GetHealth(&health).text, "Shutting Down");
  EXPECT_EQ(health, chsLxShutdownPending);
  status = sLxUnknownSWError;
  model.DevNotifyEvent({Xpt(33, 1, 8, 1, sLxSuccess)}, &status);
  EXPECT_EQ(status, sLxUnknownSWError);
  EXPECT_EQ(model.RouteBuilder()->XYRoute().FindLevelById(1)->Source().lDevID, 7);
}

// Notifications that find the panel busy (a press in a take) do not wait for it: they are kept
// in order and applied once the panel is free; past the bound the oldest give way.
TEST_F(PanelModelFrameTest, NotificationsToABusyPanelAreKeptInOrderAndTheOldestGiveWay) {
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  model.RouteBuilder()->XYRoute().SetDestinationDevice(33);
  const int redraws = model.redraws;
  constexpr std::int32_t kFirstSource = 100;
  const auto count = static_cast<std::int32_t>(CLx470xPanel::kMaxHeldDeliveries) + 1;
  std::vector<std::int32_t> drawn;  // level 1's source at each redraw
  model.whileRedrawing = [&model, &drawn] {
    drawn.push_back(model.RouteBuilder()->XYRoute().FindLevelById(1)->Source().lDevID);
  };
  std::future<void> deliveries;
  {
    std::lock_guard busy(model.PanelLock());
    deliveries = std::async(std::launch::async, [&model, count] {
      for (std::int32_t i = 0; i < count; ++i) {
        LxStatus status = sLxFailed;
        model.DevNotifyEvent({Xpt(33, 1, kFirstSource + i, 1, sLxSuccess)}, &status);
        EXPECT_EQ(status, sLxSuccess) << "kept for later is accepted";
      }
    });
    ASSERT_EQ(deliveries.wait_for(std::chrono::seconds(2)), std::future_status::ready)
        << "the deliveries waited for the busy panel";
    EXPECT_EQ(model.redraws, redraws) << "nothing applied while the panel is busy";
  }
  deliveries.wait();
  bool applied = false;
  for (int wait = 0; wait < 200 && !applied; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::lock_guard guard(model.PanelLock());
    applied = model.redraws >= redraws + count;
  }
  std::lock_guard guard(model.PanelLock());
  // All but the oldest applied, each with its redraw, then one more after the loss: the routes
  // read again.
  EXPECT_EQ(model.redraws, redraws + count);
  std::vector<std::int32_t> expected;
  for (std::int32_t i = 1; i < count; ++i) expected.push_back(kFirstSource + i);
  ASSERT_GE(drawn.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), drawn.begin())) << "in the order they came";
  model.whileRedrawing = nullptr;
}

// A notification dropped past the bound is counted and logged, and once the panel is free its
// routes are read again from the distributor: what the lost notification told shows all the same.
TEST_F(PanelModelFrameTest, ANotificationDroppedByABusyPanelIsLoggedAndItsRoutesAreReadAgain) {
  constexpr std::int32_t kLostSource = 77, kFirstSource = 100;
  const auto kept = static_cast<std::int32_t>(CLx470xPanel::kMaxHeldDeliveries);
  {
    FrameModel model;
    ASSERT_TRUE(Start(model, kConfig));
    model.RouteBuilder()->XYRoute().SetDestinationDevice(33);
    const int redraws = model.redraws;
    // What the distributor holds once the burst is over: the lost change on level 2, the last
    // kept one on level 1.
    m_distributor->crosspoint = [kept](const LxDevIDAndVLID& destination) {
      const std::int32_t source = destination.lVLID == 2 ? kLostSource : kFirstSource + kept - 1;
      return LxDevDstXPTAndLPRInfo{source, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
    };
    {
      std::lock_guard busy(model.PanelLock());
      std::thread([&model, kept] {
        LxStatus status = sLxFailed;
        model.DevNotifyEvent({Xpt(33, 2, kLostSource, 2, sLxSuccess)}, &status);  // the oldest: dropped
        for (std::int32_t i = 0; i < kept; ++i) model.DevNotifyEvent({Xpt(33, 1, kFirstSource + i, 1, sLxSuccess)}, &status);
      }).join();
    }
    bool reread = false;
    for (int wait = 0; wait < 1000 && !reread; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      std::lock_guard guard(model.PanelLock());
      reread = model.redraws >= redraws + kept + 1;
    }
    std::lock_guard guard(model.PanelLock());
    EXPECT_EQ(model.redraws, redraws + kept + 1) << "each kept notification, then the routes read again";
    EXPECT_EQ(model.RouteBuilder()->XYRoute().FindLevelById(2)->Source().lDevID, kLostSource);
    EXPECT_EQ(model.RouteBuilder()->XYRoute().FindLevelById(1)->Source().lDevID, kFirstSource + kept - 1);
  }
  std::ifstream in(m_folder / ("panel_id" + std::to_string(kPanelId)) / "panel.log");
  const std::string log((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(log.find("A distributor delivery was dropped: 1024 were waiting for the panel (1 dropped so far)."),
            std::string::npos)
      << log;
}

// A notification kept while the panel was busy and applied on the delivery thread as the panel
// is released: the release waits for it, and no destructor of the model begins while it draws.
TEST_F(PanelModelFrameTest, ANotificationHeldAcrossAStopIsDrawnBeforeThePanelIsDestroyed) {
  struct Watch {
    std::atomic<bool> destroying{false};
    std::atomic<bool> drawnWhileDestroying{false};
    std::atomic<bool> drew{false};
    std::promise<void> drawing;
  };
  auto watch = std::make_shared<Watch>();
  PanelPtr panel(new LeafFrameModel);
  auto& model = static_cast<FrameModel&>(*panel);
  ASSERT_TRUE(Start(model, kConfig));
  model.RouteBuilder()->XYRoute().SetDestinationDevice(33);
  model.whenDestroyed = [watch] { watch->destroying = true; };
  {
    std::lock_guard busy(model.PanelLock());
    model.whileRedrawing = [watch, &model] {
      if (watch->drew.exchange(true)) return;
      watch->drawing.set_value();
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the release meets the redraw
      if (watch->destroying) watch->drawnWhileDestroying = true;
      (void)model.DependentConfiguration();  // the redraw goes on calling into its model
    };
    std::thread([&model] {
      LxStatus status = sLxFailed;
      model.DevNotifyEvent({Xpt(33, 1, 7, 1, sLxSuccess)}, &status);
    }).join();  // kept: the panel is busy
  }
  ASSERT_EQ(watch->drawing.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the kept notification was applied once the panel was free";
  panel.reset();
  EXPECT_TRUE(watch->destroying);
  EXPECT_FALSE(watch->drawnWhileDestroying) << "the delivery thread drew a panel being destroyed";
}

// Once a panel is stopped for its release, a result the distributor still sends (a salvo's, which
// no health check holds back) reaches it no more.
TEST_F(PanelModelFrameTest, ASalvoResultAfterTheStopReachesNoPanel) {
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  model.RouteBuilder()->ExecuteSalvo(1);
  ASSERT_NE(m_distributor->salvoClient, nullptr);
  ComPtr<ILxSalvoClient2Itf> client;
  ASSERT_EQ(m_distributor->salvoClient->QueryInterface(ILxSalvoClient2Itf::kIid, client.PutVoid()), S_OK);
  model.StopAndJoin();
  const int redraws = model.redraws;
  EXPECT_EQ(client->SalvoCompleteCallback(1, sLxSuccess), S_OK);
  EXPECT_EQ(model.redraws, redraws) << "the stopped panel was redrawn";
}

TEST_F(PanelModelFrameTest, WhatAModelThrowsOnADistributorCallStaysInThePanel) {
  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  model.redrawThrows = true;
  LxStatus status = sLxUnknownSWError;
  EXPECT_NO_THROW(model.DevNotifyEvent({Xpt(33, 1, 7, 1, sLxSuccess)}, &status));
  EXPECT_EQ(status, sLxUnknownSWError) << "an event that was not handled is not answered as handled";
  EXPECT_NO_THROW(model.SalvoCompleteCallback(sLxSuccess));
  EXPECT_NO_THROW(model.SalvoErrorDataCallback({{"DST01 locked", sLxDstLocked}}));
  EXPECT_EQ(model.redraws, 3);
}

TEST_F(PanelModelFrameTest, SalvoListsAreReadOnceFromTheControlDatabase) {
  CLx470xPanel::LoadSalvoLists(s_localDb);
  const std::vector<PanelSalvoEntry> list = CLx470xPanel::SalvoList(1);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].salvoId, 1);
  EXPECT_EQ(list[0].mnemonic, "DEMO");
  EXPECT_TRUE(CLx470xPanel::SalvoList(2).empty());
}

TEST_F(PanelModelFrameTest, TallyActionsGoThroughTheRouteBuilder) {
  CLx470xPanel bare;  // no route builder: every action fails and nothing is touched
  EXPECT_FALSE(bare.Tally().ExecuteTallySalvo(1));
  EXPECT_FALSE(bare.Tally().ExecutePreviousSource(33));
  EXPECT_FALSE(bare.Tally().ExecutePreviousSourceFromPanel(33));
  EXPECT_FALSE(bare.Tally().ExecuteTallyTake(5, 33));

  FrameModel model;
  ASSERT_TRUE(Start(model, kConfig));
  EXPECT_TRUE(model.Tally().ExecutePreviousSource(33));
  EXPECT_EQ(model.RouteBuilder()->XYRoute().DestinationDevice(), 33);
  EXPECT_EQ(model.RouteBuilder()->XYRoute().CountPresets(), 0);

  // Without tally definitions a new connection asks the distributor nothing for them.
  const int queries = m_distributor->xptQueries;
  model.Tally().RefreshOutputTallies();
  EXPECT_EQ(m_distributor->xptQueries, queries);
}

TEST_F(PanelModelFrameTest, ExpansionButtonsFollowTheMastersOwn) {
  m_host.configs[70] = Write("tb16.cfg", "DEVICE_TYPE\tLXTB16\nPANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t5\t0\t0\t0\t0\n"
                                         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t6\t4\t0\t0\t0\n"
                                         "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t38\t0\t0\t0\t0\n");
  m_host.configs[71] = Write("tb32.cfg", "DEVICE_TYPE\tLXTB32\n");
  MasterModel master;
  // A master not running yet takes no expansion: it would keep it without its buttons.
  EXPECT_FALSE(master.RegisterExpansionPanel(70, 0x0A00000A, 38));
  EXPECT_TRUE(master.Expansions().empty());
  ASSERT_TRUE(Start(master, "PANEL_CONFIG\tARDO_4702_SINGLE_DEST\t33\tX\tY\tZ\n", "LX4702"));
  EXPECT_FALSE(master.PassExpansionBtnPress(70, 5));  // not registered yet: the press is lost

  EXPECT_TRUE(master.RegisterExpansionPanel(70, 0x0A00000A, 38));
  EXPECT_FALSE(master.RegisterExpansionPanel(70, 0x0B00000B, 38));
  EXPECT_TRUE(master.RegisterExpansionPanel(71, 0x0C00000C, 76));
  EXPECT_EQ(master.Buttons().Count(), 152);
  EXPECT_EQ(master.defaultStates, 3);  // start-up, then each new expansion
  const ExpansionRegistry expansions = master.Expansions();
  EXPECT_EQ(expansions.at(70).firstButton, 38);
  EXPECT_EQ(expansions.at(70).ipAddress, 0x0A00000Au);
  EXPECT_EQ(expansions.at(71).firstButton, 76);
  EXPECT_EQ(expansions.at(71).endButton, 152);
  // A single-destination master's source buttons take its destination; a button the expansion
  // does not have is not added.
  EXPECT_EQ(master.Buttons().GetButton(44)->params[2], 33);
  EXPECT_EQ(master.Buttons().GetButton(76)->index, -1);

  EXPECT_TRUE(master.PassExpansionBtnPress(70, 5));
  EXPECT_TRUE(master.PassExpansionBtnPress(70, 38));  // beyond the expansion: no press
  EXPECT_EQ(master.presses, std::vector<std::int32_t>{43});
  master.DeliverMessage(*MakePanelMsg(304, 0x0100007F, 5000, {43}));  // the master's own key 43 is not there
  EXPECT_EQ(master.presses, std::vector<std::int32_t>{43});

  m_session.Take();
  master.Buttons().GetButton(43)->lamp = 0x22;
  master.SendExpansionLamps(32, 8);
  const std::vector<testing::RecordingSession::Sent> sent = m_session.Take();
  ASSERT_EQ(sent.size(), 2u);
  const std::vector<std::uint8_t>& lamps = sent[0].payload;
  ASSERT_EQ(lamps.size(), 8u + 32u + 7u + 38u);
  EXPECT_EQ(std::vector<std::uint8_t>(lamps.begin(), lamps.begin() + 5), (std::vector<std::uint8_t>{2, 1, 1, 0, 32}));
  EXPECT_EQ(lamps[5 + 8], ' ');
  EXPECT_EQ(lamps[45], 0);
  EXPECT_EQ(lamps[46], 38);
  EXPECT_EQ(lamps[47 + 5], 0x22);
  EXPECT_EQ(sent[1].payload.size(), 8u + 32u + 7u + 76u);

  FrameModel plain;  // no master: both calls answer true and nothing grows
  EXPECT_TRUE(plain.RegisterExpansionPanel(70, 1, 38));
  EXPECT_TRUE(plain.PassExpansionBtnPress(70, 1));
  EXPECT_EQ(plain.Buttons().Count(), 46);
}

TEST_F(PanelModelFrameTest, RegistrationsDoNotRaceTheMastersRedraws) {
  MasterModel master;
  ASSERT_TRUE(Start(master, "", "LX4702"));
  std::atomic<bool> done{false};
  std::thread registering([&] {
    for (std::int32_t id = 100; id < 300; ++id) master.RegisterExpansionPanel(id, 1, 76);
    done = true;
  });
  // Lamp messages walk the whole array while it grows; each carries the lamps of its expansion.
  while (!done.load()) {
    master.SendExpansionLamps(0, 0);
    for (const std::vector<std::uint8_t>& lamps : m_session.Payloads(289)) EXPECT_EQ(lamps.size(), 7u + 76u);
  }
  registering.join();
  EXPECT_EQ(master.Buttons().Count(), 38 + 200 * 76);
}

}  // namespace
}  // namespace lx::panel
