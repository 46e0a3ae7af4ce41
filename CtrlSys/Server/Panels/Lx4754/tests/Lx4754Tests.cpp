// The 4754 where it differs from the 4749: it starts in multi-destination operation, pages its
// multi-destination window by eights and wraps it, types a page number on category keys, pages
// its display window apart with the paging divider, moves the menu's darker key to 33 and takes
// no expansion panels.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "Lx4754.h"
#include "PanelModelTestSite.h"

namespace lx::panel {
namespace {

using S = CGraphicXYMDPanel;

enum Key : std::int32_t {
  kSrc1 = 0, kDst2 = 3, kSel0 = 4, kSel1 = 5, kPageDown = 10, kPageUp = 11, kPageNumber = 12, kDivider = 13,
  kMode = 14, kInfo = 15, kMenu = 16, kUndefined17 = 17, kLock = 18, kNavigate = 21, kUndefined33 = 33,
};

std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

std::string PageOne(bool divider) {
  std::string text = "PAGE_NAME\t1\tMAIN\n" + Button("SOURCE", kSrc1, "1\t0\t0\t0") +
                     Button("DESTINATION", kDst2, "34\t0\t0\t0") + Button("SELECTION", kSel0, "0\t0\t0\t0") +
                     Button("SELECTION", kSel1, "1\t0\t0\t0") + Button("PAGE_DOWN", kPageDown) +
                     Button("PAGE_UP", kPageUp) + Button("MD_PAGING_MODE", kPageNumber, "0\t0\t2\t0") +
                     Button("XY_MD_MODE", kMode) + Button("INFO", kInfo) + Button("MENU", kMenu) +
                     Button("USERDEFINED", kUndefined17) + Button("PANEL_LOCK", kLock) +
                     Button("NAVIGATE", kNavigate, "2\t0\t0\t0") + Button("USERDEFINED", kUndefined33);
  if (divider) text += Button("VFD_SEL_PAGING_DIVIDER", kDivider);
  // Page 2: the digit keys 1 to 9 and 0 (suffix number 10), clear, back and the way home.
  text += "PAGE_NAME\t2\tDIGITS\n";
  for (std::int32_t digit = 1; digit <= 10; ++digit) {
    text += Button("CATEGORY", digit - 1, "0\t0\t" + std::to_string(digit) + "\t0");
  }
  return text + Button("CLEAR", 30) + Button("BACK", 31) + Button("NAVIGATE", 32, "1\t0\t0\t0");
}

class Lx4754Test : public testing::PanelModelTestSite {
 protected:
  bool Start(CLx4754& panel, const std::string& config, bool divider = false) {
    const bool started = panel.Initialize(StartParams(PageOne(divider) + config, "LX4754"));
    m_session.Take();
    return started;
  }
};

TEST_F(Lx4754Test, StartsInMultiDestinationOperationWithItsDisplaySettings) {
  CLx4754 panel;
  EXPECT_EQ(panel.State(), S::kMD) << "before the configuration is read";
  ASSERT_TRUE(Start(panel, "PANEL_BEHAVIOR_MODEL\tDISPLAY_AND_BUTTONS_MODE\nPAGE_VFD_ONLY\tTRUE\n"));
  EXPECT_EQ(panel.State(), S::kMD);
  EXPECT_TRUE(panel.DisplayAndButtons());
  EXPECT_TRUE(panel.PageVfdOnly());
  EXPECT_TRUE(panel.PagingDivider()) << "PAGE_VFD_ONLY switches the divider on";

  CLx4754 withButton;
  ASSERT_TRUE(Start(withButton, "", true));
  EXPECT_TRUE(withButton.PagingDivider()) << "a divider button switches it on";
  EXPECT_FALSE(withButton.PageVfdOnly());
  withButton.PressButton(kDivider);
  EXPECT_TRUE(withButton.PageVfdOnly());
}

TEST_F(Lx4754Test, TheMultiDestinationWindowPagesByEightsAndWraps) {
  struct Case {
    bool divider;
    const char* config;
    std::vector<std::int32_t> presses;
    std::int32_t listStart, vfdStart;
  } cases[] = {
      {false, "MULTI_DEST_LIMIT\t24\n", {kPageDown, kPageDown}, 16, 0},
      {false, "MULTI_DEST_LIMIT\t24\n", {kPageDown, kPageDown, kPageDown}, 0, 0},
      {false, "MULTI_DEST_LIMIT\t24\n", {kPageUp}, 16, 0},
      {true, "MULTI_DEST_LIMIT\t24\n", {kPageDown}, 2, 0},  // the divider pages by entries
      {true, "MULTI_DEST_LIMIT\t24\nPAGE_VFD_ONLY\tTRUE\n", {kPageDown, kPageDown}, 0, 16},
  };
  for (const Case& c : cases) {
    CLx4754 panel;
    ASSERT_TRUE(Start(panel, c.config, c.divider));
    for (std::int32_t key : c.presses) panel.PressButton(key);
    EXPECT_EQ(panel.MDListStart(), c.listStart) << c.config << c.presses.size();
    EXPECT_EQ(panel.VfdFirstEntry(), c.vfdStart) << c.config << c.presses.size();
  }
}

TEST_F(Lx4754Test, APageNumberTypedOnCategoryKeysMovesTheWindow) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, "MULTI_DEST_LIMIT\t24\n"));
  panel.PressButton(kPageNumber);
  EXPECT_EQ(panel.State(), S::kMDPageNumber);
  EXPECT_EQ(panel.Page(), 2);
  panel.PressButton(2);  // digit 3
  EXPECT_EQ(panel.MDListStart(), 4) << "page 3 of two entries a page";
  panel.PressButton(8);  // 39: beyond the limit, the list starts over
  EXPECT_EQ(panel.MDListStart(), 0);
  panel.PressButton(9);  // digit 0 alone is page 0, before the first
  EXPECT_EQ(panel.MDListStart(), 0);
  panel.PressButton(30);
  panel.PressButton(31);
  EXPECT_EQ(panel.State(), S::kMD);
  EXPECT_EQ(panel.Page(), 1);
}

