// The 4741 on the demo site's local database and an in-process distributor: its pages and
// keywords, the lamp and label messages byte for byte, routing presses, the paging mode, the
// panel lock and the set-up menu on its 18 buttons.
#include <gtest/gtest.h>

#include <fstream>

#include "Lx4741.h"
#include "PanelModelTestSite.h"

namespace lx::panel {
namespace {

constexpr std::int32_t kDst1Device = 33;  // DST01 on the demo site, three levels
// The menu tests type it as keys 5, 4, 3, 2, because digit d sits on button d + 1 of the keypad.
constexpr std::int32_t kPin = 4321;

// Button indexes on the home page. Indexes 11 to 16 are left free, and tests put their extra
// buttons there by opening page 1 again, which keeps the buttons already on it.
enum Key : std::int32_t {
  kSrc1 = 0, kSrc2 = 1, kDst1 = 2, kTake = 3, kMenu = 4, kPanelLock = 5, kMode = 6, kSelect1 = 7, kPageDown = 8,
  kPageUp = 9, kClear = 10, kLabelled = 17,
};

// Builds one tab-separated configuration line: the keyword, the function's name, the button index,
// then the parameters. Most functions use four numbers. USERDEFINED passes a longer string with
// its three label lines and a flag, so params is free text and the caller supplies its tabs.
std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

// A button line belongs to the last PAGE_NAME before it, so index 0 can be SRC01 on page 1 and
// SRC03 on page 2. The text ends inside page 2: a test that adds home page buttons must first
// repeat the PAGE_NAME line of page 1. The 2 in the PAGE_DOWN line is the page that key opens in
// the paging mode.
std::string PanelPages() {
  return "PAGE_NAME\t1\tHOME\n" + Button("SOURCE", kSrc1, "1\t0\t0\t1") + Button("SOURCE", kSrc2, "2\t0\t0\t1") +
         Button("DESTINATION", kDst1, "33\t0\t0\t3") + Button("TAKE", kTake, "0\t0\t0\t7") + Button("MENU", kMenu) +
         Button("PANEL_LOCK", kPanelLock) + Button("XY_MD_MODE", kMode) + Button("SELECTION", kSelect1) +
         Button("PAGE_DOWN", kPageDown, "2\t0\t0\t0") + Button("PAGE_UP", kPageUp) + Button("CLEAR", kClear) +
         Button("USERDEFINED", kLabelled, "0\t0\t0\t0\tONE\tTWO\tTHREE\tTRUE") + "PAGE_NAME\t2\tMORE\n" +
         Button("SOURCE", 0, "3\t0\t0\t1") + Button("PAGE_UP", kPageUp);
}

class Lx4741Test : public testing::PanelModelTestSite {
 protected:
  // Appends config to the common pages and starts the panel. The messages sent during start-up are
  // then taken out of the session, so a later check sees what its own presses caused. A test of
  // the start-up messages calls Initialize itself.
  bool Start(CLx4741& panel, const std::string& config, std::int32_t systemPin = 0) {
    LxPanelStartParams params = StartParams(PanelPages() + config, "LX4741");
    params.systemPin = systemPin;
    const bool started = panel.Initialize(params);
    m_session.Take();
    return started;
  }
  // Presses a button and returns the payloads of one message code. Code 289 carries the lamp and
  // label messages, 290 the LCD levels.
  std::vector<std::vector<std::uint8_t>> Press(CLx4741& panel, std::int32_t index, std::uint16_t code = 289) {
    panel.PressButton(index);
    return m_session.Payloads(code);
  }
  // Reads the lamp byte from the panel's own button, not from a sent message. Zero is a dark lamp,
  // and the tests use it to mean that the button is not offered.
  static std::uint8_t LampOf(CLx4741& panel, std::int32_t index) { return LampByte(*panel.Buttons().GetButton(index)); }
  // Returns the whole file, or an empty string if it cannot be opened, so a missing file shows up
  // as a failed search and not as a crash.
  std::string LocalFile() const {
    std::ifstream in(m_folder / ("panel_id" + std::to_string(kPanelId)) / "local.741");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

// Calls Initialize directly, as Start would drop the two messages this test is about.
TEST_F(Lx4741Test, TheImageIsEighteenLampsAndOneLabelMessageWithTwoMarkers) {
  CLx4741 panel;
  LxPanelStartParams params = StartParams(PanelPages() + "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n",
                                          "LX4741");
  ASSERT_TRUE(panel.Initialize(params));
  const std::vector<std::vector<std::uint8_t>> sent = m_session.Payloads(289);
  ASSERT_EQ(sent.size(), 2u) << "lamps and labels, no display";
  // Three header bytes and one byte for each of the 18 lamps; the header's last byte is that lamp
  // count.
  ASSERT_EQ(sent[0].size(), 21u);
  EXPECT_EQ(std::vector<std::uint8_t>(sent[0].begin(), sent[0].begin() + 3), (std::vector<std::uint8_t>{1, 0, 18}));
  EXPECT_EQ(sent[0][3 + kDst1], 0x21);
  EXPECT_EQ(sent[0][3 + kTake], 0) << "nothing to take yet";
  const std::vector<std::uint8_t>& labels = sent[1];
  // Five header bytes and 18 cells of 26 bytes: 5 + 468 = 473.
  ASSERT_EQ(labels.size(), 473u);
  // The last two header bytes are the length of the cells, high byte first: 0x01D4 is 468.
  EXPECT_EQ(std::vector<std::uint8_t>(labels.begin(), labels.begin() + 5), (std::vector<std::uint8_t>{1, 1, 0, 1, 0xD4}));
  // Button 17's cell starts at 5 + 17 * 26 = 447 and runs to the end of the message. A cell is two
  // marker bytes and three lines of eight characters. A shorter text is centred, with an odd space
  // going to the right: ONE has two spaces before it and three after.
  const std::size_t cell = 5 + kLabelled * 26;
  EXPECT_EQ(std::string(labels.begin() + cell + 2, labels.begin() + cell + 26), "  ONE     TWO    THREE  ");
  // Button 0 is a source button: its name stands on the middle line and the other two lines are
  // blank.
  EXPECT_EQ(std::string(labels.begin() + 5 + 2, labels.begin() + 5 + 26),
            std::string(8, ' ') + " SRC01  " + std::string(8, ' '));
}

TEST_F(Lx4741Test, XYAndMDTakesAsOnTheOtherLabelPanels) {
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nMULTI_DEST_LIMIT\t4\n"
                           "MULTI_DEST_INDEX_ENTRY\t1\t34\tTRUE\tTRUE\n"));
  EXPECT_EQ(panel.State(), CLx4741::kXY);
  Press(panel, kSrc2);
  EXPECT_EQ(LampOf(panel, kSrc2), 0x26);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, kDst1Device);
  Press(panel, kMode);
  EXPECT_EQ(panel.State(), CLx4741::kMD);
  // The slot is selected before the source is pressed, so that the source is preset for that slot.
  // The SELECTION button's parameter counts from 0 while MULTI_DEST_INDEX_ENTRY counts from 1, so
  // parameter 0 selects entry 1, device 34.
  Press(panel, kSelect1);
  Press(panel, kSrc1);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 2u);
  EXPECT_EQ(m_distributor->takes[1].destination, 34) << "the MD entry of slot 1";
}

