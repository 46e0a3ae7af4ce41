// The 4740 on the demo site's local database and an in-process distributor: the configuration
// pages and button lines, the local file, the lamp, label, display and illumination messages
// byte for byte, routing presses, the panel lock, salvos and the set-up menu.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "Lx4740.h"
#include "PanelModelTestSite.h"
#include "testutils/MultiDestFlagCases.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst1Device = 33;  // DST01 on the demo site, three levels
constexpr std::int32_t kPin = 4321;

enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kDst1 = 2, kDst2 = 3, kTake = 4, kLock = 5, kSalvo = 6, kMenu = 7, kPanelLock = 8,
  kNavigate = 9, kSelect1 = 10, kSelect2 = 11, kMode = 12, kInfo = 13, kLabelled = 14, kBack = 15,
};

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

// Page 1: sources SRC01, SRC02 (green), destinations DST01, DST02 (amber), take (red) and the
// other keys (no colour); page 2 holds SRC03 and a BACK key.
std::string PanelPages() {
  return "PAGE_NAME\t1\tHOME\n" + Button("SOURCE", kSrc1, "1\t0\t0\t1") + Button("SOURCE", kSrc2, "2\t0\t0\t41") +
         Button("DESTINATION", kDst1, "33\t0\t0\t3") + Button("DESTINATION", kDst2, "34\t0\t0\t3") +
         Button("TAKE", kTake, "0\t0\t0\t7") + Button("DEST_LOCK", kLock) + Button("SALVO", kSalvo, "1\t0\t0\t0") +
         Button("MENU", kMenu) + Button("PANEL_LOCK", kPanelLock) + Button("NAVIGATE", kNavigate, "2\t0\t0\t0") +
         Button("SELECTION", kSelect1, "0\t0\t0\t0") + Button("SELECTION", kSelect2, "1\t0\t0\t0") +
         Button("XY_MD_MODE", kMode) + Button("INFO", kInfo) +
         Button("USERDEFINED", kLabelled, "0\t0\t0\t0\tABC\tABCDEFGHIJ\tX\tTRUE") + "PAGE_NAME\t2\tMORE\n" +
         Button("SOURCE", 0, "3\t0\t0\t1") + Button("BACK", kBack);
}

// Message 289, lamps: 1, 0, 30 and the lamp bytes.
std::vector<std::uint8_t> LampMessage(const std::map<std::int32_t, std::uint8_t>& lamps) {
  std::vector<std::uint8_t> payload{1, 0, 30};
  for (std::int32_t index = 0; index < CLx4740::kButtons; ++index) {
    const auto found = lamps.find(index);
    payload.push_back(found == lamps.end() ? 0 : found->second);
  }
  return payload;
}

class Lx4740Test : public testing::PanelModelTestSite {
 protected:
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }
  bool Start(CLx4740& panel, const std::string& config, const std::string& pages = PanelPages(),
             const std::string& deviceType = "LX4740", std::int32_t systemPin = 0) {
    LxPanelStartParams params = StartParams(pages + config, deviceType);
    params.systemPin = systemPin;
    params.userName = "OPERATOR";
    params.typeCode = 15;
    const bool started = panel.Initialize(params);
    m_session.Take();
    return started;
  }

  // The messages of `code` a press sent.
  std::vector<std::vector<std::uint8_t>> Press(CLx4740& panel, std::int32_t index, std::uint16_t code = 289) {
    panel.PressButton(index);
    return m_session.Payloads(code);
  }
  // The last lamp message a press sent; empty when it sent none.
  static std::vector<std::uint8_t> Lamps(const std::vector<std::vector<std::uint8_t>>& sent) {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it) {
      if (it->size() == 33 && (*it)[1] == 0) return *it;
    }
    return {};
  }
  static std::uint8_t LampOf(CLx4740& panel, std::int32_t index) { return LampByte(*panel.Buttons().GetButton(index)); }

  std::filesystem::path LocalPath() const { return m_folder / ("panel_id" + std::to_string(kPanelId)) / "local.740"; }
  std::string LocalFile() const {
    std::ifstream in(LocalPath());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(Lx4740Test, AConfigurationWithoutTheHomePageOrForAnotherModelIsRefused) {
  CLx4740 otherModel;
  EXPECT_FALSE(Start(otherModel, "", PanelPages(), "LX4741"));
  CLx4740 noHome;
  EXPECT_FALSE(Start(noHome, "", "PAGE_NAME\t2\tMORE\n" + Button("SOURCE", 0, "3\t0\t0\t1")));
  EXPECT_NE(noHome.HealthState(), chsLxOK);
  noHome.PressButton(0);
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_TRUE(m_session.Payloads(289).empty()) << "a refused panel draws nothing";
}

TEST_F(Lx4740Test, ButtonLinesFillTheirPage) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "", Button("SOURCE", 5, "9\t0\t0\t1") + PanelPages() + Button("SOURCE", 31, "9\t0\t0\t1")));
  const CButtonArray* home = panel.PageButtons(1);
  ASSERT_NE(home, nullptr);
  EXPECT_LT(home->GetButton(5)->params[0], 1) << "a button line before any page is dropped";
  EXPECT_EQ(home->GetButton(kSrc2)->params[3], 1) << "a colour code of 41 names code 1";
  EXPECT_EQ(home->GetButton(kSrc1)->labels, (std::array<std::string, 3>{})) << "no label fields, no labels";
  EXPECT_EQ(home->GetButton(kSrc1)->flag, 0);
  EXPECT_EQ(home->GetButton(kLabelled)->labels[1], "ABCDEFGHIJ");
  EXPECT_EQ(home->GetButton(kLabelled)->flag, 1);
  EXPECT_EQ(panel.PageButtons(2)->GetButton(0)->params[0], 3);
  EXPECT_EQ(panel.CurrentPage(), 1);
  EXPECT_EQ(panel.CurrentPageName(), "HOME");
}

