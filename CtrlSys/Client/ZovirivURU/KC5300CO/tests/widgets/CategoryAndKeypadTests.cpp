// The category panel and the keypad device panel against the control model on the demo site
// (categories CAM and VTR of sources, MON and TX of destinations), clicked as an operator would.
#include <gtest/gtest.h>

#include <QTest>

#include "CatPanel.h"
#include "ClassicDevPanel.h"
#include "WidgetTestSupport.h"

namespace {

using namespace kc5300::testing;

constexpr std::int32_t kCam = 0, kVtr = 1, kMon = 2;  // category indexes

// Gives the panel its database and its model first and its configuration last, because the
// configuration is what makes it build its buttons. The checks are EXPECT ones since a constructor
// cannot return early as ASSERT needs, so the first test asserts IsCreated() itself.
struct CatFixture : ModelFixture {
  CCatPanel panel;
  explicit CatFixture(const std::string& config) {
    panel.show();
    EXPECT_EQ(panel.SetLocalDB(db.Get()), S_OK);
    EXPECT_EQ(panel.SetControlModel(model.Get()), S_OK);
    EXPECT_FALSE(panel.IsCreated());
    EXPECT_EQ(panel.SetConfigObj(ConfigReading(db.Get(), config).Get()), S_OK);
  }
};

// The first number of an entry is the button position and the last the category, both counted from
// 1: "1 DST 3" puts category index 2 (MON) on button 0 in destination selection. Position 1 has
// one entry for each mode, and -2 stands for the user category.
const std::string kCategories =
    "CATEGORY_INDEX_ENTRY 1 SRC 1\nCATEGORY_INDEX_ENTRY 1 DST 3\nCATEGORY_INDEX_ENTRY 2 BOTH 2\n"
    "CATEGORY_INDEX_ENTRY 3 DST 4\nCATEGORY_INDEX_ENTRY 4 BOTH -2\n";

TEST(CatPanel, OffersTheCategoriesOfTheSelectionModeAndSetsThePressedOne) {
  CatFixture f(kCategories);
  ASSERT_TRUE(f.panel.IsCreated());
  std::int32_t index = -1;
  f.model->GetDestinationCategoryIndex(&index);
  EXPECT_EQ(index, kMon) << "the first destination category is chosen at once";
  f.model->GetSourceCategoryIndex(&index);
  EXPECT_EQ(index, kCam);
  // In these strings "*" marks the chosen category, "~" a disabled button and "-" a position
  // without a category in this mode. Position 3 is configured for destinations alone and the fifth
  // has no entry, so both are "-". User is disabled because no device is configured in it.
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 5), (std::vector<std::string>{"CAM*", "VTR", "-", "User~", "-"}));
  EXPECT_FALSE(f.panel.PageUpButton()->isVisible());
  EXPECT_FALSE(f.panel.PageDownButton()->isVisible());
  SaveScreenshot(f.panel, "category-panel-sources");

  QTest::mouseClick(f.panel.ButtonPanel().RealButton(1), Qt::LeftButton);
  f.model->GetSourceCategoryIndex(&index);
  EXPECT_EQ(index, kVtr);
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 4), (std::vector<std::string>{"CAM", "VTR*", "-", "User~"}));

  // Mode 2 is destination selection. The same positions now read their DST and BOTH entries: the
  // first turns from CAM to MON, and VTR stays in place but is disabled, as it holds sources.
  f.model->SetDeviceSelectionMode(2);
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 4), (std::vector<std::string>{"MON*", "VTR~", "TX", "User~"}));
  QTest::mouseClick(f.panel.ButtonPanel().RealButton(2), Qt::LeftButton);
  f.model->GetDestinationCategoryIndex(&index);
  EXPECT_EQ(index, 3);
  QTest::mouseClick(f.panel.ButtonPanel().RealButton(1), Qt::LeftButton);  // disabled: nothing
  f.model->GetDestinationCategoryIndex(&index);
  EXPECT_EQ(index, 3);
  SaveScreenshot(f.panel, "category-panel-destinations");
}

TEST(CatPanel, TheUserCategoryIsEnabledWhileItHoldsDevices) {
  // The added entry puts device 7 in the user category, which is enough to enable its button and
  // let the click through.
  CatFixture f(kCategories + "USER_CATEGORY_ENTRY 0 7\n");
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 4)[3], "User");
  QTest::mouseClick(f.panel.ButtonPanel().RealButton(3), Qt::LeftButton);
  std::int32_t index = 0;
  f.model->GetSourceCategoryIndex(&index);
  EXPECT_EQ(index, CCatPanel::kUserCategory);
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 4)[3], "User*");
}

TEST(CatPanel, DisplaySize) {
  CCatPanel panel;
  EXPECT_EQ(panel.GetDisplaySize(), QSize(324, 430));
  panel.SetDisplayInfo(1, 3, false);
  EXPECT_EQ(panel.GetDisplaySize(), QSize(210, 66));
}