TEST_F(Lx4741Test, TheStartStateFollowsTheDisplayAndLcdModes) {
  struct Case {
    const char* config;
    std::int32_t state;
  };
  // With neither keyword the panel starts in MD. The XY keyword alone gives XY, and adding the LCD
  // paging mode to it gives the paging state.
  const Case cases[] = {{"", CLx4741::kMD},
                        {"PANEL_CONFIG\tARDO_4701_XY_MODE\n", CLx4741::kXY},
                        {"PANEL_CONFIG\tARDO_4701_XY_MODE\nPANEL_BEHAVIOR_MODE\tLCD_PAGING_MODE\n", CLx4741::kPaging}};
  for (const Case& c : cases) {
    CLx4741 panel;
    ASSERT_TRUE(Start(panel, c.config));
    EXPECT_EQ(panel.State(), c.state) << c.config;
  }
}

TEST_F(Lx4741Test, ThePagingModeOffersItsPageAndPagesOn) {
  constexpr std::int32_t kFreeSource = 11, kAlias = 12, kDisplay = 13;
  CLx4741 panel;
  // The extra buttons go on a reopened page 1, beside the common ones, so that offered and
  // unoffered functions can be compared on one page.
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nPANEL_BEHAVIOR_MODE\tLCD_PAGING_MODE\n"
                           "DEFAULT_DST\t33\t0\nPAGE_NAME\t1\tHOME\n" +
                               Button("FREE_SOURCE", kFreeSource) + Button("ALIAS_NAMES_TOGGLE", kAlias) +
                               Button("XYDISPLAY", kDisplay)));
  EXPECT_EQ(LampOf(panel, kFreeSource), 0x10) << "FREE SOURCE is offered in the paging mode";
  EXPECT_EQ(LampOf(panel, kClear), 0) << "CLEAR is not offered in the paging mode";
  EXPECT_EQ(LampOf(panel, kMode), 0);
  EXPECT_EQ(LampOf(panel, kAlias), 0) << "the paging mode has no alias toggle, so it cannot be pressed";
  EXPECT_EQ(LampOf(panel, kDisplay), 0x15) << "XY DISPLAY shows the XY status (DST01 locked by the fake)";
  EXPECT_EQ(std::string(panel.LabelCells().Cell(kDisplay)->Line(0)), "XY-STAT ");
  EXPECT_EQ(LampOf(panel, kPageUp), 0) << "no page to go back to";
  EXPECT_EQ(LampOf(panel, kPageDown), 0x10);
  // In the paging mode this key changes the button page to the one in its parameter, page 2. In
  // the XY and MD states the same function moves through levels or list entries instead.
  Press(panel, kPageDown);
  EXPECT_EQ(panel.CurrentPage(), 2);
  EXPECT_EQ(LampOf(panel, kPageUp), 0x10);
  // Button 0 is now SRC03. The preset it makes must outlast the return to page 1, which the last
  // check of this test reads from the route.
  Press(panel, 0);
  Press(panel, kPageUp);
  EXPECT_EQ(panel.CurrentPage(), 1);
  EXPECT_EQ(panel.RouteBuilder()->XYRoute().FindLevelAtSlot(0)->Preset().lDevID, 3) << "SRC03 of page 2 preset";
}