TEST_F(Lx4740Test, TheFirstImageIsSentAsLampsLabelsAndDisplay) {
  CLx4740 panel;
  LxPanelStartParams params = StartParams(PanelPages() + "DEFAULT_DST\t33\t0\n", "LX4740");
  ASSERT_TRUE(panel.Initialize(params));
  const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(289);
  ASSERT_GE(sent.size(), 4u) << "lamps, two label parts and the display";
  EXPECT_EQ(sent[0], LampMessage({{kSrc1, 0x12}, {kSrc2, 0x12}, {kDst1, 0x21}, {kDst2, 0x11}, {kSalvo, 0x10},
                                  {kMenu, 0x10}, {kPanelLock, 0x10}, {kNavigate, 0x10}, {kSelect1, 0x20},
                                  {kSelect2, 0x20}, {kMode, 0x12}, {kLock, 0x20}}))
      << "the fake distributor reports DST01 locked: DEST LOCK is active";
  // Label part 0: buttons 0 to 14, a marker byte and 24 characters each, 361 as the length.
  std::vector<std::uint8_t> labels{1, 1, 0, 0x01, 0x69};
  auto cell = [&labels](const std::string& text) {
    labels.push_back(0);
    labels.insert(labels.end(), text.begin(), text.end());
  };
  const std::string blank(24, ' ');
  cell(std::string(8, ' ') + " SRC01  " + std::string(8, ' '));
  ASSERT_EQ(sent[1].size(), 381u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent[1].begin(), sent[1].begin() + 30), labels) << "the device name, centred";
  const std::size_t labelled = 5 + kLabelled * 25;
  EXPECT_EQ(std::string(sent[1].begin() + labelled + 1, sent[1].begin() + labelled + 25),
            "  ABC   " + std::string(8, ' ') + "   X    ")
      << "a label over 8 characters is left out";
  EXPECT_EQ(sent[1].back(), 0);
  ASSERT_EQ(sent[2].size(), 381u);
  EXPECT_EQ(sent[2][2], 1) << "part 1: buttons 15 to 29";
  // The display: part 2, 336 characters after 84 zero bytes.
  const std::vector<std::uint8_t>& display = sent[3];
  ASSERT_EQ(display.size(), 425u);
  EXPECT_EQ(std::vector<std::uint8_t>(display.begin(), display.begin() + 5), (std::vector<std::uint8_t>{1, 1, 2, 1, 0x50}));
  EXPECT_EQ(std::vector<std::uint8_t>(display.begin() + 5, display.begin() + 89), std::vector<std::uint8_t>(84, 0));
  EXPECT_NE(std::string(display.begin() + 89, display.end()).find("DST01"), std::string::npos);
}

TEST_F(Lx4740Test, OnlyWhatChangedIsSentAgain) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  EXPECT_TRUE(Press(panel, -1).empty()) << "a redraw with nothing changed sends nothing";
  const std::vector<std::vector<std::uint8_t>> sent = Press(panel, kSrc2);
  ASSERT_FALSE(Lamps(sent).empty());
  EXPECT_EQ(Lamps(sent)[3 + kSrc2], 0x26) << "the preset source";
  EXPECT_EQ(Lamps(sent)[3 + kTake], 0x15) << "TAKE lit in its colour";
  for (const auto& payload : sent) {
    EXPECT_FALSE(payload.size() == 381u && payload[2] == 1) << "the labels of buttons 15 to 29 did not change";
  }
}

TEST_F(Lx4740Test, ASourceAndTakeRouteTheDestination) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, ""));
  EXPECT_EQ(LampOf(panel, kTake), 0) << "no destination, nothing to take";
  Press(panel, kTake);
  Press(panel, kDst1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), kDst1Device);
  EXPECT_EQ(LampOf(panel, kDst1), 0x21);
  Press(panel, kSrc1);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 1);
  EXPECT_EQ(panel.State(), CLx4740::kXY);
}

// The distributor delivers notifications on threads of its own, also while a take of this panel's
// is still with it: such a delivery is not held up by the press that makes the take (a
// distributor that waits for its deliveries before it answers would hang the panel), and what it
// brings is shown once the press is done.
TEST_F(Lx4740Test, ANotificationDuringATakeDoesNotWaitForThePress) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  Press(panel, kSrc2);
  std::future<void> delivery;
  bool deliveredDuringTake = false;
  m_distributor->duringTake = [&](std::int32_t destination, const std::vector<LxDevTakeData2>& entries) {
    std::vector<LxDevNotifyData> routed;
    for (const LxDevTakeData2& entry : entries) {
      routed.push_back(Xpt(destination, entry.lDstVLID, entry.lSrcDevID, entry.lSrcVLID, sLxSuccess));
    }
    delivery = std::async(std::launch::async, [&panel, routed] {
      LxStatus status = sLxFailed;
      panel.DevNotifyEvent(routed, &status);
    });
    deliveredDuringTake = delivery.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
  };
  // Not Press: the lamps the delivery's refresh sends may already be out when the press
  // returns, and are read below.
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  delivery.wait();
  EXPECT_TRUE(deliveredDuringTake) << "the delivery waited for the press";
  // SRC02 is the destination's source now: its lamp goes active, within 10 s (a sanitizer build
  // is many times slower).
  bool shown = false;
  for (int wait = 0; wait < 1000 && !shown; ++wait) {
    for (const std::vector<std::uint8_t>& sent : m_session.Payloads(289)) {
      if (sent.size() == 3 + CLx4740::kButtons && sent[0] == 1 && (sent[3 + kSrc2] & 0xF0) == 0x20) shown = true;
    }
    if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(shown) << "the delivery's crosspoints shown after the take";
}

