// The 4749 server's category name entry on the demo site's local database: MON (category 3) holds
// DST01 to DST16 (devices 33 to 48) under the descriptors "1" to "16", TX (4) DST17 on; suffixes
// 1 and 2 are "1" and "2". Without pages the panel's own category keys spell the name and the
// page keys step through the category index list; with pages the category and suffix keys are
// laid over the own buttons.
#include <gtest/gtest.h>

#include "Lx4749.h"
#include "PanelModelTestSite.h"
#include "Platform/Sys/TickCount.h"

namespace lx::panel::category_pages_tests {
namespace {

// Button indexes, used both in the configuration lines and by PressButton. Page() puts nothing on
// 20 to 22, so those keys have a function only while a category or suffix page from kPages is laid
// over them.
enum Key : std::int32_t {
  kSrc1 = 0, kDst1 = 2, kTake = 3, kPageUp = 7, kPageDown = 8, kSourceMode = 9, kClear = 13, kCategory = 15,
  kSuffix1 = 16, kSuffix2 = 17, kSelect = 18, kPageKey = 20, kPageSuffix1 = 21, kPageSuffix2 = 22, kSideToggle = 23,
};

// Builds one tab-separated configuration line. Button("TAKE", kTake) gives PANEL_BUTTON_FUNCTION,
// PANEL_BUTTON_TAKE, 3 and four zeros; the four parameters mean different things for each
// function.
std::string Button(const char* function, std::int32_t index, const std::string& params = "0\t0\t0\t0") {
  return std::string("PANEL_BUTTON_FUNCTION\tPANEL_BUTTON_") + function + "\t" + std::to_string(index) + "\t" +
         params + "\n";
}

// In a CATEGORY line the first parameter is the source side's category, the second the destination
// side's and the fourth a suffix. kCategory therefore stands for category 1 or 3 depending on the
// side, while the two suffix keys carry no category of their own.
std::string Page() {
  return "PAGE_NAME\t1\tSERVER\n" + Button("SOURCE", kSrc1, "1\t0\t0\t0") + Button("DESTINATION", kDst1, "33\t0\t0\t0") +
         Button("TAKE", kTake) + Button("PAGE_UP", kPageUp) + Button("PAGE_DOWN", kPageDown) +
         Button("SOURCE_MODE", kSourceMode) + Button("CLEAR", kClear) + Button("CATEGORY", kCategory, "1\t3\t0\t0") +
         Button("CATEGORY", kSuffix1, "0\t0\t0\t1") + Button("CATEGORY", kSuffix2, "0\t0\t0\t2") +
         Button("SELECTION", kSelect) + Button("SRC_DST_MODE", kSideToggle);
}

// Destination pages MONITORS (MON on key 20) and TRANSMIT (TX on key 20), a suffix page with
// "1" and "2" on keys 21 and 22.
constexpr const char* kPages =
    "USE_CATEGORY_AND_SUFFIX_PAGES\tTRUE\n"
    "DST_CATEGORY_PAGE_NAME\t1\tMONITORS\nDST_CATEGORY_PAGE_ENTRY\t20\t0\t3\t0\t0\n"
    "DST_CATEGORY_PAGE_NAME\t2\tTRANSMIT\nDST_CATEGORY_PAGE_ENTRY\t20\t0\t4\t0\t0\n"
    "SUFFIX_PAGE_NAME\t1\tDIGITS\nSUFFIX_PAGE_ENTRY\t21\t-1\t-1\t1\t0\nSUFFIX_PAGE_ENTRY\t22\t-1\t-1\t2\t0\n";

class Lx4749CategoryPagesTest : public testing::PanelModelTestSite {
 protected:
  // Hides the base's static function of the same name, and the test framework runs only this one,
  // so the base's set-up has to be called here, before the suffixes are added.
  static void SetUpTestSuite() {
    RouteTestSite::SetUpTestSuite();
    AddDemoSuffixes();
  }
  // Starts a panel in server mode with device 40 as its destination, so a test that expects 33 or
  // 44 sees a real change. The test's own lines go after the common ones, and what the session
  // recorded during the start is taken before the first key press.
  bool Start(CLx4749& panel, const std::string& config = "") {
    m_distributor->lockInfo = {lprLxRelease, 0};
    const bool started = panel.Initialize(StartParams(
        Page() + "PANEL_BEHAVIOR_MODEL\tPANEL_SERVER_MODE\nDEFAULT_DST\t40\t0\n" + config, "LX4749"));
    m_session.Take();
    return started;
  }
  // The device number of the XY route's destination. MON's descriptor n is device 32 + n, so "12"
  // is expected as 44.
  static std::int32_t Destination(CLx4749& panel) { return panel.RouteBuilder()->XYRoute().DestinationDevice(); }
  static std::uint8_t Lamp(CLx4749& panel, std::int32_t button) { return LampByte(*panel.Buttons().GetButton(button)); }
  // Gives -1 for an index without a button, which is how the tests tell that a page's key has
  // appeared or gone.
  static std::int32_t Function(CLx4749& panel, std::int32_t button) { return panel.Buttons().GetButton(button)->function; }
  static bool Shows(CLx4749& panel, const std::string& text) {
    return panel.DisplayText().find(text) != std::string::npos;
  }
};

// From the start, before any destination choice or take, the page keys open the category pages
// (or the index list); the side toggle on them leaves the side they were opened from.
TEST_F(Lx4749CategoryPagesTest, ThePageKeysOpenTheCategoryPagesAtOnceAndTheToggleLeavesTheirSide) {
  // The index list entry is configured in both passes, so the second also shows that the pages
  // take precedence over the list when both exist.
  for (const char* pages : {"", kPages}) {
    SCOPED_TRACE(*pages ? "pages" : "index list");
    CLx4749 panel;
    ASSERT_TRUE(Start(panel, std::string(pages) + "CATEGORY_INDEX_ENTRY\t1\t1\t3\n"));
    ASSERT_EQ(panel.State(), CLx4749::kServerDest);
    panel.PressButton(kPageDown);
    ASSERT_EQ(panel.State(), CLx4749::kServerCategoryPages);
    panel.PressButton(kSideToggle);
    EXPECT_EQ(panel.State(), *pages ? CLx4749::kServerSource : CLx4749::kServerDest)
        << "pages opened from the destination side toggle to the source side";
    // DestSide must agree with the state either way: false once the pages toggled to the source
    // side, true when the index list fell back to the destination side.
    EXPECT_EQ(panel.DestSide(), panel.State() == CLx4749::kServerDest);
  }
}

TEST_F(Lx4749CategoryPagesTest, CategoryAndSuffixKeysSpellTheDestinationAndClearTakesThemOff) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  ASSERT_EQ(panel.State(), CLx4749::kServerDest);
  EXPECT_EQ(Lamp(panel, kCategory), 0x11) << "a category for the destination side";
  EXPECT_EQ(Lamp(panel, kSuffix1), kLampDark) << "a suffix key needs a category";
  panel.PressButton(kCategory);
  EXPECT_EQ(panel.SelectedCategory(), 3) << "the destination side takes the second parameter";
  EXPECT_TRUE(Shows(panel, "MON_____")) << panel.DisplayText();
  struct Step {
    Key key;
    const char* descriptor;
    std::int32_t destination;
    // Each CLEAR takes off the last suffix: "12" goes back to "1" and device 44 to 33. The last
    // step empties the descriptor, yet the destination stays 33, because a bare category names no
    // device to replace it.
    const char* field;
  } steps[] = {{kSuffix1, "1", 33, "MON1____"}, {kSuffix2, "12", 44, "MON12___"}, {kClear, "1", 33, "MON1____"},
               {kClear, "", 33, "MON_____"}};
  for (const Step& step : steps) {
    panel.PressButton(step.key);
    EXPECT_EQ(panel.Descriptor(), step.descriptor);
    EXPECT_EQ(Destination(panel), step.destination) << step.descriptor;
    EXPECT_TRUE(Shows(panel, step.field)) << panel.DisplayText();
  }
  panel.PressButton(kClear);
  EXPECT_EQ(panel.SelectedCategory(), 0) << "with no suffix left CLEAR leaves the category";
  EXPECT_EQ(panel.State(), CLx4749::kServerDest);
}

// A name emptied by a side change forgets its suffixes: the next name's CLEAR takes off only its own.
TEST_F(Lx4749CategoryPagesTest, ANameEmptiedBySideChangeForgetsItsSuffixes) {
  CLx4749 panel;
  ASSERT_TRUE(Start(panel));
  // kSourceMode changes side and so empties "12"; the second kCategory starts a new name without
  // suffixes. If the lengths of "1" and "12" were still kept, CLEAR would pop one of them and the
  // category would remain chosen.
  for (Key key : {kCategory, kSuffix1, kSuffix2, kSourceMode, kCategory, kClear}) panel.PressButton(key);
  EXPECT_EQ(panel.State(), CLx4749::kServerSource);
  EXPECT_EQ(panel.SelectedCategory(), 0) << "no length of the earlier name was left to pop";
}

TEST_F(Lx4749CategoryPagesTest, PageKeysStepTheCategoryIndexListAfterADestinationChoice) {
  // Time moves only through Advance, which makes the 250 ms limit between category steps exact.
  // Presses without an Advance between them happen at the same tick.
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, "CATEGORY_INDEX_ENTRY\t1\t1\t3\nCATEGORY_INDEX_ENTRY\t2\t2\t4\n"));
  panel.PressButton(kDst1);
  panel.PressButton(kPageDown);
  ASSERT_EQ(panel.State(), CLx4749::kServerCategoryPages);
  EXPECT_EQ(panel.SavedState(), CLx4749::kServerDest);
  EXPECT_EQ(panel.SelectedCategory(), 3) << "the destination list's first category";
  panel.PressButton(kPageDown);
  EXPECT_EQ(panel.SelectedCategory(), 3) << "a category step within 250 ms is ignored";
  // Each step comes 300 ms after the previous one, past the limit: 3 goes to 4, the second entry,
  // then round to 3 again.
  for (std::int32_t expected : {4, 3}) {
    clock.Advance(300);
    panel.PressButton(kPageDown);
    EXPECT_EQ(panel.SelectedCategory(), expected) << "the list wraps to its first entry";
  }
  clock.Advance(300);
  panel.PressButton(kPageUp);
  EXPECT_EQ(panel.SelectedCategory(), 4) << "back from the first entry to the last";
  panel.PressButton(kSelect);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest) << "SELECT takes the category back to the side";
  EXPECT_EQ(panel.SelectedCategory(), 4);
  // The category chosen in the list must still apply to the panel's own suffix key after SELECT:
  // TX with "1" gives device 49, where MON would have given 33.
  panel.PressButton(kSuffix1);
  EXPECT_EQ(Destination(panel), 49) << "TX's device 1 is DST17";
}