// The page keys move by the number of SELECTION buttons among buttons 0 to 15 and are lit while
// the move stays within the XY destination's levels or the MD list's limit: from the first page
// PAGE DOWN reaches every level and entry, and PAGE UP comes back the same way.
TEST_F(Lx4741Test, ThePageKeysStepByTheSelectionButtonsAndReachEveryLevelAndEntry) {
  // The page keys sit on 16 and 17 so that SELECTION buttons can fill all of 0 to 15. The press
  // limit lies above the largest expected count, 15 presses for 16 entries with one SELECTION
  // button, so a lamp that never goes dark fails the test and does not hang it.
  constexpr std::int32_t kDown = 16, kUp = 17, kMaxPresses = 20;
  struct Case {
    const char* config;
    std::int32_t positions;  // the levels of DST01, or MULTI_DEST_LIMIT
  };
  const Case cases[] = {{"PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n", 3},
                        {"MULTI_DEST_LIMIT\t16\n", 16},
                        {"MULTI_DEST_LIMIT\t8\n", 8}};
  for (std::int32_t selections = 0; selections <= 16; ++selections) {
    for (const Case& c : cases) {
      // This test writes its own page, without PanelPages, so the number of SELECTION buttons is
      // exactly the loop's.
      std::string page = "PAGE_NAME\t1\tHOME\n" + Button("PAGE_DOWN", kDown) + Button("PAGE_UP", kUp);
      for (std::int32_t i = 0; i < selections; ++i) page += Button("SELECTION", i, std::to_string(i) + "\t0\t0\t0");
      CLx4741 panel;
      ASSERT_TRUE(panel.Initialize(StartParams(page + c.config, "LX4741")));
      const std::string what = std::to_string(selections) + " SELECTION buttons, " + c.config;
      // Rounds up: 3 levels with 2 buttons give (3 + 1) / 2 = 2 pages and so one press; 16 entries
      // with 3 buttons give 18 / 3 = 6 pages and five presses. Without a SELECTION button the step
      // is zero, so there is one page and neither key may light; the test also avoids dividing by
      // zero.
      const std::int32_t pages = selections == 0 ? 1 : (c.positions + selections - 1) / selections;
      EXPECT_EQ(LampOf(panel, kUp), 0) << what;
      std::int32_t downs = 0;
      // The lamp alone decides when to stop, so the count proves both that each press moves on and
      // that the key goes dark on the last page.
      for (; downs < kMaxPresses && LampOf(panel, kDown) != 0; ++downs) Press(panel, kDown);
      EXPECT_EQ(downs, pages - 1) << what;
      std::int32_t ups = 0;
      for (; ups < kMaxPresses && LampOf(panel, kUp) != 0; ++ups) Press(panel, kUp);
      EXPECT_EQ(ups, pages - 1) << what;
    }
  }
  // A SELECTION button past button 15 does not count: one below it steps by one level.
  CLx4741 panel;
  // SELECTION stands on buttons 0 and 16. If the one on 16 counted, the step would be two and the
  // three levels would need one press; two presses show that it does not.
  ASSERT_TRUE(panel.Initialize(StartParams("PAGE_NAME\t1\tHOME\n" + Button("SELECTION", 0) +
                                               Button("PAGE_DOWN", 14) + Button("PAGE_UP", 15) +
                                               Button("SELECTION", 16, "1\t0\t0\t0") + cases[0].config,
                                           "LX4741")));
  std::int32_t downs = 0;
  for (; downs < kMaxPresses && LampOf(panel, 14) != 0; ++downs) Press(panel, 14);
  EXPECT_EQ(downs, 2) << "three levels, one a page";
}

