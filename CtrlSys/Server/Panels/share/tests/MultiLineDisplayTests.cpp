// The two-, three- and four-line character displays on a route builder over the demo site
// (destination 33 is DST01, 34 DST02; sources SRC01.. from 1): route pages, set-up pages, the
// short error shown for 2 s, the resend rule and the display message.
#include <gtest/gtest.h>

#include "ButtonArray.h"
#include "FakeDistributor.h"
#include "MultiLineDisplay.h"
#include "Platform/Sys/TickCount.h"
#include "RouteBuilder.h"
#include "RouteTestSite.h"

namespace lx::panel {
namespace {

// The pages below expect this destination under its name DST01.
constexpr std::int32_t kDst = 33;
// The start lies far from the wrap of the 32-bit tick count, so sums such as kStart + 10001 stay
// plain additions.
constexpr std::uint32_t kStart = 0x10000000u;

// The fixture gives each test a fresh builder, a fake distributor whose answers the test chooses,
// and a tick count that stands still until the test sets it. The exact limits of 5000 and 2000 ms
// can only be checked because no real time passes between two calls.
class MultiLineDisplayTest : public testing::RouteTestSite {
 protected:
  // The distributor has to exist before the builder, which receives its factory. A failed ASSERT
  // here keeps the test body from running on a builder that is not initialized.
  void SetUp() override {
    m_distributor = MakeComObject<testing::FakeDistributor>();
    m_builder = std::make_unique<CRouteBuilder>(Context(), 0, nullptr, m_distributor->Factory());
    ASSERT_EQ(m_builder->Initialize(), 0);
  }

  void PresetXY() {
    m_builder->XYRoute().SetDestinationDevice(kDst);
    m_builder->XYRoute().SetPresetDevice(5, false);
  }