TEST_F(Lx4749CategoryPagesTest, CategoryPagesLieOverTheOwnButtonsAndWrap) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, kPages));
  EXPECT_TRUE(Shows(panel, "CatPages")) << panel.DisplayText();
  EXPECT_EQ(Function(panel, kPageKey), -1) << "no own button at 20";
  panel.PressButton(kDst1);
  panel.PressButton(kPageDown);
  ASSERT_EQ(panel.State(), CLx4749::kServerCategoryPages);
  EXPECT_EQ(panel.CategoryPageShown(), 1);
  EXPECT_EQ(Function(panel, kPageKey), ConfigTag("BCTG"));
  EXPECT_EQ(Lamp(panel, kPageKey), 0x10) << "a destination category of the page";
  EXPECT_TRUE(Shows(panel, "MONITORS")) << panel.DisplayText();
  // There are two destination pages, so page-down goes from 1 to 2 and round to 1.
  for (std::int32_t expected : {2, 1}) {
    clock.Advance(300);
    panel.PressButton(kPageDown);
    EXPECT_EQ(panel.CategoryPageShown(), expected);
  }
  clock.Advance(300);
  panel.PressButton(kPageUp);
  EXPECT_EQ(panel.CategoryPageName(), "TRANSMIT") << "back from page 1 to the last page";
  clock.Advance(300);
  // Wraps from TRANSMIT back to MONITORS. Key 20 exists on both pages, and without this step it
  // would choose TX (4) rather than MON (3).
  panel.PressButton(kPageDown);

  panel.PressButton(kPageKey);  // MON: its suffixes next
  EXPECT_TRUE(panel.SuffixStage());
  EXPECT_EQ(panel.SelectedCategory(), 3);
  EXPECT_EQ(panel.CategoryPageName(), "DIGITS");
  EXPECT_EQ(Function(panel, kPageKey), -1) << "the category page's key is gone";
  EXPECT_EQ(Lamp(panel, kPageSuffix1), 0x10) << "\"1\" leads to MON's devices";
  panel.PressButton(kPageSuffix1);
  // The suffix page stays up after the first suffix, so a second can follow: "1" then "2" spell
  // "12", device 44.
  panel.PressButton(kPageSuffix2);
  EXPECT_EQ(Destination(panel), 44);
  panel.PressButton(kSelect);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest);
  EXPECT_EQ(panel.SelectedCategory(), 3) << "the category stays chosen";
  // SELECT has closed the pages, so the panel's own source and take keys answer again, and the
  // take must go to the destination spelled on the pages.
  panel.PressButton(kSrc1);
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(m_distributor->takes[0].destination, 44);
  EXPECT_EQ(panel.State(), CLx4749::kServerDest) << "without held pages a take goes back to the side";
  // Page number 0 means that no category page is shown; pages count from 1.
  EXPECT_EQ(panel.CategoryPageShown(), 0);
  EXPECT_EQ(Function(panel, kPageSuffix1), -1) << "the own buttons are back";
  EXPECT_EQ(Function(panel, kSuffix1), ConfigTag("BCTG"));
}