TEST_F(Lx4754Test, NavigatingHomeEmptiesThePageHistory) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, ""));
  panel.PressButton(kNavigate);
  EXPECT_EQ(panel.PageHistoryDepth(), 1u);
  panel.PressButton(32);
  EXPECT_EQ(panel.Page(), 1);
  EXPECT_EQ(panel.PageHistoryDepth(), 0u);
}

TEST_F(Lx4754Test, InfoScrollsByEightAndTheMenuDarkensOnKey33) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, ""));
  panel.PressButton(kInfo);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.InfoScroll(), 0) << "no message lines to page to";
  panel.PressButton(kInfo);
  for (int message = 0; message < 10; ++message) panel.RouteBuilder()->PostUserMessage("MESSAGE " + std::to_string(message));
  panel.PressButton(kInfo);
  ASSERT_EQ(panel.Screen()->LineCount(), 10);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.InfoScroll(), 8);
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.InfoScroll(), 8) << "lines 8 and 9 are the last page";
  EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kPageUp)), 0x10);
  panel.PressButton(kInfo);
  for (std::int32_t key : std::initializer_list<std::int32_t>{kMenu, 3, 0, kUndefined17}) panel.PressButton(key);
  EXPECT_EQ(panel.MenuPageShown(), S::kColoursPage);
  EXPECT_EQ(panel.Colours()[0], 1) << "key 17 is no darker key here";
  panel.PressButton(kUndefined33);
  EXPECT_EQ(panel.Colours()[0], 2);
}