// A level shows the preset yellow (0x26) while it has a preset source, and its own colour again
// once the take completed (the notification brought the preset source).
TEST_F(Lx4740Test, LevelsAreYellowOnlyWhileTheyHaveAPreset) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  EXPECT_EQ(LampOf(panel, kSelect1), 0x20);
  Press(panel, kSrc1);
  EXPECT_EQ(LampOf(panel, kSelect1), 0x26);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  LxStatus status = sLxFailed;
  std::vector<LxDevNotifyData> routed;
  for (const LxDevTakeData2& entry : m_distributor->takes[0].entries) {
    routed.push_back(Xpt(kDst1Device, entry.lDstVLID, 1, entry.lSrcVLID, sLxSuccess));
  }
  panel.DevNotifyEvent(routed, &status);
  Press(panel, -1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 0);
  EXPECT_EQ(LampOf(panel, kSelect1), 0x20) << "no preset left after the take";
  EXPECT_EQ(LampOf(panel, kSelect2), 0x20);
}

// The fake distributor reports every destination locked by user 1: DEST LOCK shows "Un-" and
// asks for the release, DEST PROTECT stays dark (no level is free to protect) and does nothing.
TEST_F(Lx4740Test, DestLockAndProtectFollowTheLockState) {
  CLx4740 panel;
  const std::string protect = Button("DEST_PROTECT", 16);
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" + protect));
  EXPECT_EQ(LampOf(panel, kLock), 0x20);
  EXPECT_EQ(panel.LabelCells().Cell(kLock)->Line(1), "  Un-   ");
  EXPECT_EQ(LampOf(panel, 16), 0);
  Press(panel, 16);
  EXPECT_TRUE(m_distributor->lockProtects.empty()) << "a dark DEST PROTECT does nothing";
  Press(panel, kLock);
  ASSERT_EQ(m_distributor->lockProtects.size(), 1u);
  ASSERT_FALSE(m_distributor->lockProtects[0].empty());
  EXPECT_EQ(m_distributor->lockProtects[0][0].lDevID, kDst1Device);
  EXPECT_NE(m_distributor->lockProtects[0][0].eOperation, lprLxLock) << "the lock key releases a locked level";
}

// On a free destination both keys are lit without "Un-" and ask for their operation.
TEST_F(Lx4740Test, DestLockAndProtectOnAFreeDestination) {
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{1, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
  };
  struct Case {
    std::int32_t key;
    const char* line3;
    LxLockProtRel operation;
  };
  const std::string protect = Button("DEST_PROTECT", 16);
  for (const Case& c : {Case{kLock, "  Lock  ", lprLxLock}, Case{16, "Protect ", lprLxProtect}}) {
    m_distributor->lockProtects.clear();
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" + protect));
    EXPECT_EQ(LampOf(panel, c.key), 0x10) << c.line3;
    EXPECT_EQ(panel.LabelCells().Cell(c.key)->Line(1), std::string(8, ' '));
    EXPECT_EQ(panel.LabelCells().Cell(c.key)->Line(2), c.line3);
    Press(panel, c.key);
    ASSERT_EQ(m_distributor->lockProtects.size(), 1u) << c.line3;
    ASSERT_FALSE(m_distributor->lockProtects[0].empty());
    EXPECT_EQ(m_distributor->lockProtects[0][0].lDevID, kDst1Device);
    EXPECT_EQ(m_distributor->lockProtects[0][0].eOperation, c.operation) << c.line3;
  }
}

TEST_F(Lx4740Test, TheMultiDestinationListTakesToItsSelectedEntry) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "MULTI_DEST_LIMIT\t8\nMULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"
                           "MULTI_DEST_INDEX_ENTRY\t2\t34\tTRUE\tTRUE\n"));
  Press(panel, kMode);
  EXPECT_EQ(panel.State(), CLx4740::kMD);
  EXPECT_EQ(panel.LabelCells().Cell(kMode)->Line(1), " In MD  ");
  EXPECT_EQ(LampOf(panel, kMode), 0x11);
  EXPECT_EQ(panel.LabelCells().Cell(kSelect2)->Line(2), " DST02  ") << "an entry shows its destination";
  // The fake distributor's crosspoint answers leave every entry locked, by no user it names.
  EXPECT_EQ(LampOf(panel, kSelect1), 0x15) << "a locked entry, not selected";
  Press(panel, kSelect1);
  EXPECT_EQ(LampOf(panel, kSelect1), 0x25) << "selected";
  EXPECT_EQ(panel.LabelCells().Cell(kSelect1)->Line(0), " LOCKED ");
  EXPECT_EQ(panel.LabelCells().Cell(kSelect1)->Line(1), "   BY   ");
  EXPECT_EQ(panel.LabelCells().Cell(kSelect1)->Line(2), "Unknown ") << "the lock of no known user";
  Press(panel, kSrc2);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_EQ(panel.RouteBuilder()->MDRoute().CountSelectedEntries(), 0) << "without MD hold the selection ends";
  Press(panel, kMode);
  EXPECT_EQ(panel.State(), CLx4740::kXY);
}