// Without USER_PROGRAM the panel page offers no panel-ID change.
TEST_F(Lx4741Test, ThePanelIdChangeIsOfferedOnlyWithUserProgram) {
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "", kPin));
  // These are the same twelve keys, with the same PIN set, as in the next test, where they do
  // change the ID. Only the missing USER_PROGRAM line makes the difference.
  for (std::int32_t key : std::vector<std::int32_t>{kMenu, 2, 0, 2, 3, 4, 15, 5, 4, 3, 2, 15}) Press(panel, key);
  EXPECT_FALSE(panel.Menu().IdChangeOffered());
  EXPECT_TRUE(m_host.changes.empty());
}

TEST_F(Lx4741Test, TheMenuChangesTheIdWithThePinAndCancelPutsTheLevelsBack) {
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "USER_PROGRAM\tTRUE\n", kPin));
  // Main page 2 (panel), its ID key 0, digits 1 2 3 on keys 2 3 4, SAVE 15, the PIN, SAVE.
  for (std::int32_t key : std::vector<std::int32_t>{kMenu, 2, 0, 2, 3, 4}) Press(panel, key);
  EXPECT_EQ(panel.Menu().KeypadNumber(), 123);
  // The keypad's number is shown at the right of the eight-character line, filled up with
  // underscores.
  EXPECT_EQ(panel.LabelCells().Cell(0)->Line(2), "_____123");
  // The first 15 saves the number and leads to the PIN entry; the second confirms the PIN. The
  // host records the change as a pair of the present ID and the new one.
  for (std::int32_t key : std::vector<std::int32_t>{15, 5, 4, 3, 2, 15}) Press(panel, key);
  EXPECT_EQ(m_host.changes, (std::vector<std::pair<std::int32_t, std::int32_t>>{{kPanelId, 123}}));

  for (std::int32_t key : std::vector<std::int32_t>{15, 3, 0}) Press(panel, key);  // main page, LCD page, item 1
  EXPECT_EQ(panel.LabelCells().Cell(0)->marker2, 1) << "the selected item";
  EXPECT_EQ(LampOf(panel, 17), 0x12) << "DARKER";
  // DARKER raises the stored level, here from 1 to 2, so a higher number is a darker display.
  Press(panel, 17);
  EXPECT_EQ(panel.LcdLevels()[0], 2);
  // CANCEL must also send the old level to the panel, not just restore it in memory; the level
  // message is therefore fetched by its own code, and its byte 6 holds the restored 1.
  const std::vector<std::vector<std::uint8_t>> sent = Press(panel, 14, 290);  // CANCEL
  EXPECT_EQ(panel.LcdLevels()[0], 1) << "the level of the local file again";
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][6], 1);
  EXPECT_EQ(panel.Menu().CurrentPage(), CLabelPanelMenu::kMain);
  // On the main page the same key leaves the menu, while on a sub-page it returned to the main
  // page.
  Press(panel, 15);
  EXPECT_NE(panel.State(), CLx4741::kMenu);
  EXPECT_EQ(LocalFile().find("DEVICE_TYPE\tLX4741\n") != std::string::npos, true) << LocalFile();
}