// Without a divider the display window pages the list by eight: its page keys light only for a
// longer list. The divider shows what it pages.
TEST_F(Lx4754Test, MultiDestinationPageKeysNeedMoreThanAWindowAndTheDividerSaysWhatItPages) {
  struct Case {
    const char* config;
    bool divider;
    std::uint8_t down;
    std::uint8_t up;
    const char* dividerMiddle;
  } cases[] = {
      {"MULTI_DEST_LIMIT\t8\n", false, kLampDark, kLampDark, nullptr},
      {"MULTI_DEST_LIMIT\t9\n", false, 0x10, 0x10, nullptr},
      // Paging the selection buttons: two of them, at the list's start.
      {"MULTI_DEST_LIMIT\t9\n", true, 0x10, kLampDark, " SELECT "},
      {"MULTI_DEST_LIMIT\t9\nPAGE_VFD_ONLY\tTRUE\n", true, 0x10, 0x10, "  LCD   "},
  };
  for (const Case& c : cases) {
    CLx4754 panel;
    ASSERT_TRUE(Start(panel, c.config, c.divider));
    ASSERT_EQ(panel.State(), S::kMD);
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kPageDown)), c.down) << c.config;
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kPageUp)), c.up) << c.config;
    if (!c.dividerMiddle) continue;
    EXPECT_EQ(panel.Label(kDivider)->Line(0), " Paging ") << c.config;
    EXPECT_EQ(panel.Label(kDivider)->Line(1), c.dividerMiddle) << c.config;
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kDivider)), 0x20) << c.config;
  }
}

TEST_F(Lx4754Test, SixLabelGroupsOfNineRecordsFollowTheButtonRows) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, "PAGE_NAME\t1\tMAIN\n" + Button("USERDEFINED", 53, "0\t0\t0\t0\tTOP\tMID\tBOTTOM")));
  panel.PostPanelMessage(PanelUpdate::kForced);
  std::vector<std::vector<std::uint8_t>> groups;
  for (auto& payload : m_session.Payloads(289)) {
    if (payload.size() > 1 && payload[1] == 1) groups.push_back(std::move(payload));
  }
  ASSERT_EQ(groups.size(), 6u);
  for (std::uint8_t g = 0; g < 6; ++g) {
    ASSERT_EQ(groups[g].size(), 248u) << "nothing follows the last record";
    EXPECT_EQ(std::vector<std::uint8_t>(groups[g].begin(), groups[g].begin() + 5),
              (std::vector<std::uint8_t>{1, 1, g, 0, 234}));
  }
  const std::string last(groups[5].begin() + 5 + 8 * 27, groups[5].end());
  EXPECT_EQ(last, std::string("\0\0\x03", 3) + "  TOP   " + "  MID   " + " BOTTOM ") << "button 53";
}

// The lamp message: 1, 0, 54, then the lamps of all 54 buttons in button order, unassigned ones
// dark. CLEAR keys are low in their colour on the multi-destination page; in the display-and-buttons
// mode the window's 15 buttons are 0x23 over whatever they had.
TEST_F(Lx4754Test, TheLampMessageCarriesAllFiftyFourLampsInButtonOrder) {
  const std::pair<std::int32_t, std::int32_t> clears[] = {{0, 1}, {5, 15}, {36, 9}, {53, 7}};  // button, colour
  std::string keys = "PAGE_NAME\t1\tMAIN\n";
  for (const auto& [index, colour] : clears) keys += Button("CLEAR", index, "0\t0\t0\t" + std::to_string(colour));
  std::vector<std::uint8_t> own(54, 0);
  own[0] = 0x12;
  own[5] = 0x13;
  own[36] = 0x14;
  own[53] = 0x15;
  std::vector<std::uint8_t> windowed = own;
  for (std::int32_t row = 0; row < 3; ++row) {
    for (std::int32_t column = 0; column < 5; ++column) windowed[static_cast<std::size_t>(18 * row + column)] = 0x23;
  }
  struct Case {
    const char* mode;
    std::vector<std::uint8_t> lamps;
  } cases[] = {{"ALL_BUTTONS_MODE", own}, {"DISPLAY_AND_BUTTONS_MODE", windowed}};
  for (const Case& c : cases) {
    CLx4754 panel;
    ASSERT_TRUE(panel.Initialize(StartParams(std::string("PANEL_BEHAVIOR_MODEL\t") + c.mode + "\n" + keys, "LX4754")));
    m_session.Take();
    panel.PostPanelMessage(PanelUpdate::kForced);
    std::vector<std::vector<std::uint8_t>> lamps;
    for (auto& payload : m_session.Payloads(289)) {
      if (payload.size() > 1 && payload[1] == 0) lamps.push_back(std::move(payload));
    }
    std::vector<std::uint8_t> expected{0x01, 0x00, 54};
    expected.insert(expected.end(), c.lamps.begin(), c.lamps.end());
    ASSERT_EQ(lamps.size(), 1u) << c.mode;
    EXPECT_EQ(lamps[0], expected) << c.mode;
  }
}

