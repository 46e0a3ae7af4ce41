// The User Category page on the demo site: what its three panels show, and how presses add
// devices to and delete them from the user category, written to the configuration at once.
#include "PageTestSupport.h"
#include "UserCategoryPage.h"

namespace {

using kc5300::testing::kDst01;

// A page over a configuration read from text. page is declared last and so destroyed first, while
// the counter its callback raises and the configuration it writes to still exist.
class UserCategoryFixture {
 public:
  explicit UserCategoryFixture(const std::string& config)
      : db(kc5300::testing::DemoLocalDB()), configuration(ardo::testing::ConfigReading(db.Get(), config)) {
    page.SetAppConfig(configuration.Get());
    page.SetLocalDB(db.Get());
    // Set before the page is shown, so an announcement made while it fills its panels would be
    // counted too.
    page.SetUserCategoryChanged([this] { ++announced; });
    ardo::testing::ShowPage(page);
  }
  void Press(CLxButtonPanel& panel, int index) { QTest::mouseClick(panel.RealButton(index), Qt::LeftButton); }
  // Reads the entries back from the configuration and not from the page, which shows that a change
  // was really written.
  std::vector<UserCategoryInfo> Stored() {
    std::vector<UserCategoryInfo> entries;
    configuration->GetUserCategoryConfiguration(&entries);
    return entries;
  }
  // The first `count` buttons of a panel: "-" for one not shown, its label otherwise, "~" marking a
  // disabled one.
  static std::vector<std::string> Shown(CLxButtonPanel& panel, int count) {
    std::vector<std::string> shown;
    for (int i = 0; i < count; ++i) {
      CSBPButton* button = panel.RealButton(i);
      // An enabled button without a label gives "", which is how an empty position looks; "-" is
      // kept for a button not shown at all.
      shown.push_back(!button->IsInUse() ? "-" : (button->IsEnabled() ? "" : "~") + button->GetLabel().toStdString());
    }
    return shown;
  }

  ComPtr<CLxLocalDB> db;
  ComPtr<CLxAppConfigInfo> configuration;
  int announced = 0;
  CUserCategory_Page page;
};

// The first category is for sources only, so it disappears when destinations are shown; the second
// is for both directions.
constexpr const char* kCategories = "CATEGORY_INDEX_ENTRY 1 SRC 1\nCATEGORY_INDEX_ENTRY 2 BOTH 3\n";

TEST(UserCategoryPage, ShowsEachDirectionsDevicesCategoriesAndPositions) {
  // Position 0 holds device 33, which is DST01: "In Use" while the page shows sources, and its own
  // name once it shows destinations.
  UserCategoryFixture f(std::string(kCategories) + "USER_CATEGORY_ENTRY 0 33\n");
  EXPECT_EQ(f.page.UserCategoryPanel().NumberOfVirtualButtons(), 512);
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.CategoriesPanel(), 2), (std::vector<std::string>{"CAM", "~MON"}))
      << "a category without sources is shown, not enabled";
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.UserCategoryPanel(), 2), (std::vector<std::string>{"In Use", ""}))
      << "a destination among sources is in use; an empty position can take a device";
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.DevicesPanel(), 2), (std::vector<std::string>{"SRC01", "SRC02"}));
  EXPECT_EQ(f.page.CategoriesPanel().Columns(), 6) << "as many category columns as configured";
  EXPECT_EQ(f.page.CategoriesPanel().Rows(), 2);
  EXPECT_EQ(kc5300::testing::CutButtonTexts(f.page), std::vector<std::string>{});

  // One press changes all three panels to the other direction; the stored entry stays the same.
  QTest::mouseClick(f.page.DestinationButton(), Qt::LeftButton);
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.CategoriesPanel(), 2), (std::vector<std::string>{"-", "MON"}))
      << "a category with no destination category has no button";
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.UserCategoryPanel(), 1), std::vector<std::string>{"DST01"});
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.DevicesPanel(), 1), std::vector<std::string>{"DST01"});
  ardo::testing::SaveScreenshot(f.page, "user-category-destinations");
}

TEST(UserCategoryPage, AddsAndDeletesDevicesAndWritesEveryChange) {
  UserCategoryFixture f(std::string(kCategories) + "USER_CATEGORY_ENTRY 0 33\n");
  // Buttons count from 0, so button 4 is the fifth source, device 5.
  f.Press(f.page.DevicesPanel(), 4);         // SRC05
  // The press neither replaces DST01 nor drops the chosen source: the next press, on the empty
  // position 2, still places SRC05.
  f.Press(f.page.UserCategoryPanel(), 0);    // occupied: nothing
  EXPECT_EQ(f.announced, 0);
  f.Press(f.page.UserCategoryPanel(), 2);
  // Position to device: 0 holds 33 and 2 holds 5. Position 1 stays a gap; entries do not move up.
  EXPECT_EQ(f.page.UserCategory(), (std::map<std::int32_t, std::int32_t>{{0, kDst01}, {2, 5}}));
  EXPECT_EQ(f.Stored().size(), 2u);
  EXPECT_EQ(f.announced, 1);
  EXPECT_EQ(UserCategoryFixture::Shown(f.page.UserCategoryPanel(), 3), (std::vector<std::string>{"In Use", "", "SRC05"}));

  // One press of Delete serves for both deletions below; the page stays in that state after the
  // first.
  QTest::mouseClick(f.page.DeleteButton(), Qt::LeftButton);
  f.Press(f.page.UserCategoryPanel(), 1);  // empty: nothing
  EXPECT_EQ(f.announced, 1);
  // Shown as "In Use" here because it is a destination among sources, but it can be deleted from
  // this direction as well.
  f.Press(f.page.UserCategoryPanel(), 0);
  f.Press(f.page.UserCategoryPanel(), 2);
  EXPECT_TRUE(f.page.UserCategory().empty());
  EXPECT_TRUE(f.Stored().empty()) << "the last delete writes an empty user category";
  // One addition and two deletions make 3; the presses on the occupied and the empty position
  // announced nothing.
  EXPECT_EQ(f.announced, 3);
}

}  // namespace
