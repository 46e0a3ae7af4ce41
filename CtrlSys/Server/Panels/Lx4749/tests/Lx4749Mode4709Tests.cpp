// The 4749 in the 4709's behaviour on the demo site's local database and an in-process
// distributor: names spelled by a category and its suffixes (CAM's devices have the descriptors
// "1", "2", ...), stepping through a category, salvos, the level state and the panel lock.
#include <gtest/gtest.h>

#include "Lx4749.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel::mode4709_tests {
namespace {

// Button indexes of the normal page. In the menu the same indexes get other meanings: 0, 1 and 2
// type the digits 1, 2 and 3, and the illumination page also uses 11, 16 and 20.
enum Key : std::int32_t {
  kCam = 0, kSuffix1 = 1, kSuffix2 = 2, kClear = 3, kTake = 4, kSalvo = 5, kPageUp = 6, kPageDown = 7,
  kLevelMode = 8, kLock = 9, kSrc1 = 10, kSideToggle = 11, kMenu = 12, kLevel2 = 13,
};

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

// The category key names a category for the source side only (1, CAM); its destination parameter
// is 0. Nothing is configured above index 13, so any button found at 16 or 20 was made by the
// menu.
std::string Page() {
  return "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", kCam, "1\t0\t0\t0") + Button("CATEGORY", kSuffix1, "0\t0\t0\t1") +
         Button("CATEGORY", kSuffix2, "0\t0\t0\t2") + Button("CLEAR", kClear) + Button("TAKE", kTake) +
         Button("SALVO", kSalvo) + Button("PAGE_UP", kPageUp) + Button("PAGE_DOWN", kPageDown) +
         Button("LEVEL_MODE", kLevelMode) + Button("PANEL_LOCK", kLock) + Button("SOURCE", kSrc1, "1\t0\t0\t0") +
         Button("SRC_DST_MODE", kSideToggle) + Button("MENU", kMenu) + Button("LEVEL", kLevel2, "2\t0\t0\t0");
}

class Lx4749Mode4709Test : public testing::PanelModelTestSite {
 protected:
  // The base's set-up is hidden by this function and has to be called explicitly before the
  // suffixes are added.
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }
  // Starts the panel in the 4709's behaviour with destination 33 (DST01) and a salvo list of one
  // entry. Lines of the test's own follow the common ones.
  bool Start(CLx4749& panel, const std::string& config = "") {
    const bool started = panel.Initialize(StartParams(
        Page() + "PANEL_BEHAVIOR_MODEL\tPANEL_4709_MODE\nDEFAULT_DST\t33\t0\nSALVO_LIST\t1\n" + config, "LX4749"));
    m_session.Take();
    return started;
  }
  static std::uint8_t Lamp(CLx4749& panel, std::int32_t button) { return LampByte(*panel.Buttons().GetButton(button)); }
  // The source waiting for a take, read at the route's first available slot. A value of 0 or less
  // means that nothing is preset, so the tests compare with EXPECT_LE rather than with one fixed
  // number.
  static std::int32_t Preset(CLx4749& panel) {
    const CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
    return xy.GetPresetDeviceAtSlot(xy.FirstAvailableSlot());
  }
};

TEST_F(Lx4749Mode4709Test, ACategoryAndItsSuffixesNameTheSourceAndClearTakesThemOffAgain) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_EQ(panel.State(), CLx4749::k4709Source) << "a default destination starts in the source mode";
  EXPECT_EQ(Lamp(panel, kSuffix2), kLampDark) << "a suffix key needs a category";
  panel.PressButton(kCam);
  EXPECT_EQ(panel.SelectedCategory(), 1);
  panel.PressButton(kSuffix2);
  EXPECT_EQ(panel.Descriptor(), "2");
  EXPECT_EQ(Preset(panel), 2) << "CAM's device with descriptor 2 is preset";
  EXPECT_EQ(Lamp(panel, kSuffix1), kLampDark) << "\"21\" names no device";
  // The dark key is also refused when pressed: "21" would name no CAM device, so the descriptor
  // stays "2" and the preset is kept.
  panel.PressButton(kSuffix1);
  EXPECT_EQ(panel.Descriptor(), "2");
  panel.PressButton(kClear);
  EXPECT_EQ(panel.Descriptor(), "");
  // Taking off the suffix also withdraws the preset, so a following take could not send the device
  // of a name no longer on the display. The server mode's destination, in contrast, stays when its
  // name is emptied.
  EXPECT_LE(Preset(panel), 0) << "the shorter name names no device";
  EXPECT_EQ(panel.SelectedCategory(), 1);
  panel.PressButton(kClear);
  EXPECT_EQ(panel.SelectedCategory(), 0) << "with no suffix left CLEAR leaves the category";
  EXPECT_EQ(panel.State(), CLx4749::k4709Source);
}