// The label groups among the panel messages, by their group number.
std::vector<std::vector<std::uint8_t>> LabelGroups(testing::RecordingSession& session) {
  std::vector<std::vector<std::uint8_t>> groups;
  for (std::vector<std::uint8_t>& payload : session.Payloads(289)) {
    if (payload.size() > 2 && payload[0] == 1 && payload[1] == 1) groups.push_back(std::move(payload));
  }
  return groups;
}

std::vector<std::uint8_t> GroupNumbers(const std::vector<std::vector<std::uint8_t>>& groups) {
  std::vector<std::uint8_t> numbers;
  for (const std::vector<std::uint8_t>& group : groups) numbers.push_back(group[2]);
  return numbers;
}

// The XY screen sends groups 0 to 2 at once and 3, 4 and 5 each after a pause, with the panel
// lock free in between (the test holds it to see what goes at once); a newer send replaces the
// groups still held back; the multi-destination screen sends all six at once; a redraw that
// changes nothing sends nothing.
// The panel lock in the test's hand, as a press or a post of the panel server holds it.
class LockablePanel : public CLx4754 {
 public:
  using CLx4754::PanelLock;
};

TEST_F(Lx4754Test, TheXYScreenPacesItsLastLabelGroupsAndNothingUnchangedGoesAgain) {
  LockablePanel panel;
  ASSERT_TRUE(Start(panel, "PANEL_BEHAVIOR_MODEL\tDISPLAY_AND_BUTTONS_MODE\n"));
  const auto started = std::chrono::steady_clock::now();
  {
    std::lock_guard hold(panel.PanelLock());
    panel.PostPanelMessage(PanelUpdate::kForced);
    EXPECT_EQ(GroupNumbers(LabelGroups(m_session)), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5})) << "MD: at once";
    panel.PressButton(CLxPanelModel::kRedrawIndex);
    EXPECT_TRUE(LabelGroups(m_session).empty()) << "nothing changed";
    panel.PressButton(kMode);
    ASSERT_EQ(panel.State(), S::kXY);
    EXPECT_EQ(GroupNumbers(LabelGroups(m_session)), (std::vector<std::uint8_t>{0, 1, 2}));
    panel.PressButton(kDst2);  // a new XY destination: the screen changes before the held groups went
    EXPECT_EQ(GroupNumbers(LabelGroups(m_session)), (std::vector<std::uint8_t>{0, 1, 2}));
    EXPECT_EQ(panel.LabelGroupsHeldBack(), 3u);
  }
  std::vector<std::vector<std::uint8_t>> paced;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (bool held = true; held && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::lock_guard hold(panel.PanelLock());
    for (auto& group : LabelGroups(m_session)) paced.push_back(std::move(group));
    held = panel.LabelGroupsHeldBack() > 0;
  }
  EXPECT_EQ(GroupNumbers(paced), (std::vector<std::uint8_t>{3, 4, 5})) << "the newer send's groups, once each";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 3 * CLx4754::kLabelGroupPause);
  std::lock_guard hold(panel.PanelLock());
  panel.PressButton(CLxPanelModel::kRedrawIndex);
  EXPECT_TRUE(LabelGroups(m_session).empty()) << "the XY screen unchanged";
  EXPECT_EQ(panel.LabelGroupsHeldBack(), 0u);
}

TEST_F(Lx4754Test, ACategoryListTakesItsButtonsColourWhenAsked) {
  struct Case {
    const char* setting;
    std::uint8_t lamp;
  } cases[] = {{"", LitLamp(kGreen)}, {"USE_CATEGORY_COLOR\tTRUE\n", LitLamp(kBlue)}};
  for (const Case& c : cases) {
    CLx4754 panel;
    ASSERT_TRUE(Start(panel, std::string(c.setting) + "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", 20, "1\t0\t0\t9")));
    panel.PressButton(20);  // the CAM sources, from a blue category button
    ASSERT_EQ(panel.State(), S::kMDSourceList);
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kSrc1)), c.lamp) << c.setting;
    EXPECT_EQ(LampByte(*panel.Buttons().GetButton(17)), 0x16) << "Page Up on the 4754's back key";
  }
}

