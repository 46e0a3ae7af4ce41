// The new device panel against the control model on the demo site (categories CAM and VTR of
// sources, MON and TX of destinations, each numbered from 1), clicked as an operator would.
#include <gtest/gtest.h>

#include <QTest>

#include "NewDevPanel.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

struct NewDevFixture : ControlFixture<CNewDevPanel> {
  explicit NewDevFixture(const std::string& config) : ControlFixture(config, 1) {}
  CLxButtonPanel& Grid() { return Buttons(); }
  // This member hides the free function of the same name, so the call inside must be qualified or
  // it would not find it.
  std::vector<std::string> Shown(int count) { return kc5300::testing::Shown(Grid(), count); }
};

TEST(NewDevPanel, APressSelectsTheDeviceOfTheSelectionMode) {
  NewDevFixture f("");
  EXPECT_EQ(f.control.GetDisplaySize(), QSize(381, 279));
  ASSERT_EQ(f.Grid().NumberOfVirtualButtons(), 8);  // CAM
  EXPECT_EQ(f.Shown(3), (std::vector<std::string>{"SRC01", "SRC02", "SRC03"}));
  f.Press(2);
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetSourceDeviceID 3"});
  EXPECT_EQ(f.Shown(3), (std::vector<std::string>{"SRC01", "SRC02", "SRC03*"}));
  SaveScreenshot(f.control, "new-device-panel");

  // The category is set before the mode, so the grid goes from the 8 sources of CAM to the 16
  // destinations of MON. Both setters are recorded as calls, hence the clearing before the press:
  // the check compares the whole list.
  f.model->SetDestinationCategoryIndex(2);  // MON
  f.model->SetDeviceSelectionMode(2);
  EXPECT_EQ(f.Grid().NumberOfVirtualButtons(), 16);
  EXPECT_EQ(f.Grid().RealButton(0)->UpColor(), QColor(220, 208, 0));
  f.model->calls.clear();
  f.Press(1);
  // DST01 has ID 33, so button 1 selects 34.
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetDestinationDeviceID 34"});
  EXPECT_EQ(f.Shown(2), (std::vector<std::string>{"DST01", "DST02*"}));
}

TEST(NewDevPanel, DisabledDeviceSelectionShowsTheButtonsButIgnoresPresses) {
  NewDevFixture f("");
  f.model->BroadcastEvent(cmcLxDevSelectDisabled);
  EXPECT_EQ(f.Shown(2), (std::vector<std::string>{"SRC01~", "SRC02~"}));
  f.Press(0);
  EXPECT_TRUE(f.model->calls.empty());
  f.model->BroadcastEvent(cmcLxDevSelectEnabled);
  // The one recorded call comes from this press; the earlier one was dropped, not kept for later.
  f.Press(0);
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetSourceDeviceID 1"});
}

TEST(NewDevPanel, UserCategoryByPlaceOrByButtonIndex) {
  struct Case {
    const char* positions;
    std::vector<std::string> shown;
  };
  // Device 7 has place 0 and device 5 place 2. RELATIVE closes the gap, so SRC05 is on button 1;
  // ABSOLUTE takes the place as the button index, so button 1 stays empty and SRC05 is on button
  // 2.
  const Case cases[] = {{"RELATIVE", {"SRC07", "SRC05", "-", "-"}}, {"ABSOLUTE", {"SRC07", "-", "SRC05", "-"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.positions);
    NewDevFixture f(std::string("DEVICE_BUTTON_POS ") + c.positions +
                    "\nUSER_CATEGORY_ENTRY 2 5\nUSER_CATEGORY_ENTRY 0 7\n");
    f.model->SetSourceCategoryIndex(-2);
    f.model->SetCategoryIndex(-2);
    EXPECT_EQ(f.Shown(4), c.shown);
    // Presses the button that holds SRC05 in either layout, so both cases must select device 5.
    f.Press(c.shown[1] == "-" ? 2 : 1);
    EXPECT_EQ(f.model->calls.front(), "SetSourceDeviceID 5");
  }
}

TEST(NewDevPanel, TheArrowsScrollTheGrid) {
  NewDevFixture f("");
  f.control.SetDisplayInfo(2, 3, false);
  EXPECT_EQ(f.control.GetDisplaySize(), QSize(243, 139));
  f.model->SetDestinationCategoryIndex(2);
  f.model->SetDeviceSelectionMode(2);  // 16 destinations on a grid of 40
  // The loop relies on the navigation IDs being consecutive from kTopID to kLineDownID. All arrows
  // are hidden while everything fits.
  for (int id = CNewDevPanel::kTopID; id <= CNewDevPanel::kLineDownID; ++id) {
    EXPECT_FALSE(f.control.NavigationButton(id)->isVisible()) << id;
  }
  f.control.resize(150, 140);  // 2 columns, 4 rows: 8 buttons
  f.Grid().resize(150, 140);
  f.model->SetCategoryIndex(2);
  ASSERT_EQ(f.Grid().NumberOfRealButtons(), 8);
  QTest::mouseClick(f.control.NavigationButton(CNewDevPanel::kPageDownID), Qt::LeftButton);
  // A page is the 8 buttons shown, so the grid now shows 8 to 15, the last of the 16, and the
  // downward arrow disappears.
  EXPECT_EQ(f.Grid().FirstShown(), 8);
  EXPECT_FALSE(f.control.NavigationButton(CNewDevPanel::kLineDownID)->isVisible());
  QTest::mouseClick(f.control.NavigationButton(CNewDevPanel::kLineUpID), Qt::LeftButton);
  // A line is one row of 2 columns: 8 - 2 = 6.
  EXPECT_EQ(f.Grid().FirstShown(), 6);
  QTest::mouseClick(f.control.NavigationButton(CNewDevPanel::kTopID), Qt::LeftButton);
  EXPECT_EQ(f.Grid().FirstShown(), 0);
  EXPECT_FALSE(f.control.NavigationButton(CNewDevPanel::kPageUpID)->isVisible());
}

}  // namespace
