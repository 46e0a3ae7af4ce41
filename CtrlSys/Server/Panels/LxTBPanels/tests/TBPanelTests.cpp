// The TB16 and TB32 on the demo site's local database and an in-process distributor: the lamp
// message bytes, one-touch XY routing with its lamps, level, lock and panel-lock buttons, the
// watched destinations, the illumination files, posted messages and the sub-panel relay.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FakeDistributor.h"
#include "PanelCodes.h"
#include "RouteTestSite.h"
#include "TBPanelModels.h"
#include "testutils/RecordingSession.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kPanelId = 12;
// Device ids of the demo site. The configuration texts below spell them out as numbers, so a
// change here needs the same change there.
constexpr std::int32_t kSrc01 = 1, kSrc02 = 2, kDst01 = 33, kDst08 = 40;
constexpr std::int32_t kVideo = 1, kAudio1 = 2, kAudio2 = 3;
// The layout DarkLamps builds: nine leading bytes, sixteen spaces, a zero and the button count, so
// 9 + 16 + 2 = 27.
constexpr std::size_t kLampBytes = 27;  // offset of the first lamp byte

// The lamp message of an all-dark panel of `buttons` buttons.
std::vector<std::uint8_t> DarkLamps(std::uint8_t buttons) {
  std::vector<std::uint8_t> payload{0x02, 0x01, 0x01, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00};
  payload.insert(payload.end(), 16, 0x20);
  payload.insert(payload.end(), {0x00, buttons});
  payload.insert(payload.end(), buttons, 0x00);
  return payload;
}

// A master that takes expansion panels and records the presses they relay.
constexpr PanelModelTraits kMasterTraits{"4702", "LX4702", "local.702", "Lx4702", 38, 4, -1, true};
class RecordingMaster final : public CLxPanelModel {
 public:
  RecordingMaster() : CLxPanelModel(kMasterTraits) {}
  ~RecordingMaster() override { FinalDestruct(); }
  bool PassExpansionBtnPress(std::int32_t panelId, std::int32_t index) override {
    // Recorded before the base class decides, so a press it turns down is listed too; the
    // sub-panel test expects to see such a first press here.
    relayed.emplace_back(panelId, index);
    return CLxPanelModel::PassExpansionBtnPress(panelId, index);
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> relayed;
};

// Knows at most one master, found by masterId while master is set. Clearing the pointer is how a
// test makes the master disappear.
class MasterHost final : public IPanelHost {
 public:
  std::string GetPanelFolderPath(std::int32_t) override { return {}; }
  std::string GetPanelConfigPath(std::int32_t) override { return {}; }
  void ChangePanelID(std::int32_t, std::int32_t) override {}
  CPanelStack& Stack() override { return stack; }
  std::shared_ptr<CLx470xPanel> GetPanelById(std::int32_t panelId) override {
    if (panelId != masterId || !master) return nullptr;
    // Aliasing constructor with an empty owner: the pointer is usable but dropping it never
    // deletes the master. The test must keep that object alive while a panel may ask for it.
    return std::shared_ptr<CLx470xPanel>(std::shared_ptr<void>(), master);  // not owned
  }
  std::int32_t masterId = 0;
  CLx470xPanel* master = nullptr;
  CPanelStack stack;
};

// Gives a started panel its surroundings. A test writes a local file if it needs one, calls Start,
// presses buttons, reports device events through Notify, then reads the recorded messages, takes
// and route state. Panels are locals of the test bodies, so they go before the session and host
// whose addresses Start gave them.
class TBPanelTest : public testing::RouteTestSite {
 protected:
  void SetUp() override {
    m_folder = std::filesystem::temp_directory_path() / ("tb-panel-" + std::to_string(getpid()));
    // std::ofstream creates no directories: without this one WriteLocalFile would write nothing
    // and report nothing.
    std::filesystem::create_directories(m_folder / ("panel_id" + std::to_string(kPanelId)));
    m_distributor = MakeComObject<testing::FakeDistributor>();
  }
  void TearDown() override { std::filesystem::remove_all(m_folder); }