// Needs no configuration: the model alone does not create the keypad, and the database completes
// it. Calls recorded during this setup are dropped, so each test sees its own from the start.
struct KeypadFixture : ModelFixture {
  CClassicDevPanel panel;
  KeypadFixture() {
    panel.show();
    EXPECT_EQ(panel.SetControlModel(model.Get()), S_OK);
    EXPECT_FALSE(panel.IsCreated());
    EXPECT_EQ(panel.SetLocalDB(db.Get()), S_OK);
    model->calls.clear();
  }
  // Key k: "1" to "9" are keys 0 to 8, "0" is key 10.
  void Type(int digit) {
    QTest::mouseClick(panel.ButtonPanel().RealButton(digit == 0 ? 10 : digit - 1), Qt::LeftButton);
  }
  std::string Display() const { return panel.Display()->text().toStdString(); }
};

TEST(ClassicDevPanel, TypesUpToFourDigitsAndSelectsTheDeviceOfTheNumber) {
  KeypadFixture f;
  ASSERT_EQ(f.panel.ButtonPanel().NumberOfVirtualButtons(), 12);
  EXPECT_EQ(Shown(f.panel.ButtonPanel(), 12),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "-", "0", "-"}));
  EXPECT_EQ(f.panel.ButtonPanel().RealButton(0)->UpColor(), QColor(204, 255, 204));
  std::vector<std::int32_t> numbers;
  // Each digit is appended and the last four are kept: 1234 followed by 5 gives 12345, of which
  // 2345 remains.
  for (int digit : {1, 2, 3, 4, 5}) {
    f.Type(digit);
    numbers.push_back(f.panel.CurrentNumber());
  }
  EXPECT_EQ(numbers, (std::vector<std::int32_t>{1, 12, 123, 1234, 2345}));
  // Every key press selects at once, without an enter key: the 1 already selects device 1. A
  // number that no device has selects -1, while the display keeps what was typed.
  EXPECT_EQ(f.model->calls.front(), "SetSourceDeviceID 1");
  EXPECT_EQ(f.model->calls.back(), "SetSourceDeviceID -1") << "CAM has no device 2345";
  EXPECT_EQ(f.Display(), "CAM\n2345");
  SaveScreenshot(f.panel, "keypad-typed");

  QTest::mouseClick(f.panel.ClearButton(), Qt::LeftButton);
  EXPECT_EQ(f.Display(), "");
  // After Clear the 7 starts a new number; had 2345 been kept, the result would be 3457.
  f.Type(7);
  std::int32_t source = 0;
  f.model->GetSourceDeviceID(&source);
  EXPECT_EQ(source, 7);
  f.model->calls.clear();
  // Removing the only digit leaves 0, which deselects the device and empties the display, category
  // name included.
  QTest::mouseClick(f.panel.BackspaceButton(), Qt::LeftButton);
  EXPECT_EQ(f.panel.CurrentNumber(), 0);
  EXPECT_EQ(f.Display(), "");
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetSourceDeviceID -1"});
}

TEST(ClassicDevPanel, FollowsTheModelAndSelectsDestinationsInDestinationMode) {
  KeypadFixture f;
  f.model->SetSourceDeviceID(5);
  EXPECT_EQ(f.Display(), "CAM\n5");
  // A typed number counts within the current category, so MON is set before typing: 3 means its
  // third destination, ID 33 + 2 = 35.
  f.model->SetDestinationCategoryIndex(kMon);
  f.model->SetDeviceSelectionMode(2);
  EXPECT_EQ(f.panel.ButtonPanel().RealButton(0)->UpColor(), QColor(220, 208, 0));
  f.Type(3);
  std::int32_t destination = 0;
  f.model->GetDestinationDeviceID(&destination);
  EXPECT_EQ(destination, kDst01 + 2);
  EXPECT_EQ(f.Display(), "MON\n3");
  SaveScreenshot(f.panel, "keypad-destinations");
}

TEST(ClassicDevPanel, KeysDoNothingWhileDeviceSelectionIsDisabled) {
  KeypadFixture f;
  f.model->BroadcastEvent(cmcLxDevSelectDisabled);
  EXPECT_FALSE(f.panel.ButtonPanel().RealButton(0)->IsEnabled());
  // A disabled key stays in use, so the keypad keeps its layout and only stops reacting.
  EXPECT_TRUE(f.panel.ButtonPanel().RealButton(0)->IsInUse());
  f.Type(4);
  EXPECT_TRUE(f.model->calls.empty());
  f.model->BroadcastEvent(cmcLxDevSelectEnabled);
  // The single call with 4 also shows that the ignored press left no digit behind; otherwise this
  // one would give 44.
  f.Type(4);
  EXPECT_EQ(f.model->calls, std::vector<std::string>{"SetSourceDeviceID 4"});
}

}  // namespace