// A name emptied by a take forgets its suffixes: the next name's CLEAR takes off only its own.
TEST_F(Lx4749Mode4709Test, ANameEmptiedByATakeForgetsItsSuffixes) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  // CAM and "2" preset device 2, and the take sends it and empties the name, category included.
  for (std::int32_t key : {kCam, kSuffix2, kTake}) panel.PressButton(key);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 2);
  EXPECT_EQ(panel.SelectedCategory(), 0);
  for (std::int32_t key : {kCam, kSuffix1, kClear}) panel.PressButton(key);
  EXPECT_EQ(panel.Descriptor(), "");
  EXPECT_EQ(panel.SelectedCategory(), 1);
  // The first CLEAR took off the new name's "1". A length left over from the earlier "2" would be
  // popped here instead, and the category would stay at 1.
  panel.PressButton(kClear);
  EXPECT_EQ(panel.SelectedCategory(), 0) << "no length of the earlier name was left to pop";
}

TEST_F(Lx4749Mode4709Test, PageKeysStepThroughTheCategoryAndWrap) {
  // Frozen time makes the 150 ms limit between steps exact: advancing by 200 lets a step through,
  // advancing by 100 does not.
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  EXPECT_EQ(Lamp(panel, kPageDown), kLampDark) << "no category to step through";
  panel.PressButton(kCam);
  panel.PressButton(kPageDown);
  EXPECT_EQ(Preset(panel), 1) << "the first press shows the category's first device";
  clock.Advance(200);
  panel.PressButton(kPageDown);
  EXPECT_EQ(Preset(panel), 2);
  clock.Advance(100);
  panel.PressButton(kPageDown);
  EXPECT_EQ(Preset(panel), 2) << "a step within 150 ms is ignored";
  // The first page-up goes from device 2 to 1, the second wraps from 1 to the category's last
  // device.
  for (std::int32_t step = 0; step < 2; ++step) {
    clock.Advance(200);
    panel.PressButton(kPageUp);
  }
  // Compared with 2 rather than with an exact number, so the test doesn't depend on how many
  // devices CAM holds.
  EXPECT_GT(Preset(panel), 2) << "back from the first device to the last";
}

TEST_F(Lx4749Mode4709Test, TheSalvoPositionStaysWithinTheListAndTakeNeedsOne) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kSalvo);
  ASSERT_EQ(panel.State(), CLx4749::k4709Salvo);
  // Pressed before any page-down, while the list has no current salvo, so nothing may reach the
  // distributor.
  panel.PressButton(kTake);
  EXPECT_TRUE(m_distributor->salvos.empty()) << "no salvo chosen";
  EXPECT_EQ(Lamp(panel, kPageUp), kLampDark);
  // Three accepted steps in a list of one: the first chooses the salvo and the other two must stay
  // on it. Unlike the devices of a category, the salvo list does not wrap.
  for (std::int32_t step = 0; step < 3; ++step) {
    clock.Advance(200);
    panel.PressButton(kPageDown);
  }
  EXPECT_EQ(panel.SalvoIndex(), 1) << "the list's one salvo is its end";
  EXPECT_NE(panel.DisplayText().find("SALVO   DEMO"), std::string::npos) << panel.DisplayText();
  panel.PressButton(kTake);
  EXPECT_EQ(m_distributor->salvos.size(), 1u);
  panel.PressButton(kClear);
  EXPECT_EQ(panel.State(), CLx4749::k4709Source);
}