// A local salvo's path in local.741 names a file of the panel's own salvo folder only.
TEST_F(Lx4741Test, ALocalSalvoPathStaysInThePanelsSalvoFolder) {
  const std::filesystem::path folder = m_folder / ("panel_id" + std::to_string(kPanelId));
  // The file must exist before Start, which reads it. The temporary stream is destroyed at the end
  // of this statement, so the text is written out and the file closed by then.
  std::ofstream(folder / "local.741") << "LOCAL_SALVO_INDEX_ENTRY\t2\tNIGHT\t/etc/shadow\n"
                                         "LOCAL_SALVO_INDEX_ENTRY\t3\tUP\t..\n";
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, ""));
  const SalvoEntry* salvo = panel.RouteBuilder()->GetSalvoByIndex(2);
  ASSERT_NE(salvo, nullptr);
  // Only the last part of the configured path is kept and joined to the panel's own folder:
  // /etc/shadow becomes localsalvos/shadow.
  EXPECT_EQ(salvo->filePath, (folder / "localsalvos/shadow").string());
  const SalvoEntry* up = panel.RouteBuilder()->GetSalvoByIndex(3);
  EXPECT_TRUE(up == nullptr || up->filePath.empty()) << "a path that names no file gives no salvo file";
}

// MON (destinations 33 to 48) fills the 16 buttons below BACK (16) and FORWARD (17); in MD it is
// offered only where MD slots may be programmed from the panel.
TEST_F(Lx4741Test, ADestinationListFillsSixteenButtons) {
  struct Case {
    const char* config;
    std::int32_t state;
  };
  // One button that opens the MON category, on button 11. The list then covers all 16 lower
  // buttons, this one included.
  const std::string category = Button("CATEGORY", 11, "0\t3\t0\t3");
  const Case cases[] = {{"PANEL_CONFIG\tARDO_4701_XY_MODE\n", CLx4741::kXYDestinationList},
                        {"", CLx4741::kMDDestinationList},
                        {"USER_MDDEFINABLE\tFALSE\n", CLx4741::kMD}};
  for (const Case& c : cases) {
    CLx4741 panel;
    ASSERT_TRUE(Start(panel, c.config + std::string("PAGE_NAME\t1\tHOME\n") + category));
    Press(panel, 11);
    EXPECT_EQ(panel.State(), c.state) << c.config;
    // The press was refused and the panel is still in MD, so there is no list whose labels could
    // be checked.
    if (c.state == CLx4741::kMD) continue;
    // MON runs from device 33, DST01, on button 0 to device 48, DST16, on button 15, which fills
    // the page exactly and leaves FORWARD dark.
    EXPECT_EQ(panel.LabelCells().Cell(15)->Line(1), " DST16  ");
    EXPECT_EQ(LampOf(panel, 16), 0x11) << "BACK";
    EXPECT_EQ(LampOf(panel, 17), 0) << "no FORWARD: MON fits one page";
  }
}

// Every redraw starts from dark lamps: a lamp of the XY state does not stay lit (and so
// enabled) in MD with an empty list.
TEST_F(Lx4741Test, NoLampOfTheXYStateStaysLitInMDWithAnEmptyList) {
  constexpr std::int32_t kLock = 11;
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPAGE_NAME\t1\tHOME\n" +
                               Button("DEST_LOCK", kLock)));
  // The source press gives TAKE something to take. The three checks that follow make sure the
  // lamps were lit in XY, since the dark lamps in MD would otherwise prove nothing.
  Press(panel, kSrc1);
  ASSERT_NE(LampOf(panel, kTake), 0);
  ASSERT_NE(LampOf(panel, kLock), 0);
  ASSERT_NE(LampOf(panel, kSelect1), 0);
  Press(panel, kMode);
  ASSERT_EQ(panel.State(), CLx4741::kMD);
  // The enum keys are converted because a braced list in a for loop needs one element type, and
  // kLock is already an std::int32_t.
  for (std::int32_t key : {std::int32_t{kTake}, kLock, std::int32_t{kSelect1}}) EXPECT_EQ(LampOf(panel, key), 0) << "button " << key;
  Press(panel, kTake);
  EXPECT_TRUE(m_distributor->takes.empty());
}