TEST_F(Lx4749CategoryPagesTest, HeldPagesStayAfterATakeAndClearGoesBackToThem) {
  FrozenTickCountForTest clock(100000);
  CLx4749 panel;
  ASSERT_TRUE(Start(panel, std::string(kPages) + "HOLD_CAT_SUFFIX_PAGES\tTRUE\n"));
  panel.PressButton(kDst1);
  panel.PressButton(kPageDown);
  panel.PressButton(kPageKey);
  ASSERT_EQ(panel.CategoryPageName(), "DIGITS") << "the suffix page of the page number in use";
  // "2" alone is MON's second device, 33 + 1 = 34.
  panel.PressButton(kPageSuffix2);
  EXPECT_EQ(Destination(panel), 34);
  // Closes the pages so that the panel's own source and take keys can be used. The take, not
  // SELECT, is what brings held pages back.
  panel.PressButton(kSelect);
  panel.PressButton(kSrc1);
  panel.PressButton(kTake);
  ASSERT_EQ(m_distributor->takes.size(), 1u);
  EXPECT_EQ(panel.State(), CLx4749::kServerCategoryPages) << "held pages show again after a take";
  EXPECT_EQ(panel.SavedState(), CLx4749::kServerDest);
  // The held pages come back at the category stage, on page 1 as before, and not on the suffix
  // page DIGITS that was last in use.
  EXPECT_EQ(panel.CategoryPageName(), "MONITORS");
  EXPECT_EQ(Function(panel, kPageKey), ConfigTag("BCTG"));
  // The take has left no category chosen, so CLEAR has nothing to take off and must neither close
  // the pages nor move on to the suffixes.
  panel.PressButton(kClear);
  EXPECT_EQ(panel.State(), CLx4749::kServerCategoryPages) << "CLEAR without a category keeps the held page";
  EXPECT_FALSE(panel.SuffixStage());
}

}  // namespace
}  // namespace lx::panel::category_pages_tests