// A category with a suffix page shows its name on the screen and the name spelled under it;
// BACK takes the name away again.
class Lx4754SpellingTest : public Lx4754Test {
 protected:
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }
};

TEST_F(Lx4754SpellingTest, TheScreenShowsTheCategoryAndTheNameBeingSpelled) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, "PAGE_NAME\t1\tMAIN\n" + Button("CATEGORY", 20, "1\t0\t2\t0")));
  ASSERT_EQ(panel.State(), S::kMD);
  panel.PressButton(20);  // CAM, spelled on page 2
  ASSERT_EQ(panel.State(), S::kMDSourceSuffix);
  const auto line = [&](int n) { return panel.Screen()->Screen().substr(static_cast<std::size_t>(42 * n), 42); };
  EXPECT_EQ(line(4).substr(0, 3), "CAM") << line(4);
  panel.PressButton(1);  // the suffix "2"
  EXPECT_EQ(line(5).substr(0, 8), "________");
  EXPECT_EQ(line(6).substr(0, 8), "_______2") << "the name spelled so far";
  panel.PressButton(31);  // BACK
  EXPECT_EQ(panel.State(), S::kMD);
  EXPECT_NE(line(4).substr(0, 3), "CAM");
}

TEST_F(Lx4754Test, ExpansionPanelsAreTakenAndIgnored) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, ""));
  EXPECT_TRUE(panel.RegisterExpansionPanel(70, 0x0100007F, 27));
  EXPECT_TRUE(panel.PassExpansionBtnPress(70, 0));
  EXPECT_EQ(panel.Buttons().Count(), CLx4754::kButtons);
  EXPECT_TRUE(m_distributor->takes.empty());
}

// In the display-and-buttons mode the window (the first five buttons of each row) shows the
// screen under its column headers, lit 0x23 on the home page; in the all-buttons mode, and on
// another page, its buttons are the page's own.
TEST_F(Lx4754Test, TheDisplayWindowShowsTheScreenOnlyInDisplayAndButtonsModeOnPageOne) {
  for (const bool window : {false, true}) {
    CLx4754 panel;
    ASSERT_TRUE(Start(panel, std::string("PANEL_BEHAVIOR_MODEL\t") +
                                 (window ? "DISPLAY_AND_BUTTONS_MODE" : "ALL_BUTTONS_MODE") + "\n"));
    panel.PostPanelMessage(PanelUpdate::kForced);
    ASSERT_EQ(panel.State(), S::kMD);
    EXPECT_EQ(panel.WindowShowsScreen(), window);
    std::vector<std::uint8_t> group0;
    for (std::vector<std::uint8_t>& payload : m_session.Payloads(289)) {
      if (payload.size() > 5 && payload[1] == 1 && payload[2] == 0) group0 = payload;
    }
    ASSERT_EQ(group0.size(), 5u + 9 * 27) << window;
    const auto record = [&](std::int32_t button) {
      return std::string(group0.begin() + 5 + 27 * button, group0.begin() + 5 + 27 * (button + 1));
    };
    const std::string& screen = panel.Screen()->Screen();
    if (!window) {
      EXPECT_NE(record(1).substr(3, 8), " PRESET ");
      EXPECT_EQ(LampByte(*panel.Buttons().GetButton(kSel0)), kLampDark) << "the selection button's own lamp";
      continue;
    }
    // Button 1: marker A, layout code 3, the header over the preset field of screen lines 0 and 1.
    EXPECT_EQ(record(1), std::string("\x01\x00\x03", 3) + " PRESET " + screen.substr(11, 8) + screen.substr(42 + 11, 8));
    EXPECT_EQ(record(0), std::string("\x00\x00\x03", 3) + std::string(8, ' ') + screen.substr(0, 8) +
                             screen.substr(42, 8));
    EXPECT_EQ(screen.substr(0, 8), "MultiDes");
    EXPECT_EQ(record(4).substr(3, 8), "_S_I_L_B");
    for (std::int32_t button : {0, 4, 18, 22, 36, 40}) {
      EXPECT_EQ(panel.Lamps()[static_cast<std::size_t>(button)], 0x23) << button;
    }
    EXPECT_NE(panel.Lamps()[5], 0x23);
    panel.PressButton(kNavigate);
    ASSERT_EQ(panel.Page(), 2);
    EXPECT_FALSE(panel.WindowShowsScreen()) << "the window shows page 2's buttons";
    EXPECT_NE(panel.Lamps()[0], 0x23);
  }
}

