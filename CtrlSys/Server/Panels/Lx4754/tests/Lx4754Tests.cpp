// The 4754 where it differs from the 4749: it starts in multi-destination operation, pages its
// multi-destination window by eights and wraps it, types a page number on category keys, pages
// its display window apart with the paging divider, moves the menu's darker key to 33 and takes
// no expansion panels.
#include <gtest/gtest.h>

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
  EXPECT_EQ(panel.InfoScroll(), 8);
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

TEST_F(Lx4754Test, ExpansionPanelsAreTakenAndIgnored) {
  CLx4754 panel;
  ASSERT_TRUE(Start(panel, ""));
  EXPECT_TRUE(panel.RegisterExpansionPanel(70, 0x0100007F, 27));
  EXPECT_TRUE(panel.PassExpansionBtnPress(70, 0));
  EXPECT_EQ(panel.Buttons().Count(), CLx4754::kButtons);
  EXPECT_TRUE(m_distributor->takes.empty());
}

}  // namespace
}  // namespace lx::panel