  void WriteLocalFile(const std::string& text) {
    // The temporary stream closes at the end of the statement, so the text is in the file before
    // Start reads it. Opening truncates, so an empty text wipes what an earlier case wrote.
    std::ofstream(m_folder / ("panel_id" + std::to_string(kPanelId)) / "local.702") << text;
  }

  // Writes the main configuration, DEVICE_TYPE line first, and returns the result of Initialize.
  // The file name carries the panel id, so master 70 and panel 12 do not overwrite each other's
  // file.
  bool Start(CLxPanelModel& panel, const std::string& config, const std::string& deviceType,
             std::int32_t panelId = kPanelId) {
    LxPanelStartParams params;
    params.panelId = panelId;
    params.userId = 2;
    params.ipAddress = 0x0100007F;
    params.panelName = "REMOTE";
    params.configPath = (m_folder / ("panel" + std::to_string(panelId) + ".cfg")).string();
    std::ofstream(params.configPath) << "DEVICE_TYPE\t" << deviceType << "\n" << config;
    params.host = &m_host;
    params.logFolder = m_folder.string();
    params.session = &m_session;
    params.localDb = s_localDb;
    params.logMode = llmLxErrors;
    params.distributorFactory = m_distributor->Factory();
    // Reports success with no tallies, so a start depends on no tally file.
    params.readTallyConfig = [](const std::vector<std::string>&, LxTallyConfig* tallies) {
      tallies->clear();
      return true;
    };
    return panel.Initialize(params);
  }

  // The lamp bytes of the last lamp message sent since the last call; empty when none was.
  std::vector<std::uint8_t> LastLamps() {
    const auto payloads = m_session.Payloads(kPanelOutput);
    if (payloads.empty()) return {};
    // Cuts off the fixed part, so element n is the lamp of button n. The message must hold at
    // least kLampBytes bytes.
    return {payloads.back().begin() + kLampBytes, payloads.back().end()};
  }

  // Button `index` pressed on the panel, as its message arrives.
  static void Press(CLxTBPanel& panel, std::uint8_t index) {
    LxPanelMsg msg;
    msg.code = kButtonPress;
    msg.payload = {index};
    panel.DeliverMessage(msg);
  }

  void Notify(CLxTBPanel& panel, std::vector<LxDevNotifyData> events) {
    LxStatus status = sLxFailed;
    panel.DevNotifyEvent(events, &status);
  }