// Levels fed from different sources mark the MD entry (its marker byte) and the XY page (the
// star before the levels), though every level is selected; one source on all marks neither.
TEST_F(Lx4740Test, LevelsFedFromDifferentSourcesMarkTheEntryAndTheXYPage) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\nMULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"));
  const auto marked = [&panel] {
    return std::pair{panel.Display()->Screen()[2 * 42 + 8] == '*', panel.LabelCells().Cell(kSelect1)->marker1 == 1};
  };
  LxStatus status = sLxFailed;
  panel.DevNotifyEvent({Xpt(kDst1Device, 1, 1, 1, sLxSuccess), Xpt(kDst1Device, 2, 1, 2, sLxSuccess)}, &status);
  Press(panel, -1);
  EXPECT_EQ(marked().first, false);
  panel.DevNotifyEvent({Xpt(kDst1Device, 2, 2, 2, sLxSuccess)}, &status);
  Press(panel, -1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().IsBreakaway(), false);
  EXPECT_EQ(marked().first, true) << "the XY page's star";
  Press(panel, kMode);
  EXPECT_EQ(marked().second, true) << "the entry's marker";
  panel.DevNotifyEvent({Xpt(kDst1Device, 2, 1, 2, sLxSuccess)}, &status);
  Press(panel, -1);
  EXPECT_EQ(marked().second, false);
}

// CAM (sources 1 to 8) and MON (destinations 33 to 48) of the demo site as device lists: BACK at
// 20 in blue, TAKE at 9 in source lists, the devices on the other buttons in index order.
TEST_F(Lx4740Test, CategoriesListTheirDevicesToChooseFrom) {
  CLx4740 panel;
  const std::string categories = "PAGE_NAME\t1\tHOME\n" + Button("CATEGORY", 18, "1\t0\t0\t1") +
                                 Button("CATEGORY", 19, "0\t3\t0\t3") + Button("CATEGORY", 16, "1\t0\t5\t1");
  ASSERT_TRUE(Start(panel, "", PanelPages() + categories));
  EXPECT_EQ(LampOf(panel, 18), 0x12);
  EXPECT_EQ(LampOf(panel, 16), 0) << "a category with a page of suffixes does nothing here";
  Press(panel, 19);
  EXPECT_EQ(panel.State(), CLx4740::kXYDestinationList);
  EXPECT_EQ(panel.LabelCells().Cell(1)->Line(1), " DST02  ");
  EXPECT_EQ(panel.LabelCells().Cell(15)->Line(1), " DST16  ");
  EXPECT_EQ(LampOf(panel, 29), 0) << "16 destinations fit one page";
  Press(panel, 1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 34);
  EXPECT_EQ(LampOf(panel, 1), 0x21) << "the current destination";
  Press(panel, 20);
  EXPECT_EQ(panel.State(), CLx4740::kXY) << "BACK on the first page leaves the list";

  Press(panel, 18);
  EXPECT_EQ(panel.State(), CLx4740::kXYSourceList);
  EXPECT_EQ(LampOf(panel, 20), 0x14);
  EXPECT_EQ(LampOf(panel, 9), 0) << "nothing to take yet";
  EXPECT_EQ(panel.LabelCells().Cell(9)->Line(1), "  TAKE  ");
  EXPECT_EQ(panel.LabelCells().Cell(8)->Line(1), std::string(8, ' ')) << "CAM has 8 sources, on 0 to 7";
  Press(panel, 2);
  EXPECT_EQ(LampOf(panel, 2), 0x26) << "the preset source";
  EXPECT_EQ(LampOf(panel, 9), 0x15);
  Press(panel, 9);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 34);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 3);
}

// LEVEL ASSIGN, a SELECTION for the source level, a SELECTION for the destination level: the
// preset source's video goes to DST01's second level, and the panel is back in XY.
TEST_F(Lx4740Test, LevelAssignMapsASourceLevelToADestinationLevel) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" +
                                                      Button("LEVEL_ASSIGN", 16)));
  Press(panel, kSrc2);
  EXPECT_EQ(LampOf(panel, 16), 0x10);
  Press(panel, 16);
  EXPECT_EQ(panel.State(), CLx4740::kLevelAssignSource);
  EXPECT_EQ(LampOf(panel, 16), 0x20);
  EXPECT_EQ(LampOf(panel, kSrc1), 0) << "only the assignment's keys are lit";
  Press(panel, kSelect1);
  EXPECT_EQ(panel.State(), CLx4740::kLevelAssignDestination);
  Press(panel, kSelect2);
  EXPECT_EQ(panel.State(), CLx4740::kXY);
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  EXPECT_EQ(route.GetPresetDeviceAtSlot(1), 2);
  EXPECT_EQ(route.GetPresetLevelAtSlot(1), route.GetDestLevelAtSlot(0)) << "the second level takes the first's source level";
  Press(panel, 16);
  Press(panel, kSelect1);
  Press(panel, 16);
  EXPECT_EQ(panel.State(), CLx4740::kXY) << "LEVEL ASSIGN again leaves the assignment";
}