// The window's label groups whole, from the screen's text: each window row's buttons take three
// screen lines (row 0 lines 0 and 1 under the column headers), window column k the field of its
// table below, column 4 a flag line whose last place depends on the state; marker A on the
// headers, layout code 3; the other buttons of the groups are their own (blank keys keep layout
// code 3). The XY screens send their last groups paced, so the groups are gathered until none is
// held back.
TEST_F(Lx4754Test, TheWindowsLabelGroupsCarryTheScreenFieldByField) {
  // DST01 locked, fed by SRC05 on its first level and SRC06 on the others (a breakaway), the
  // others free: lines with a source, a lock and free ones.
  m_distributor->crosspoint = [](const LxDevIDAndVLID& destination) {
    const std::int32_t source = destination.lDevID != 33 ? 0 : destination.lVLID == 1 ? 5 : 6;
    LxDevDstXPTAndLPRInfo info{source, destination.lVLID, {}, sLxSuccess, {}};
    info.oDstLPR = {destination.lDevID == 33 ? lprLxLock : lprLxRelease, 0};
    return info;
  };
  std::string config = "PANEL_BEHAVIOR_MODEL\tDISPLAY_AND_BUTTONS_MODE\nDEFAULT_DST\t33\t0\n";
  for (int slot = 1; slot <= 4; ++slot) {
    config += "MULTI_DEST_INDEX_ENTRY\t" + std::to_string(slot) + "\t" + std::to_string(32 + slot) + "\tTRUE\tTRUE\n";
  }
  config += "PAGE_NAME\t1\tMAIN\n" + Button("PANEL_LOCK", 50) + Button("XY_MD_MODE", 53);
  struct Case {
    const char* what;
    std::vector<std::int32_t> presses;
    std::int32_t state;
  } cases[] = {{"multi-destination", {}, S::kMD},
               {"locked from multi-destination", {50}, S::kPanelLocked},
               {"XY", {53}, S::kXY},
               {"locked from XY", {53, 50}, S::kPanelLocked}};
  for (const Case& c : cases) {
    LockablePanel panel;
    ASSERT_TRUE(panel.Initialize(StartParams(config, "LX4754")));
    for (std::int32_t key : c.presses) panel.PressButton(key);
    ASSERT_EQ(panel.State(), c.state) << c.what;
    std::vector<std::vector<std::uint8_t>> groups(6);
    std::string screen;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);;) {
      {
        std::lock_guard hold(panel.PanelLock());
        for (std::vector<std::uint8_t>& group : LabelGroups(m_session)) groups.at(group[2]) = std::move(group);
        screen = panel.Screen()->Screen();
        if (panel.LabelGroupsHeldBack() == 0) break;
      }
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << c.what << ": groups still held back";
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(screen.size(), 8u * 42);
    const auto at = [&](int line, int column) { return screen[static_cast<std::size_t>(42 * line + column)]; };
    const int fieldStart[] = {0, 11, 22, 33};  // window columns 0 to 3
    const char* headers[] = {"        ", " PRESET ", " STATUS ", "LVL/DST ", "_S_I_L_B"};
    // Window column `column` of screen line `line` (-1: row 0's top line, the headers).
    const auto field = [&](int column, int line) {
      if (line < 0) return std::string(headers[column]);
      if (column < 4) return screen.substr(static_cast<std::size_t>(42 * line + fieldStart[column]), 8);
      std::string flags(8, ' ');
      flags[1] = at(line, 41) != ' ' ? '*' : ' ';
      flags[3] = at(line, 21);
      flags[5] = at(line, 31);
      // The multi-destination page's line mark; on the XY page line 2's column 8, on line 0 only;
      // blank while the panel is locked.
      if (c.state == S::kMD) flags[7] = at(line, 30);
      if (c.state == S::kXY && line == 0) flags[7] = at(2, 8);
      return flags;
    };
    const int rowLines[3][3] = {{-1, 0, 1}, {2, 3, 4}, {5, 6, 7}};
    for (int row = 0; row < 3; ++row) {
      std::string expected = std::string("\x01\x01", 2) + char(2 * row) + std::string("\x00\xea", 2);
      for (int column = 0; column < 5; ++column) {
        expected += std::string(1, row == 0 && column > 0 ? '\x01' : '\x00') + std::string("\x00\x03", 2);
        for (int line : rowLines[row]) expected += field(column, line);
      }
      for (int blank = 5; blank < 9; ++blank) expected += std::string("\x00\x00\x03", 3) + std::string(24, ' ');
      const std::vector<std::uint8_t>& group = groups[static_cast<std::size_t>(2 * row)];
      EXPECT_EQ(std::string(group.begin(), group.end()), expected) << c.what << ", window row " << row;
    }
  }
}