  std::filesystem::path m_folder;
  testing::RecordingSession m_session;
  ComPtr<testing::FakeDistributor> m_distributor;
  MasterHost m_host;
};

// Starts each model with nothing but its DEVICE_TYPE line and expects exactly one lamp message.
// The sizes are the fixed bytes plus one per button: 27 + 38 = 65 and 27 + 76 = 103.
TEST_F(TBPanelTest, ADarkPanelSendsItsLampMessage) {
  struct Case {
    const char* deviceType;
    std::uint8_t buttons;
  };
  for (const Case& c : {Case{"LXTB16", 38}, Case{"LXTB32", 76}}) {
    SCOPED_TRACE(c.deviceType);
    std::unique_ptr<CLxTBPanel> panel;
    if (c.buttons == 38) panel = std::make_unique<CLxTB16>();
    else panel = std::make_unique<CLxTB32>();
    ASSERT_TRUE(Start(*panel, "", c.deviceType));
    // Take also empties the record; otherwise the TB32 pass would count the TB16's message as
    // well.
    const auto sent = m_session.Take();
    std::vector<std::vector<std::uint8_t>> lamps;
    for (const auto& message : sent) {
      if (message.code == kPanelOutput) lamps.push_back(message.payload);
    }
    ASSERT_EQ(lamps.size(), 1u);
    EXPECT_EQ(lamps[0], DarkLamps(c.buttons));
    EXPECT_EQ(lamps[0].size(), c.buttons == 38 ? 65u : 103u);
    EXPECT_EQ(panel->Settings().modelValue, ConfigTag(c.buttons == 38 ? "TB16" : "TB32"));
  }
}

// The panels are not started: the values depend on model and index alone. Index 18 gives 1 on the
// TB16 but 2 on the TB32. In lamp bytes such as 0x21 and 0x12 below, the low digit is this base
// value and the high digit the intensity, 2 for upper and 1 for lower.
TEST_F(TBPanelTest, BaseLampValuesFollowEachModelsTable) {
  CLxTB16 tb16;
  CLxTB32 tb32;
  struct Case {
    CLxTBPanel* panel;
    std::int32_t index;
    std::int32_t base;
  };
  for (const Case& c : {Case{&tb16, 0, 2}, Case{&tb16, 15, 2}, Case{&tb16, 16, 1}, Case{&tb16, 17, 2},
                        Case{&tb16, 18, 1}, Case{&tb16, 37, 1}, Case{&tb32, 16, 1}, Case{&tb32, 18, 2},
                        Case{&tb32, 20, 2}, Case{&tb32, 33, 2}, Case{&tb32, 34, 1}, Case{&tb32, 40, 1},
                        Case{&tb32, 54, 1}, Case{&tb32, 55, 2}, Case{&tb32, 56, 1}, Case{&tb32, 75, 1}}) {
    EXPECT_EQ(c.panel->BaseLampValue(c.index), c.base) << c.panel->Traits().modelTag << " button " << c.index;
  }
}

TEST_F(TBPanelTest, AConfigurationOfTheOtherModelIsRefused) {
  CLxTB32 tb32;
  EXPECT_FALSE(Start(tb32, "", "LXTB16"));
  CLxTB16 tb16;
  EXPECT_FALSE(Start(tb16, "", "LXTB32"));
}

// Tab-separated, one button per line: the kind, the button index, then the id of the source,
// destination, level or salvo if the kind has one. Source button 4 carries source 2. Trailing -1
// fields may be left out, as buttons 3 and 4 show. No line assigns button 30.
constexpr const char* kXYConfig =
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t3\t1\t-1\t-1\t-1\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE\t4\t2\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t20\t33\t-1\t-1\t-1\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t5\t40\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t21\t1\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t22\t2\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_LEVEL\t23\t9\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEST_LOCK\t24\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_PANEL_LOCK\t25\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SALVO\t26\t1\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_TAKE\t27\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_INFO\t28\n"
    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DEFAULT_STATE\t29\n";

TEST_F(TBPanelTest, ADestinationThenASourceTakesAtOnceAndTheLampsFollowTheCrosspoint) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, kXYConfig, "LXTB16"));
  // Drops the lamp message of the start-up, so the next read concerns the press.
  LastLamps();
  ASSERT_EQ(panel.PressButton(20), S_OK);
  Notify(panel, {Lpr(dncLxDstLPR, kDst01, kVideo, {lprLxRelease, 0}), Lpr(dncLxDstLPR, kDst01, kAudio1, {lprLxRelease, 0}),
                 Lpr(dncLxDstLPR, kDst01, kAudio2, {lprLxRelease, 0})});
  std::vector<std::uint8_t> lamps = LastLamps();
  ASSERT_EQ(lamps.size(), 38u);
  EXPECT_EQ(lamps[20], 0x21);  // the current destination, base value 1, upper intensity
  EXPECT_EQ(lamps[5], 0x12);   // another destination, base value 2, lower intensity
  EXPECT_EQ(lamps[3], 0x12);
  EXPECT_EQ(lamps[21], 0x21);  // every level selected
  EXPECT_EQ(lamps[23], 0x00);  // a level the destination does not have

  ASSERT_EQ(panel.PressButton(3), S_OK);
  ASSERT_FALSE(m_distributor->takes.empty());
  const testing::FakeDistributor::Take& take = m_distributor->takes.back();
  EXPECT_EQ(take.destination, kDst01);
  // No level button was pressed, so the take covers the destination's three levels, one entry
  // each.
  ASSERT_EQ(take.entries.size(), 3u);
  for (const LxDevTakeData2& entry : take.entries) EXPECT_EQ(entry.lSrcDevID, kSrc01);
  // With source 1 reported on the three levels, button 3 goes from 0x12 to 0x22, while button 4,
  // which carries source 2, stays at 0x12.
  Notify(panel, {Xpt(kDst01, kVideo, kSrc01, kVideo, sLxSuccess), Xpt(kDst01, kAudio1, kSrc01, kAudio1, sLxSuccess),
                 Xpt(kDst01, kAudio2, kSrc01, kAudio2, sLxSuccess)});
  lamps = LastLamps();
  ASSERT_EQ(lamps.size(), 38u);
  EXPECT_EQ(lamps[3], 0x22);  // the current source, base value 2
  EXPECT_EQ(lamps[4], 0x12);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountSelectedLevels(), 3);
}