// LEVELS CONTRACT takes the destination's levels in their groups (the demo's devices have no
// groups, so every level stays one of its own group) and clears the selected presets; LEVEL
// EXPANDER goes back to single levels with the first level's preset source. The two keys light
// in turn, LEVEL ASSIGN only with single levels, and a preset made in between keeps the mode.
TEST_F(Lx4740Test, LevelsContractAndExpanderSwitchTheLevelsBetweenGroupsAndSingleLevels) {
  constexpr std::int32_t kExpander = 16, kContract = 17, kAssign = 18;
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" +
                                                      Button("LEVEL_EXPANDER", kExpander) +
                                                      Button("LEVELS_CONTRACT", kContract) +
                                                      Button("LEVEL_ASSIGN", kAssign)));
  CRouteBuilder& builder = *panel.RouteBuilder();
  CSingleDstRoute& route = builder.XYRoute();
  Press(panel, kSrc2);
  EXPECT_FALSE(builder.GroupedLevelMode());
  EXPECT_EQ(LampOf(panel, kExpander), 0);
  EXPECT_EQ(LampOf(panel, kContract), 0x10);
  EXPECT_EQ(LampOf(panel, kAssign), 0x10);

  Press(panel, kContract);
  EXPECT_TRUE(builder.GroupedLevelMode());
  EXPECT_TRUE(route.LastPresetContracted());
  EXPECT_EQ(route.CountTakeableLevels(), 0) << "the selected levels' presets are cleared";
  EXPECT_EQ(LampOf(panel, kExpander), 0x10);
  EXPECT_EQ(LampOf(panel, kContract), 0);
  Press(panel, kSrc1);
  EXPECT_TRUE(builder.GroupedLevelMode()) << "a source preset with the levels contracted keeps them so";
  EXPECT_GT(route.CountTakeableLevels(), 0);
  EXPECT_EQ(LampOf(panel, kAssign), 0) << "no level assignment on grouped levels";

  Press(panel, kExpander);
  EXPECT_FALSE(builder.GroupedLevelMode());
  EXPECT_FALSE(route.LastPresetContracted());
  EXPECT_EQ(route.GetPresetDeviceAtSlot(0), 1) << "the first level's preset source preset again";
  EXPECT_EQ(LampOf(panel, kExpander), 0);
  EXPECT_EQ(LampOf(panel, kContract), 0x10);
  EXPECT_EQ(LampOf(panel, kAssign), 0x10);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 1);
}

// A configured category that the database lacks lists nothing and holds no device: it is not
// taken for the first category (CAM, whose SRC01 is the current source here).
TEST_F(Lx4740Test, ACategoryTheDatabaseLacksIsNoCategory) {
  constexpr std::int32_t kMissing = 18;
  CLx4740 panel;
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{1, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
  };
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" +
                                                      Button("CATEGORY", kMissing, "77\t0\t0\t1")));
  EXPECT_EQ(LampOf(panel, kMissing), 0x12) << "lit, not active: SRC01 is no source of it";
  Press(panel, kMissing);
  ASSERT_EQ(panel.State(), CLx4740::kXYSourceList);
  EXPECT_EQ(panel.LabelCells().Cell(0)->Line(1), std::string(8, ' '));
  EXPECT_EQ(LampOf(panel, 0), 0);
}

// A CATEGORY with a page of suffix keys (page 3 here): the suffixes spell a source of CAM (its
// suffix "2" names SRC02), CLEAR takes the last one back, TAKE takes, BACK returns.
TEST_F(Lx4740Test, SuffixKeysSpellTheDeviceOnTheirPage) {
  CLx4740 panel;
  const std::string pages = PanelPages() + "PAGE_NAME\t1\tHOME\n" + Button("CATEGORY", 18, "1\t0\t3\t1") +
                            "PAGE_NAME\t3\tCAM\n" + Button("CATEGORY", 0, "0\t0\t1\t1") +
                            Button("CATEGORY", 1, "0\t0\t2\t1") + Button("BACK", 5) + Button("TAKE", 6) +
                            Button("CLEAR", 7);
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", pages));
  EXPECT_EQ(LampOf(panel, 18), 0x12);
  Press(panel, 18);
  EXPECT_EQ(panel.State(), CLx4740::kXYSourceDescriptor);
  EXPECT_EQ(panel.CurrentPage(), 3);
  EXPECT_EQ(LampOf(panel, 6), 0) << "nothing spelled, nothing to take";
  Press(panel, 1);
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  EXPECT_EQ(route.GetPresetDeviceAtSlot(0), 2) << "CAM's \"2\" is SRC02";
  EXPECT_EQ(LampOf(panel, 6), 0x10);
  Press(panel, 6);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  Press(panel, 5);
  EXPECT_EQ(panel.State(), CLx4740::kXY);
  EXPECT_EQ(panel.CurrentPage(), 1);
}

// A descriptor that names no device leaves no preset: after CLEAR took the last suffix back,
// TAKE is dark and takes nothing.
TEST_F(Lx4740Test, ADescriptorThatNamesNoDeviceClearsThePreset) {
  CLx4740 panel;
  const std::string pages = PanelPages() + "PAGE_NAME\t1\tHOME\n" + Button("CATEGORY", 18, "1\t0\t3\t1") +
                            "PAGE_NAME\t3\tCAM\n" + Button("CATEGORY", 0, "0\t0\t1\t1") +
                            Button("CATEGORY", 1, "0\t0\t2\t1") + Button("TAKE", 6) + Button("CLEAR", 7);
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", pages));
  CSingleDstRoute& route = panel.RouteBuilder()->XYRoute();
  Press(panel, 18);
  Press(panel, 1);
  ASSERT_EQ(route.GetPresetDeviceAtSlot(0), 2);
  Press(panel, 7);
  EXPECT_EQ(route.GetPresetDeviceAtSlot(0), 0) << "the descriptor is empty again";
  EXPECT_EQ(LampOf(panel, 6), 0);
  Press(panel, 6);
  EXPECT_TRUE(m_distributor->takes.empty());
}