// The information page goes on the window line by line: screen columns 0 to 39 in five pieces,
// screen lines 0 and 1 under row 0's free top line, 2 to 4 on row 1, 5 to 7 on row 2.
TEST_F(Lx4754Test, TheInformationPageFillsTheWindowLineByLine) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, "PANEL_BEHAVIOR_MODEL\tDISPLAY_AND_BUTTONS_MODE\n"));
  panel.RouteBuilder()->PostUserMessage(std::string(40, 'A') + "BC");
  for (int message = 0; message < 7; ++message) panel.RouteBuilder()->PostUserMessage("LINE " + std::to_string(message));
  panel.PressButton(kInfo);
  ASSERT_EQ(panel.State(), S::kInfo);
  const std::string& screen = panel.Screen()->Screen();
  struct Place {
    std::int32_t button;
    int line;
    int screenLine;
    int column;
  } places[] = {{0, 1, 0, 0}, {4, 1, 0, 32}, {0, 2, 1, 0}, {18, 0, 2, 0}, {22, 2, 4, 32}, {36, 0, 5, 0}, {40, 2, 7, 32}};
  for (const Place& p : places) {
    EXPECT_EQ(panel.Label(p.button)->Line(p.line), screen.substr(static_cast<std::size_t>(42 * p.screenLine + p.column), 8))
        << p.button << " line " << p.line;
  }
  EXPECT_EQ(panel.Label(4)->Line(1), "AAAAAAAA") << "columns 40 and 41 are not shown";
  EXPECT_EQ(panel.Label(0)->Line(0), std::string(8, ' '));
  EXPECT_EQ(panel.Lamps()[40], 0x23);
}

// Colour parameters 15 and 16 light in colour 3, the 4754's own; 17 and above in colour 0.
TEST_F(Lx4754Test, ColourParametersFifteenAndSixteenLightInColourThree) {
  CLx4754 panel;
  // Page 2's buttons: CLEAR keys, always low on the multi-destination page.
  std::string keys;
  for (const auto& [index, colour] : {std::pair{40, 15}, {41, 16}, {42, 17}, {43, 1}}) {
    keys += "PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_CLEAR\t" + std::to_string(index) + "\t0\t0\t0\t" +
            std::to_string(colour) + "\n";
  }
  ASSERT_TRUE(Start(panel, keys));
  panel.PressButton(kNavigate);
  ASSERT_EQ(panel.Page(), 2);
  EXPECT_EQ(panel.Lamps()[40], 0x13);
  EXPECT_EQ(panel.Lamps()[41], 0x13);
  EXPECT_EQ(panel.Lamps()[42], 0x10);
  EXPECT_EQ(panel.Lamps()[43], 0x12) << "colour 1 is green";
}

}  // namespace
}  // namespace lx::panel