// The selection moves from {1, 2, 3} to {2} with button 22, to {1, 2} and back to {2} with button
// 21, and button 23 leaves it alone. The take of source 2 therefore has one entry, for level 2,
// and afterwards the selection is {1, 2, 3} again.
TEST_F(TBPanelTest, LevelButtonsChooseTheLevelsOfTheNextTakeWhichThenSelectsAllAgain) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, kXYConfig, "LXTB16"));
  panel.PressButton(20);
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  panel.PressButton(22);  // from all levels: audio 1 alone
  EXPECT_TRUE(route.IsLevelSelected(kAudio1));
  EXPECT_FALSE(route.IsLevelSelected(kVideo));
  EXPECT_FALSE(route.IsLevelSelected(kAudio2));
  std::vector<std::uint8_t> lamps = LastLamps();
  EXPECT_EQ(lamps[21], 0x11);
  EXPECT_EQ(lamps[22], 0x21);
  panel.PressButton(21);  // in breakaway: video added
  EXPECT_TRUE(route.IsLevelSelected(kVideo));
  panel.PressButton(21);  // and taken away again
  EXPECT_FALSE(route.IsLevelSelected(kVideo));
  panel.PressButton(23);  // dark: no level 9 on this destination
  EXPECT_EQ(route.CountSelectedLevels(), 1);

  panel.PressButton(4);
  ASSERT_FALSE(m_distributor->takes.empty());
  const auto& entries = m_distributor->takes.back().entries;
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].lSrcDevID, kSrc02);
  EXPECT_EQ(route.CountSelectedLevels(), 3);
}

// The destination lock is asked of the distributor, and its lamp is checked once the lock has been
// reported back on the three levels. The panel lock is the panel's own state and shows without any
// report.
TEST_F(TBPanelTest, TheDestinationLockAndThePanelLockShowOnTheirLamps) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, kXYConfig, "LXTB16"));
  panel.PressButton(20);
  panel.PressButton(24);
  ASSERT_FALSE(m_distributor->lockProtects.empty());
  EXPECT_EQ(m_distributor->lockProtects.back().front().lDevID, kDst01);
  Notify(panel, {Lpr(dncLxDstLPR, kDst01, kVideo, {lprLxLock, 2}), Lpr(dncLxDstLPR, kDst01, kAudio1, {lprLxLock, 2}),
                 Lpr(dncLxDstLPR, kDst01, kAudio2, {lprLxLock, 2})});
  EXPECT_EQ(LastLamps()[20], CLxTBPanel::kLockedLamp);

  panel.PressButton(25);
  EXPECT_EQ(panel.State(), CLxTBPanel::kPanelLockedState);
  EXPECT_EQ(LastLamps()[25], CLxTBPanel::kLockedLamp);
  // Unlocked, button 5 would move to destination 40 and button 3 would send a take. Under the lock
  // neither the destination nor the number of takes may change, yet button 25 must still work to
  // end it.
  const std::size_t takes = m_distributor->takes.size();
  panel.PressButton(5);
  panel.PressButton(3);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst01);
  EXPECT_EQ(m_distributor->takes.size(), takes);
  panel.PressButton(25);
  EXPECT_EQ(panel.State(), CLxTBPanel::kNormalState);
  EXPECT_EQ(LastLamps()[25], 0x11);
  panel.PressButton(5);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst08);
}

// Button 26 reaches the distributor as salvo 1, not as a take. Buttons 27 to 29 return S_OK
// because they are configured, though nothing follows; button 30 is not configured and returns
// S_FALSE.
TEST_F(TBPanelTest, SalvoButtonsRunTheirSalvoAndTakeInfoAndDefaultButtonsDoNothing) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, kXYConfig, "LXTB16"));
  panel.PressButton(20);
  panel.PressButton(26);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  for (std::int32_t index : {27, 28, 29}) EXPECT_EQ(panel.PressButton(index), S_OK);
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst01);
  EXPECT_EQ(panel.PressButton(30), S_FALSE);  // no button there
}