// DST01's three levels: page-up steps 0, 1, 2, then all levels; page-down from 0 goes to all.
TEST_F(Lx4749Mode4709Test, TheLevelStateStepsThroughTheLevelsAndAll) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
  panel.PressButton(kLevelMode);
  ASSERT_EQ(panel.State(), CLx4749::k4709Level);
  // Entering the level state selects the first level alone, which already puts the route in
  // breakaway. Slots count from 0, and -1 stands for all levels.
  EXPECT_EQ(panel.LevelSlot(), 0);
  EXPECT_EQ(xy.CountSelectedLevels(), 1);
  // Page-up goes through 0, 1, 2, -1 and back to 0. The clock isn't advanced between these
  // presses, as level steps need no waiting time.
  for (std::int32_t slot : {1, 2, -1, 0}) {
    panel.PressButton(kPageUp);
    EXPECT_EQ(panel.LevelSlot(), slot);
  }
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.LevelSlot(), -1);
  // The display has 32 characters, so position 24 starts its last field of eight.
  EXPECT_EQ(panel.DisplayText().substr(24), "AllLevel");
  EXPECT_EQ(xy.CountSelectedLevels(), 3);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.LevelSlot(), 2);
}

// With its RETURN_ options a breakaway take, or the level state, returns to all levels after 30 s
// (the level state to the source mode); meanwhile MENU and the lock are dark. Without them the
// take returns at once and MENU is lit.
TEST_F(Lx4749Mode4709Test, TheReturnTimersGoBackToAllLevelsAfterTheirTime) {
  // Three runs: the take's timer, the take without any option, and the level state's timer. The
  // middle one shows that it is the option that delays the return.
  struct Case {
    const char* config;
    bool levelState;  // the timer of the level state rather than of the take
    bool timed;
  } const cases[] = {
      {"RETURN_ALLLEVEL_AFTER_TAKE_AND_TIMEOUT\tTRUE\n", false, true},
      {"", false, false},
      {"RETURN_FROM_BREAKAWAY_STATUS_AFTER_TIMEOUT\tTRUE\n", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    FrozenTickCountForTest clock(100000);
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, c.config));
    CSingleDstRoute& xy = panel.RouteBuilder()->XYRoute();
    EXPECT_EQ(Lamp(panel, kMenu), 0x12);
    panel.PressButton(kLevelMode);  // one level: breakaway
    ASSERT_EQ(xy.CountSelectedLevels(), 1);
    if (!c.levelState) {
      // Leaves the level state before the take, so that only the timer belonging to the take can
      // be running.
      panel.PressButton(kSideToggle);  // back to the source mode, the level kept
      panel.PressButton(kSrc1);
      panel.PressButton(kTake);
      ASSERT_EQ(m_distributor->takes.size(), 1u);
      m_distributor->takes.clear();
    }
    if (!c.timed) {
      EXPECT_EQ(xy.CountSelectedLevels(), 3) << "all levels again at once";
      continue;
    }
    EXPECT_EQ(xy.CountSelectedLevels(), 1) << "the breakaway stays for a while";
    EXPECT_EQ(Lamp(panel, kMenu), kLampDark);
    EXPECT_EQ(Lamp(panel, kLock), kLampDark);
    // Advancing the clock runs nothing by itself; the posted message gives the panel its chance to
    // check the timer. After 29000 ms the single level is still selected, and at exactly 30000 the
    // time counts as over.
    clock.Advance(29000);
    panel.PostPanelMessage(PanelUpdate::kNotification);
    EXPECT_EQ(xy.CountSelectedLevels(), 1);
    clock.Advance(1000);
    panel.PostPanelMessage(PanelUpdate::kNotification);
    EXPECT_EQ(xy.CountSelectedLevels(), 3);
    EXPECT_EQ(panel.State(), CLx4749::k4709Source);
    EXPECT_EQ(Lamp(panel, kMenu), 0x12);
  }
}

// In breakaway the text display shows the route of the level last chosen.
TEST_F(Lx4749Mode4709Test, InBreakawayTheDisplayShowsTheLevelChosen) {
  // Set before the panel starts, so the routes it shows come from here. Level 2 gets a source of
  // its own, which lets the displayed name tell which level is being shown.
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {  // SRC02 on level 2, SRC01 elsewhere
    return LxDevDstXPTAndLPRInfo{destination.lVLID == 2 ? 2 : 1, destination.lVLID, {}, sLxSuccess, {}};
  };
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  panel.PressButton(kLevelMode);  // level 1 alone
  ASSERT_TRUE(panel.RouteBuilder()->XYRoute().IsBreakaway());
  EXPECT_EQ(panel.DisplayText().substr(0, 5), "SRC01") << panel.DisplayText();
  panel.PressButton(kSideToggle);
  // Adds level 2 to level 1 instead of replacing it. Both are now selected, and the display must
  // follow the later choice rather than the lower level.
  panel.PressButton(kLevel2);  // level 2 as well
  EXPECT_EQ(panel.DisplayText().substr(0, 5), "SRC02") << panel.DisplayText();
}