// MD PAGING MODE opens a page of digit keys (page 4 here); with 2 SELECTION buttons and an MD
// limit of 24 there are 12 pages: after 1, only 0 to 2 go on.
TEST_F(Lx4740Test, TheMDPageNumberIsTypedOnDigitKeys) {
  CLx4740 panel;
  std::string pages = PanelPages() + "PAGE_NAME\t1\tHOME\n" + Button("MD_PAGING_MODE", 18, "0\t0\t4\t0") +
                      "PAGE_NAME\t4\tDIGITS\n" + Button("BACK", 15) + Button("CLEAR", 16);
  for (std::int32_t key = 1; key <= 10; ++key) pages += Button("CATEGORY", key - 1, "0\t0\t" + std::to_string(key) + "\t1");
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_MD_MODE\nMULTI_DEST_LIMIT\t24\n"
                           "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\nMULTI_DEST_INDEX_ENTRY\t23\t34\tTRUE\tTRUE\n",
                    pages));
  ASSERT_EQ(panel.State(), CLx4740::kMD);
  EXPECT_EQ(panel.LabelCells().Cell(kSelect1)->Line(2), " DST01  ") << "entry 1 on the first selection button";
  Press(panel, 18);
  ASSERT_EQ(panel.State(), CLx4740::kMDPageNumber);
  EXPECT_EQ(LampOf(panel, 16), 0) << "CLEAR with nothing typed";
  Press(panel, 0);  // digit 1
  for (std::int32_t key = 1; key <= 10; ++key) {
    const bool lit = key == 1 || key == 2 || key == 10;
    EXPECT_EQ(LampOf(panel, key - 1), lit ? 0x12 : 0) << "digit " << key % 10;
  }
  Press(panel, 1);  // 12: the last page, from the 23rd entry
  Press(panel, 15);
  EXPECT_EQ(panel.State(), CLx4740::kMD);
  EXPECT_EQ(panel.CurrentPage(), 1);
  EXPECT_EQ(panel.LabelCells().Cell(kSelect1)->Line(2), " DST02  ") << "entry 23 on the first selection button";
}

TEST_F(Lx4740Test, TheDefaultDestinationPicksTheStartDestination) {
  struct Case {
    const char* line;
    std::int32_t destination;
  };
  const Case cases[] = {{"DEFAULT_DST\t33\t34\n", 33}, {"DEFAULT_DST\t-1\t34\n", 34}, {"DEFAULT_DST\t0\t0\n", 0}};
  for (const Case& c : cases) {
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, c.line));
    EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), c.destination) << c.line;
  }
}

// DEFAULT STATE without a configured destination leaves the panel with none.
TEST_F(Lx4740Test, DefaultStateWithoutAConfiguredDestinationClearsTheChosenOne) {
  constexpr std::int32_t kDefault = 16;
  for (const char* line : {"", "DEFAULT_DST\t0\t0\n"}) {
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, line, PanelPages() + "PAGE_NAME\t1\tHOME\n" + Button("DEFAULT_STATE", kDefault)));
    Press(panel, kDst2);
    ASSERT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 34);
    Press(panel, kDefault);
    EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 0) << line;
    EXPECT_EQ(LampOf(panel, kDst2), 0x11) << line;
  }
}

// The configured take modes are the modes of the takes; a semi-automatic take refused for a
// level in use offers a retry and keeps the take flags (BROADCAST), a manual one drops them.
TEST_F(Lx4740Test, TakesUseTheConfiguredModesAndOnlyARetryKeepsTheTakeFlags) {
  constexpr std::int32_t kBroadcast = 16;
  struct Case {
    const char* mode;
    LxTakeMode expected;
    std::uint8_t flagOfTheNextTake;
  };
  for (const Case& c : {Case{"AUTOMATIC", tmLxAutomatic, 0}, Case{"SEMIAUTOMATIC", tmLxSemiautomatic, 2},
                        Case{"MANUAL", tmLxManual, 0}}) {
    m_distributor->takes.clear();
    m_distributor->answer = [](const LxDevTakeData2&) { return sLxDestinationInUse; };
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, std::string("DEFAULT_DST\t33\t0\nXY_TAKE_MODE\t") + c.mode + "\n",
                      PanelPages() + "PAGE_NAME\t1\tHOME\n" + Button("BROADCAST", kBroadcast)));
    Press(panel, kBroadcast);
    Press(panel, kSrc1);
    Press(panel, kTake);
    m_distributor->answer = nullptr;
    Press(panel, kSrc1);
    Press(panel, kTake);
    ASSERT_EQ(m_distributor->takes.size(), 2u) << c.mode;
    ASSERT_FALSE(m_distributor->takes[0].entries.empty());
    EXPECT_EQ(m_distributor->takes[0].entries[0].eTakeMode, c.expected) << c.mode;
    EXPECT_EQ(m_distributor->takes[0].entries[0].oTakeFlags.cMCRouterFlag, 2) << c.mode;
    ASSERT_FALSE(m_distributor->takes[1].entries.empty());
    EXPECT_EQ(m_distributor->takes[1].entries[0].oTakeFlags.cMCRouterFlag, c.flagOfTheNextTake) << c.mode;
  }
}

TEST_F(Lx4740Test, MDTakesUseTheConfiguredMDMode) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_MD_MODE\nMULTI_DEST_TAKE_MODE\tMANUAL\nXY_TAKE_MODE\tAUTOMATIC\n"
                           "MULTI_DEST_INDEX_ENTRY\t1\t33\tTRUE\tTRUE\n"));
  Press(panel, kSelect1);
  Press(panel, kSrc2);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  ASSERT_FALSE(m_distributor->takes[0].entries.empty());
  EXPECT_EQ(m_distributor->takes[0].entries[0].eTakeMode, tmLxManual);
}