// The source-destination button adds its destination to the list too: its fields are source 1 and
// destination 45. Destination 33 is named twice, by button 1 and by PANEL_CONFIG, but is counted
// once.
TEST_F(TBPanelTest, EveryNamedDestinationIsWatchedInTheMultiDestinationList) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel,
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t1\t33\t-1\n"
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_DESTINATION\t2\t40\t-1\n"
                    "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_SOURCE_DEST\t3\t1\t45\n"
                    "PANEL_CONFIG\t33\n",
                    "LXTB16"));
  CMultiDstRoute& list = panel.RouteBuilder()->MDRoute();
  EXPECT_EQ(list.MultiDestLimit(), 5);  // -1, 33, 40, 45 and one more
  EXPECT_EQ(list.FindEntryAtSlot(0), nullptr);  // used up by the unconfigured -1
  ASSERT_NE(list.FindEntryAtSlot(1), nullptr);
  EXPECT_EQ(list.FindEntryAtSlot(1)->DestinationDevice(), kDst01);
  ASSERT_NE(list.FindEntryAtSlot(3), nullptr);
  EXPECT_EQ(list.FindEntryAtSlot(3)->DestinationDevice(), 45);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst01);  // the configured one
  panel.PressButton(3);  // a source-destination button does nothing when pressed
  EXPECT_TRUE(m_distributor->takes.empty());
}

// A local pair in descending order, 90 40, is kept; 40 90 gives the defaults 100 and 40, and a
// lone 70 leaves the main configuration's values standing. The main file's own 40 90 is stored as
// it is.
TEST_F(TBPanelTest, OnlyTheLocalFilesIlluminationIsChecked) {
  struct Case {
    const char* config;
    const char* local;
    std::int32_t upper;
    std::int32_t lower;
  };
  for (const Case& c : {Case{"", "PANEL_BUTTON_ILLUMINATION 40 90\n", 100, 40},
                        Case{"", "PANEL_BUTTON_ILLUMINATION 90 40\n", 90, 40},
                        Case{"PANEL_BUTTON_ILLUMINATION\t40\t90\n", "", 40, 90},
                        Case{"PANEL_BUTTON_ILLUMINATION\t40\t90\n", "PANEL_BUTTON_ILLUMINATION 70\n", 40, 90},
                        Case{"", "", 100, 40}}) {
    SCOPED_TRACE(std::string(c.config) + "|" + c.local);
    WriteLocalFile(c.local);
    CLxTB16 panel;
    ASSERT_TRUE(Start(panel, c.config, "LXTB16"));
    EXPECT_EQ(panel.Settings().illumination.upper, c.upper);
    EXPECT_EQ(panel.Settings().illumination.lower, c.lower);
    // Sent after the local file and once more, both before the version request; the lower level
    // stays 10 below the upper on the wire.
    const auto upper = static_cast<std::uint8_t>(c.upper);
    // For the stored pair 40 and 90 this is min(90, 30) = 30, so the message carries 40 and 30;
    // for 100 and 40 it is min(40, 90) = 40, unchanged.
    const auto lower = static_cast<std::uint8_t>(std::min(c.lower, c.upper - 10));
    const std::vector<std::uint8_t> levels{0x02, 0x20, upper, 0x10, lower};
    std::vector<std::uint16_t> order;
    std::vector<std::vector<std::uint8_t>> illuminations;
    for (const testing::RecordingSession::Sent& sent : m_session.Take()) {
      if (sent.code == kIllumination) illuminations.push_back(sent.payload);
      if (sent.code == kIllumination || sent.code == kVersionRequest) order.push_back(sent.code);
    }
    EXPECT_EQ(illuminations, (std::vector<std::vector<std::uint8_t>>{levels, levels}));
    EXPECT_EQ(order, (std::vector<std::uint16_t>{kIllumination, kIllumination, kVersionRequest}));
  }
}

// The local file separates its fields with spaces, the main one with tabs. The 40 must reach both
// the settings and the route.
TEST_F(TBPanelTest, TheLocalFilesDestinationReplacesTheConfiguredOne) {
  WriteLocalFile("PANEL_CONFIG SINGLE_DEST 40\n");
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\t33\n", "LXTB16"));
  EXPECT_EQ(panel.Settings().xyDestination, kDst08);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst08);
}