TEST_F(Lx4749Mode4709Test, TheLockedPanelAnswersOnlyItsLockKey) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  // The same key locks and unlocks, so while locked it has to stay lit, with its label changed, as
  // the only way out.
  panel.PressButton(kLock);
  ASSERT_EQ(panel.State(), CLx4749::k4709Locked);
  EXPECT_EQ(Lamp(panel, kLock), 0x25);
  EXPECT_EQ(panel.Label(kLock)->Line(0), " UNLOCK ");
  EXPECT_EQ(Lamp(panel, kSrc1), kLampDark);
  panel.PressButton(kSrc1);
  panel.PressButton(kSideToggle);
  EXPECT_EQ(panel.State(), CLx4749::k4709Locked);
  // The press of the source key was ignored altogether: it left no preset that a take could send
  // after unlocking.
  EXPECT_LE(Preset(panel), 0);
  panel.PressButton(kLock);
  EXPECT_EQ(panel.State(), CLx4749::k4709Source);
}

// What a press shows: the 28 lamps (sent when they changed) and the text display's 32 characters.
struct Shown {
  // The panel's complete lamp state after the press, filled in even when the press changed no lamp
  // and none were sent.
  std::vector<std::uint8_t> lamps;
  std::string text;
};

// Presses a key and sorts the payloads by length and leading bytes. A lamp payload is 3 bytes and
// 28 lamps and must equal the panel's own state; a text payload is 13 bytes and 32 characters. If
// several texts were sent the last one counts, and without one the text stays empty.
Shown Press(CLx4749& panel, testing::RecordingSession& session, std::int32_t key) {
  panel.PressButton(key);
  Shown shown;
  for (const std::vector<std::uint8_t>& payload : session.Payloads(289)) {
    if (payload.size() == 3 + 28 && payload[0] == 1 && payload[1] == 0 && payload[2] == 28) {
      EXPECT_EQ(std::vector<std::uint8_t>(payload.begin() + 3, payload.end()), panel.Lamps());
    } else if (payload.size() == 13 + 32 && payload[0] == 1 && payload[1] == 1 && payload[2] == 4) {
      EXPECT_EQ(payload[3], 0);
      EXPECT_EQ(payload[4], 32);
      shown.text.assign(payload.begin() + 13, payload.end());
    }
  }
  shown.lamps = panel.Lamps();
  return shown;
}

// Expected state of all 28 lamps: the listed buttons get their byte, the others 0. Button indexes
// must lie between 0 and 27.
std::vector<std::uint8_t> Lamps(std::initializer_list<std::pair<std::int32_t, std::uint8_t>> lit) {
  std::vector<std::uint8_t> lamps(28, 0);
  for (const auto& [button, lamp] : lit) lamps[static_cast<std::size_t>(button)] = lamp;
  return lamps;
}