// The two flags of an MD slot, selectable then user-definable, in every combination: a slot
// that is not selectable is dark and ignores SELECTION, a fixed one keeps its destination when
// a DESTINATION is pressed after it was selected.
TEST_F(Lx4740Test, MDIndexEntryFlagsAreSelectableThenUserDefinable) {
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTAndLPRInfo{1, destination.lVLID, {lprLxRelease, 0}, sLxSuccess, {}};
  };
  for (const testing::MultiDestFlagCase& c : testing::kMultiDestFlagCases) {
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, std::string("PANEL_CONFIG\tARDO_4701_MD_MODE\nMULTI_DEST_INDEX_ENTRY\t1\t33\t") +
                                 c.flags + "\n"));
    const CMultiDstRoute& list = panel.RouteBuilder()->MDRoute();
    EXPECT_EQ(list.IsSlotSelectable(0), c.selectable) << c.flags;
    EXPECT_EQ(list.IsSlotUserDefinable(0), c.userDefinable) << c.flags;
    EXPECT_EQ(LampOf(panel, kSelect1) != 0, c.selectable) << c.flags;
    Press(panel, kSelect1);
    EXPECT_EQ(list.CountSelectedEntries(), c.selectable ? 1 : 0) << c.flags;
    Press(panel, kDst2);
    ASSERT_NE(list.FindEntryAtSlot(0), nullptr);
    EXPECT_EQ(list.FindEntryAtSlot(0)->DestinationDevice(), c.selectable && c.userDefinable ? 34 : 33) << c.flags;
  }
}

// Twelve queued messages fill more than the 8 lines of the information page: PAGE DOWN is lit
// as the page is first shown and moves it on by 8 lines, PAGE UP back.
TEST_F(Lx4740Test, TheInformationPageScrollsByEightLines) {
  constexpr std::int32_t kPageUp = 16, kPageDown = 17;
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n", PanelPages() + "PAGE_NAME\t1\tHOME\n" +
                                                      Button("PAGE_UP", kPageUp) + Button("PAGE_DOWN", kPageDown)));
  for (int n = 1; n <= 12; ++n) panel.RouteBuilder()->PostUserMessage("MESSAGE " + std::to_string(n));
  Press(panel, -1);
  Press(panel, kInfo);
  ASSERT_EQ(panel.State(), CLx4740::kInformation);
  const auto line = [&panel](int number) { return panel.Display()->Screen().substr(number * 42, 42); };
  EXPECT_EQ(line(0).substr(0, 9), "MESSAGE 1");
  EXPECT_EQ(LampOf(panel, kPageDown), 0x10);
  EXPECT_EQ(LampOf(panel, kPageUp), 0);
  Press(panel, kPageDown);
  EXPECT_EQ(line(0).substr(0, 9), "MESSAGE 9");
  EXPECT_EQ(LampOf(panel, kPageUp), 0x10);
  Press(panel, kPageUp);
  EXPECT_EQ(line(0).substr(0, 10), "MESSAGE 1 ");
}

TEST_F(Lx4740Test, NavigationChangesPageAndBackReturns) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, ""));
  Press(panel, kNavigate);
  EXPECT_EQ(panel.CurrentPage(), 2);
  Press(panel, 0);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().DestinationDevice(), 0);
  Press(panel, kBack);
  EXPECT_EQ(panel.CurrentPage(), 1);
  EXPECT_EQ(panel.Buttons().GetButton(kSrc1)->params[0], 1) << "the home page's buttons act again";
}

TEST_F(Lx4740Test, ThePanelLockLeavesOnlyItsButtonToUnlock) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  const std::vector<std::vector<std::uint8_t>> sent = Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4740::kPanelLocked);
  EXPECT_EQ(Lamps(sent), LampMessage({{kPanelLock, 0x10}}));
  EXPECT_EQ(panel.LabelCells().Cell(kPanelLock)->Line(0), " UNLOCK ");
  EXPECT_EQ(panel.LabelCells().Cell(kPanelLock)->Line(2), " PANEL  ");
  EXPECT_EQ(panel.LabelCells().Cell(kSrc1)->Line(1), std::string(8, ' '));
  Press(panel, kSrc1);
  Press(panel, kTake);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().CountTakeableLevels(), 0) << "a dark button does nothing";
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4740::kXY);
  EXPECT_EQ(LampOf(panel, kSrc1), 0x12);
}

TEST_F(Lx4740Test, ASalvoIsArmedThenTakenOrLeft) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  Press(panel, kSalvo);
  EXPECT_EQ(panel.State(), CLx4740::kSalvoArmed);
  EXPECT_EQ(LampOf(panel, kSalvo), 0x20) << "the armed salvo's button";
  Press(panel, kSalvo);
  EXPECT_EQ(panel.State(), CLx4740::kXY) << "its button again leaves the salvo";
  EXPECT_TRUE(m_distributor->salvos.empty());
  Press(panel, kSalvo);
  Press(panel, kTake);
  EXPECT_EQ(m_distributor->salvos, std::vector<std::int32_t>{1});
  EXPECT_EQ(panel.State(), CLx4740::kXY);
}