  // Members are destroyed in reverse order, so the distributor declared here outlives the builder
  // that was given its factory.
  ComPtr<testing::FakeDistributor> m_distributor;
  std::unique_ptr<CRouteBuilder> m_builder;
  lx::FrozenTickCountForTest m_clock{kStart};
};

TEST_F(MultiLineDisplayTest, TheDisplayIsDueOnChangeAndAfterFiveSeconds) {
  CLxTwoLineDisplay display(m_builder.get());
  EXPECT_TRUE(display.ShowUserId(1));
  EXPECT_FALSE(display.ShowUserId(1));
  // Exactly 5000 ms is not yet enough; the unchanged text is due only after more than that.
  m_clock.Set(kStart + 5000);
  EXPECT_FALSE(display.ShowUserId(1));
  EXPECT_TRUE(display.ShowUserId(2));  // a changed character goes at once
  // The changed text sent at kStart + 5000 restarted the interval. At 10000 only 5000 ms have
  // passed since then, and at 10001 the limit is exceeded.
  m_clock.Set(kStart + 10000);
  EXPECT_FALSE(display.ShowUserId(2));
  m_clock.Set(kStart + 10001);
  EXPECT_TRUE(display.ShowUserId(2));
}

TEST_F(MultiLineDisplayTest, SetUpPagesFillTheirLines) {
  CLxTwoLineDisplay display(m_builder.get());
  // The expected texts are two lines of eight characters written as one string, for example "Panel
  // ID" and "_______7". Numbers stand at the right end of their line, and names are cut after
  // eight characters.
  const std::pair<std::function<void()>, const char*> cases[] = {
      {[&] { display.ShowPanelId(7, true); }, "Panel ID_______7"},
      {[&] { display.ShowPanelId(1234, true); }, "Panel ID____1234"},
      {[&] { display.ShowPanelId(7, false); }, "Panel ID       7"},
      {[&] { display.ShowIllumination(-1, false); }, "Illum Lo        "},
      {[&] { display.ShowIllumination(100, true); }, "Illum Hi    100%"},
      {[&] { display.ShowUserId(42); }, "Usr ID        42"},
      {[&] { display.ShowUserName("abcdefghijklmnopqrst"); }, "Usr Nameabcdefgh"},
      {[&] { display.ShowPanelName("STUDIO-A-DESK"); }, "Pnl NameSTUDIO-A"},
      {[&] { display.ShowTaggedText("SALVO 12345", 'S'); }, "S SALVO 12345   "},
      {[&] { display.ShowSaveCancel(); }, "0 Cancel1   Save"},
      {[&] { display.ShowDownload(); }, "Download        "},
  };
  // The cases run in turn on one display, so a page that left characters of the page before it
  // would fail here.
  for (const auto& [show, text] : cases) {
    show();
    EXPECT_EQ(display.Text(), text);
  }
  // The first number is padded to at least four digits and the others to two. These are minimum
  // widths, not cuts: 12345 and 100 keep all their digits, and the text grows by two characters.
  EXPECT_EQ(CMultiLineDisplay::FormatVersion({1, 2, 3, 4}), "SV0001-020304");
  EXPECT_EQ(CMultiLineDisplay::FormatVersion({12345, 100, 3, 4}), "SV12345-1000304");
}

TEST_F(MultiLineDisplayTest, RoutePagesByNumberOfLines) {
  // The three displays draw from the same builder, so one change of the route shows on each of
  // them at the next page. Their texts are 16, 24 and 32 characters long.
  CLxTwoLineDisplay two(m_builder.get());
  CLxThreeLineDisplay three(m_builder.get());
  CLxFourLineDisplay four(m_builder.get());
  four.ShowXYDestination(0, 0, "VIDEO   ", "--------");
  EXPECT_EQ(four.Text(), "                NO DEST         ");  // no XY destination yet
  two.ShowXYDestination(0, 0, {}, {});
  EXPECT_EQ(two.Text(), "        NO DEST ");

  PresetXY();
  two.ShowXYDestination(0, 0, {}, {});
  EXPECT_EQ(two.Text(), "********DST01   ");
  two.ShowXYPreset(0, 0, {}, {});
  EXPECT_EQ(two.Text(), "********SRC05   ");
  // With three lines the preset and the destination show together, and the passed text is not
  // used. Only the four-line display has room for it, on its last line.
  three.ShowXYDestination(0, 1, "ignored", "--------");
  EXPECT_EQ(three.Text(), "********SRC05   DST01   ");
  four.ShowXYPreset(0, 0, "VIDEO   ", "--------");
  EXPECT_EQ(four.Text(), "********SRC05   DST01   VIDEO   ");
  // With no preset left, the preset line of the four-line display falls back to the last argument,
  // the eight dashes.
  m_builder->XYRoute().ClearAllPresets();
  four.ShowXYDestination(0, 0, "VIDEO   ", "--------");
  EXPECT_EQ(four.Text(), "********--------DST01   VIDEO   ");
  // One level now reports source 7 and the others have reported nothing, so the star takes the
  // eighth column, after the seven characters of the padded name.
  m_builder->DevNotifyEvent({Xpt(kDst, 1, 7, 1, sLxSuccess)});
  four.ShowXYDestination(0, 1, "VIDEO   ", "--------");  // the breakaway mark behind the source
  EXPECT_EQ(four.Text(), "SRC07  *--------DST01   VIDEO   ");
  // The three- and four-line displays have no single-level or multi-destination page.
  EXPECT_FALSE(three.ShowXYLevel(0, 0));
  // The call returns false and still blanks the text, which showed SRC05 and DST01 before.
  EXPECT_EQ(three.Text(), std::string(24, ' '));
}

TEST_F(MultiLineDisplayTest, MultiDestinationEntriesOnTwoAndThreeLines) {
  CLxTwoLineDisplay two(m_builder.get());
  CLxThreeLineDisplay three(m_builder.get());
  two.ShowMDEntry(0, 0);
  EXPECT_EQ(two.Text(), "********NO DEST ");
  m_builder->AddSystemMDDestination(kDst, 0, true, true);
  two.ShowFirstMDEntry();
  EXPECT_EQ(two.Text(), "********DST01   ");
  three.ShowMDEntryWithText(0, 0, "TAKE ?", 0);
  EXPECT_EQ(three.Text(), "********DST01   TAKE ?  ");
  m_builder->AddSystemMDDestination(34, 1, true, true);
  // Adding 34 made it the only selected destination, so slot 0 is selected again to get two.
  m_builder->MDRoute().SelectEntryAtSlot(0);
  ASSERT_EQ(m_builder->MDRoute().CountSelectedEntries(), 2);
  // Device 0 stands for the selection as a whole, which reads MULTDEST once two entries are
  // selected. Naming device 34 shows that entry alone.
  two.ShowMDEntry(0, 0);
  EXPECT_EQ(two.Text(), "        MULTDEST");
  two.ShowMDEntry(34, 1);
  EXPECT_EQ(two.Text(), "********DST02   ");
}

TEST_F(MultiLineDisplayTest, AShortErrorShowsForTwoSecondsThenClearsThePresets) {
  PresetXY();
  // The fake refuses the take, which is what leaves a short error in the builder.
  m_distributor->answer = [](const LxDevTakeData2&) { return sLxFailedLxControl; };
  m_builder->ExecuteXYTake({});
  const std::string error = m_builder->ShortErrorText();
  ASSERT_FALSE(error.empty());
  CLxTwoLineDisplay display(m_builder.get());
  display.ShowXYDestination(0, 0, {}, {});
  // Padding first and cutting afterwards gives 16 characters whether the error text is shorter or
  // longer than the display.
  const std::string shown = (error + std::string(16, ' ')).substr(0, 16);
  EXPECT_EQ(display.Text(), shown);
  m_clock.Set(kStart + 2000);
  display.ShowXYDestination(0, 0, {}, {});
  EXPECT_EQ(display.Text(), shown);
  // At 2000 ms the error still shows, at 2001 ms it is over. Nothing runs in the background here:
  // drawing the next page is what removes the error and the presets.
  m_clock.Set(kStart + 2001);
  display.ShowXYPreset(0, 0, {}, {});
  EXPECT_EQ(display.Text(), "********        ");  // the error went, and with it the presets
  EXPECT_TRUE(m_builder->ShortErrorText().empty());
  EXPECT_EQ(m_builder->XYRoute().CountPresets(), 0);
}

TEST_F(MultiLineDisplayTest, TheDisplayMessageCarriesTextAndLamps) {
  CLxTwoLineDisplay display(m_builder.get());
  display.ShowSaveCancel();
  CButtonArray buttons(38, nullptr, nullptr);
  buttons.AddButton({.index = 2, .function = ConfigTag("BTKE")});
  buttons.GetButton(2)->lamp = 0x21;
  const std::vector<std::uint8_t> payload = display.MessagePayload(buttons, 38);
  // The payload is 65 bytes: 9 bytes in front, 16 characters, 2 bytes, and one lamp byte for each
  // of the 38 buttons.
  ASSERT_EQ(payload.size(), 5u + 4u + 16u + 2u + 38u);
  EXPECT_EQ(std::vector<std::uint8_t>(payload.begin(), payload.begin() + 9), (std::vector<std::uint8_t>{2, 1, 1, 0, 16, 0, 0, 0, 0}));
  EXPECT_EQ(std::string(payload.begin() + 9, payload.begin() + 25), "0 Cancel1   Save");
  EXPECT_EQ(payload[25], 0);
  EXPECT_EQ(payload[26], 38);
  // The lamp bytes start at 27 and follow the button index, so button 2 is found at byte 29. The
  // button count stands in the byte just before them.
  EXPECT_EQ(payload[27 + 2], 0x21);
}

}  // namespace
}  // namespace lx::panel