// The menu's pages in turn, each against the lamps and the text it sends.
TEST_F(Lx4749Mode4709Test, MenuWalksItsPagesWithTheirKeys) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "USER_PROGRAM\tTRUE\n"));
  const std::string id = std::to_string(kPanelId);
  // The number right-aligned in eight places and filled with underscores: 12 becomes "______12".
  // An id of more than eight digits would make the subtraction wrap.
  const std::string idField = std::string(8 - id.size(), '_') + id;
  const std::vector<std::uint8_t> digits = Lamps({{0, 0x12}, {1, 0x12}, {2, 0x12}, {3, 0x12}, {4, 0x12}, {5, 0x12},
                                                  {6, 0x12}, {7, 0x12}, {8, 0x12}, {10, 0x12}, {kMenu, 0x22}});
  const std::vector<std::uint8_t> menuOnly = Lamps({{kMenu, 0x22}});
  struct Step {
    std::int32_t key;
    std::string text;  // the first 16 characters
    std::vector<std::uint8_t> lamps;
  };
  // MENU goes to the confirmation page only when a number has been typed. After 1 and 2 it asks to
  // cancel or save; after the cancel nothing is typed, so the next MENU goes straight on to the
  // panel name.
  const std::vector<Step> steps = {
      {kMenu, "Panel ID" + idField, digits},
      {0, "Panel ID_______1", digits},
      {1, "Panel ID______12", digits},
      {kMenu, "1 Cancel2   Save", Lamps({{0, 0x12}, {1, 0x12}, {kMenu, 0x22}})},
      {0, "Panel ID" + idField, digits},  // cancel: nothing typed any more
      {kMenu, "Pnl NameSTUDIO  ", menuOnly},
      {kMenu, "Usr ID         2", menuOnly},
  };
  for (const Step& step : steps) {
    const Shown shown = Press(panel, m_session, step.key);
    EXPECT_EQ(shown.text.substr(0, 16), step.text) << "after key " << step.key;
    EXPECT_EQ(shown.lamps, step.lamps) << "after key " << step.key;
  }
  EXPECT_EQ(panel.State(), CLx4749::k4709Menu);
  for (std::int32_t page = 0; page < 4; ++page) panel.PressButton(kMenu);  // user name and the versions
  const Shown levels = Press(panel, m_session, kMenu);
  EXPECT_EQ(levels.text.substr(0, 16), "Illum Lo     40%");
  // Keys 16 and 20 are lit here although Page() configures neither: the illumination page makes
  // them for itself.
  EXPECT_EQ(levels.lamps, Lamps({{0, 0x12}, {1, 0x12}, {2, 0x12}, {3, 0x12}, {4, 0x12}, {5, 0x12}, {6, 0x12},
                                 {7, 0x12}, {8, 0x12}, {9, 0x12}, {10, 0x11}, {11, 0x22}, {16, 0x12}, {20, 0x12},
                                 {kMenu, 0x22}}));
  panel.PressButton(kMenu);
  EXPECT_EQ(panel.State(), CLx4749::k4709Source) << "the menu cycle ends where it began";
  EXPECT_EQ(panel.SavedState(), CLx4749::k4709Menu);
  // Leaving the menu must both remove the buttons it added and give the configured ones their
  // functions back, as CAM on index 0 was a digit key meanwhile.
  EXPECT_EQ(panel.Buttons().GetButton(20)->index, -1) << "the keys the menu made are gone";
  EXPECT_EQ(panel.Buttons().GetButton(kCam)->function, ConfigTag("BCTG"));
}

// Typed digits keep the last eight; the lamp levels stay 10 apart and within 0 to 100.
TEST_F(Lx4749Mode4709Test, MenuKeepsEightDigitsAndTheLampLevelsApart) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "USER_PROGRAM\tTRUE\n"));
  panel.PressButton(kMenu);
  for (std::int32_t key : {0, 1, 2}) panel.PressButton(key);
  EXPECT_EQ(panel.Menu4709TypedNumber(), 123);
  // Twelve digits are typed in all, 123 followed by nine 1s. A ninth digit pushes out the oldest,
  // so 1, 2 and 3 are gone and eight 1s remain.
  for (std::int32_t digit = 0; digit < 9; ++digit) panel.PressButton(0);
  EXPECT_EQ(panel.Menu4709TypedNumber(), 11111111) << "123 and nine 1s: the last eight digits";
  panel.PressButton(kMenu);
  panel.PressButton(0);  // cancel on the confirmation page
  EXPECT_EQ(panel.Menu4709TypedNumber(), 0);
  // With nothing typed there is no confirmation page, so seven presses lead from the panel id
  // through name, user id and four more pages to the illumination page.
  for (std::int32_t page = 0; page < 7; ++page) panel.PressButton(kMenu);
  ASSERT_EQ(panel.Menu4709Page(), CSetupPages::kIlluminationPage);
  // Key 16 raises the level being edited, first the low one. It starts at 40, and the eight
  // presses would carry it past 90 if the high level of 100 did not hold it there.
  for (std::int32_t step = 0; step < 8; ++step) panel.PressButton(16);
  EXPECT_EQ(panel.Settings().illumination.lower, 90) << "the low level stops 10 below the high one";
  // Switches the editing to the high level; from here keys 16 and 20 raise and lower that one.
  panel.PressButton(11);
  // With the low level at 90, lowering from 100 would break the distance of 10, so the press
  // changes nothing.
  panel.PressButton(20);
  EXPECT_EQ(panel.Settings().illumination.upper, 100) << "the high level cannot come within 10 of the low one";
  panel.PressButton(16);
  EXPECT_EQ(panel.Settings().illumination.upper, 100) << "nor pass 100";
}

}  // namespace
}  // namespace lx::panel::mode4709_tests