TEST_F(TBPanelTest, PostedMessages) {
  CLxTB16 panel;
  ASSERT_TRUE(Start(panel, kXYConfig, "LXTB16"));
  panel.PressButton(20);
  // Clears what the start and the press sent, so that anything recorded next comes from the
  // informational post.
  m_session.Take();
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kInformational), S_OK);
  EXPECT_TRUE(m_session.Take().empty());
  EXPECT_EQ(panel.PostPanelMessage(static_cast<PanelUpdate>(5)), E_INVALIDARG);
  EXPECT_EQ(panel.PostPanelMessage(PanelUpdate::kForced), S_OK);

  // A download darkens the panel and ignores presses until 300 further posts.
  ASSERT_EQ(panel.PostPanelMessage(PanelUpdate::kDownloadStarted), S_OK);
  EXPECT_EQ(LastLamps(), std::vector<std::uint8_t>(38, 0));
  EXPECT_TRUE(panel.IsDownloading());
  panel.PressButton(5);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst01);
  // Counting from 0 with <= makes kDownloadPostLimit + 1 posts, one more than the limit, after
  // which the download must count as over.
  for (int n = 0; n <= CLxPanelModel::kDownloadPostLimit; ++n) panel.PostPanelMessage(PanelUpdate::kNotification);
  EXPECT_FALSE(panel.IsDownloading());
  panel.PressButton(5);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst08);
}

// Each model gets the buttons of a stand-alone panel plus a line naming master 70, so any routing
// or lamp message of its own would show up.
TEST_F(TBPanelTest, ASubPanelRelaysItsPressesToItsMasterAndSendsNoLampsOfItsOwn) {
  struct Case {
    std::unique_ptr<CLxTBPanel> panel;
    const char* config;
    const char* deviceType;
    std::int32_t buttons;
  };
  Case cases[] = {{std::make_unique<CLxTB16>(), "LXTB16_SUBPANEL\t70\n", "LXTB16", 38},
                  {std::make_unique<CLxTB32>(), "LXTB32_SUBPANEL\t70\n", "LXTB32", 76}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.deviceType);
    RecordingMaster master;
    // The master has its own id and file but shares the session, so the Take below clears its
    // messages as well as the sub-panel's.
    ASSERT_TRUE(Start(master, "", "LX4702", 70));  // a running master
    m_host.masterId = 70;
    m_host.master = &master;
    ASSERT_TRUE(Start(*c.panel, std::string(kXYConfig) + c.config, c.deviceType));
    EXPECT_EQ(c.panel->DependentConfiguration(), 70);
    m_session.Take();

    Press(*c.panel, 5);
    // The master did not know the panel: the press is lost and the panel registers.
    ASSERT_EQ(master.Expansions().count(kPanelId), 1u);
    // The range is half-open: endButton - firstButton is the number of buttons.
    EXPECT_EQ(master.Expansions().at(kPanelId).endButton - master.Expansions().at(kPanelId).firstButton, c.buttons);
    Press(*c.panel, 5);
    using Relay = std::pair<std::int32_t, std::int32_t>;
    EXPECT_EQ(master.relayed, (std::vector<Relay>{{kPanelId, 5}, {kPanelId, 5}}));
    // Button 5 is configured for destination 40, so a press handled by the panel itself would show
    // here as 40.
    EXPECT_EQ(c.panel->RouteBuilder()->XYRoute().DestinationDevice(), 0);  // no routing of its own

    c.panel->PostPanelMessage(PanelUpdate::kNotification);
    c.panel->PostPanelMessage(PanelUpdate::kForced);
    EXPECT_TRUE(m_session.Payloads(kPanelOutput).empty());
    // Without its master the panel goes dark at the next periodic update.
    m_host.master = nullptr;
    c.panel->PostPanelMessage(PanelUpdate::kNotification);
    EXPECT_EQ(LastLamps(), std::vector<std::uint8_t>(static_cast<std::size_t>(c.buttons), 0));
  }
}

}  // namespace
}  // namespace lx::panel