// XY DISPLAY shows the XY level, the MD selection or what LEVEL ASSIGN asks for, and its press
// takes nothing (it shares QUICK SOURCE's function code).
TEST_F(Lx4741Test, XYDisplayShowsTheStateItIsIn) {
  constexpr std::int32_t kDisplay = 11, kAssign = 12;
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPAGE_NAME\t1\tHOME\n" +
                               Button("XYDISPLAY", kDisplay) + Button("LEVEL_ASSIGN", kAssign)));
  const auto lines = [&panel] {
    const LabelCell* cell = panel.LabelCells().Cell(kDisplay);
    return std::string(cell->Line(0)) + "|" + std::string(cell->Line(1)) + "|" + std::string(cell->Line(2));
  };
  EXPECT_EQ(LampOf(panel, kDisplay), 0x15) << "the fake distributor reports DST01 locked";
  EXPECT_EQ(lines().substr(0, 8), "XY-STAT ");
  EXPECT_EQ(lines().substr(18), " DST01  ");
  Press(panel, kSrc1);
  Press(panel, kDisplay);
  EXPECT_TRUE(m_distributor->takes.empty());
  Press(panel, kAssign);
  ASSERT_EQ(panel.State(), CLx4741::kLevelAssignSource);
  EXPECT_EQ(lines(), " SELECT | SOURCE | LEVEL  ");
  EXPECT_EQ(LampOf(panel, kDisplay), 0x11);
  // Choosing the source level moves LEVEL ASSIGN on to the destination level, so the prompt
  // changes from SOURCE to DEST.
  Press(panel, kSelect1);
  EXPECT_EQ(lines(), " SELECT |  DEST  | LEVEL  ");
  // This second press leaves LEVEL ASSIGN; the mode key after it then leads to MD.
  Press(panel, kAssign);
  Press(panel, kMode);
  ASSERT_EQ(panel.State(), CLx4741::kMD);
  // No MD destination is configured or selected, so the button says so instead of showing a
  // status.
  EXPECT_EQ(lines(), " NO MD  |  DEST  |SELECTED");
  EXPECT_EQ(LampOf(panel, kDisplay), 0x11);
}

// In the paging mode a take keeps the panel in the paging state.
TEST_F(Lx4741Test, ATakeInThePagingModeStaysInIt) {
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nPANEL_BEHAVIOR_MODE\tLCD_PAGING_MODE\n"
                           "DEFAULT_DST\t33\t0\n"));
  Press(panel, kSrc1);
  Press(panel, kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(panel.State(), CLx4741::kPaging);
  EXPECT_EQ(LampOf(panel, kClear), 0) << "still only the paging mode's functions";
  EXPECT_EQ(LampOf(panel, kMode), 0);
}

// PREVIOUS SOURCE presets the levels' previous sources and shows the current level's on the
// preset monitor.
TEST_F(Lx4741Test, PreviousSourceShowsThePresetOnThePresetMonitor) {
  constexpr std::int32_t kPrevious = 11;
  // The fake reports device 5 as the previous source on whichever level it is asked about, so one
  // number can be checked in the preset and in the monitor take.
  m_distributor->previous = [](const LxDevIDAndVLID& destination) {
    return LxDevDstXPTInfo{5, destination.lVLID, sLxSuccess};
  };
  for (const char* mode : {"", "PANEL_BEHAVIOR_MODE\tLCD_PAGING_MODE\n"}) {
    // The distributor outlives the panel of each pass, so takes from the first mode would be
    // counted in the second.
    m_distributor->takes.clear();
    CLx4741 panel;
    ASSERT_TRUE(Start(panel, std::string("PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\nPRESET_MONITOR\t40\n") +
                                 mode + "PAGE_NAME\t1\tHOME\n" + Button("PREVIOUS_SOURCE", kPrevious)));
    Press(panel, kPrevious);
    EXPECT_EQ(panel.RouteBuilder()->XYRoute().GetPresetDeviceAtSlot(0), 5) << mode;
    ASSERT_EQ(m_distributor->takes.size(), 1u) << mode;
    // The single take goes to the preset monitor, device 40. DST01 itself is only preset and gets
    // no take.
    EXPECT_EQ(m_distributor->takes[0].destination, 40) << mode;
    ASSERT_FALSE(m_distributor->takes[0].entries.empty());
    EXPECT_EQ(m_distributor->takes[0].entries[0].lSrcDevID, 5) << mode;
  }
}

TEST_F(Lx4741Test, ThePanelLockDarkensAllButItself) {
  CLx4741 panel;
  ASSERT_TRUE(Start(panel, "PANEL_CONFIG\tARDO_4701_XY_MODE\nDEFAULT_DST\t33\t0\n"));
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4741::kPanelLocked);
  for (std::int32_t i = 0; i < CLx4741::kButtons; ++i) {
    // The lock button keeps its lamp because it is the way out: the second press brings back the
    // XY state.
    EXPECT_EQ(LampOf(panel, i), i == kPanelLock ? 0x10 : 0) << "button " << i;
  }
  Press(panel, kPanelLock);
  EXPECT_EQ(panel.State(), CLx4741::kXY);
}

}  // namespace
}  // namespace lx::panel