TEST_F(Lx4740Test, ThePanelIdIsChangedFromTheMenuOnlyWithUserProgram) {
  struct Case {
    const char* config;
    std::vector<std::int32_t> keys;
    std::vector<std::pair<std::int32_t, std::int32_t>> renumbered;
  };
  const Case cases[] = {
      {"", {2, 1, 21, 22, 23, 9, 24, 23, 22, 21, 9}, {{kPanelId, 123}}},  // SAVE, then the system PIN 4321
      {"", {2, 1, 9}, {}},  // SAVE with nothing typed only goes back
      {"USER_PROGRAM\tFALSE\n", {2, 1, 21, 22, 23}, {}},  // the ID key does nothing
  };
  for (const Case& c : cases) {
    m_host.changes.clear();
    CLx4740 panel;
    ASSERT_TRUE(Start(panel, c.config, PanelPages(), "LX4740", kPin));
    Press(panel, kMenu);
    for (std::int32_t key : c.keys) Press(panel, key);
    EXPECT_EQ(m_host.changes, c.renumbered) << c.config;
    EXPECT_EQ(panel.Menu().CurrentPage(), CLabelPanelMenu::kPanel) << c.config;
  }
}

TEST_F(Lx4740Test, TheKeypadShowsTheTypedId) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, ""));
  for (std::int32_t key : std::vector<std::int32_t>{kMenu, 2, 1, 21, 22, 23}) Press(panel, key);
  EXPECT_EQ(panel.Menu().KeypadNumber(), 123);
  EXPECT_EQ(panel.LabelCells().Cell(1)->Line(2), "_____123");
  Press(panel, 8);
  EXPECT_EQ(panel.Menu().KeypadNumber(), 0) << "CANCEL";
}

TEST_F(Lx4740Test, TheLcdColourPageStepsLevelsAndSavesThem) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, ""));
  for (std::int32_t key : std::vector<std::int32_t>{kMenu, 3, 0}) Press(panel, key);
  EXPECT_EQ(LampOf(panel, 29), 0x12) << "DARKER in GREEN's low lamp";
  EXPECT_EQ(LampOf(panel, 19), 0) << "GREEN high is already at its brightest";
  EXPECT_EQ(panel.LabelCells().Cell(0)->marker1, 1);
  const std::vector<std::vector<std::uint8_t>> illumination = Press(panel, 29, 290);
  EXPECT_EQ(panel.LcdLevels()[0], 2);
  ASSERT_EQ(illumination.size(), 1u);
  EXPECT_EQ(illumination[0], (std::vector<std::uint8_t>{16, 0x20, 100, 0x10, 40, 0x50, 2, 0x60, 3, 0x70, 1,
                                                         0x80, 3, 0x90, 1, 0xA0, 3, 0xB0, 1, 0xC0, 3, 0xD0, 1,
                                                         0xE0, 3, 0x30, 1, 0x31, 3, 0xF0, 1, 0xF1, 3}));
  EXPECT_EQ(LampOf(panel, 29), 0) << "GREEN high cannot get darker than its low level allows";
  EXPECT_EQ(LampOf(panel, 19), 0x22);
  Press(panel, 8);  // SAVE
  EXPECT_NE(LocalFile().find("PANEL_LCD_ILLUMINATION\t2\t3\t1\t3"), std::string::npos) << LocalFile();
}

TEST_F(Lx4740Test, TheLocalFileIsReadAndRewritten) {
  std::filesystem::create_directories(LocalPath().parent_path());
  std::ofstream(LocalPath()) << "PANEL_BUTTON_ILLUMINATION\t40\t60\n"
                                "PANEL_LCD_ILLUMINATION\t2\t2\t1\t3\t1\t3\t1\t3\t1\t3\t1\t3\t1\t2\n"
                                "LOCAL_SALVO_INDEX_ENTRY\t3\tMY SALVO\t../../etc/passwd\n";
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, ""));
  EXPECT_EQ(panel.ButtonIllumination(), (LabelPanelIllumination{100, 40})) << "low not below high";
  EXPECT_EQ(panel.LcdLevels()[1], 2);
  const SalvoEntry* salvo = panel.RouteBuilder()->GetSalvoByIndex(3);
  ASSERT_NE(salvo, nullptr);
  EXPECT_EQ(salvo->filePath, (m_folder / ("panel_id" + std::to_string(kPanelId)) / "localsalvos/passwd").string())
      << "a salvo file stays in the panel's salvo folder";
  Press(panel, kMenu);  // the menu saves the settings
  const std::string saved = LocalFile();
  EXPECT_EQ(saved.rfind("COMMENT\t", 0), 0u) << saved;
  EXPECT_NE(saved.find("DEVICE_TYPE\tLX4740\n"), std::string::npos);
  EXPECT_NE(saved.find("PANEL_BUTTON_ILLUMINATION\t100\t40\n"), std::string::npos);
  EXPECT_NE(saved.find("LOCAL_SALVO_INDEX_ENTRY\t3\tMY SALVO\tpasswd\n"), std::string::npos) << saved;
}

TEST_F(Lx4740Test, PressesDuringADownloadDoNothing) {
  CLx4740 panel;
  ASSERT_TRUE(Start(panel, "DEFAULT_DST\t33\t0\n"));
  panel.PostPanelMessage(PanelUpdate::kDownloadStarted);
  m_session.Take();
  Press(panel, kSrc1);
  Press(panel, kTake);
  EXPECT_TRUE(m_distributor->takes.empty());
  EXPECT_EQ(panel.PostPanelMessage(static_cast<PanelUpdate>(4)), S_OK) << "counted, not acted on";
}

}  // namespace
}  // namespace lx::panel
