// The source-name filter on the demo site's local database object: category CAM holds sources 1
// to 8, VTR sources 9 to 16, MON only destinations.
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Utilities/Routing/SourceNameFilter.h"

namespace {

constexpr std::int32_t kCam = 1;
constexpr std::int32_t kMon = 3;
constexpr std::int32_t kUnknownCategory = 99;

class SourceNameFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    m_localDb = MakeComObject<CLxLocalDB>();
    // A fatal failure in SetUp keeps the test body from running, so no test queries a database
    // object that did not initialize.
    ASSERT_TRUE(SUCCEEDED(m_localDb->InitializeDB()));
  }

  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  ComPtr<CLxLocalDB> m_localDb;
};

TEST_F(SourceNameFilterTest, AllowsTheButtonsDevicesAndTheSourcesOfItsCategories) {
  std::uint8_t on = 1;
  // Device 20 comes from the device set alone, 1 and 8 are the two ends of CAM's sources, and 3
  // comes from both, which the set stores once. MON and the unknown category add nothing and do
  // not stop the others.
  CSourceNameFilter filter(m_localDb.Get(), &on, {20, 3}, {kCam, kMon, kUnknownCategory});
  for (std::int32_t device : {1, 3, 8, 20}) EXPECT_TRUE(filter.IsAllowed(device)) << device;
  for (std::int32_t device : {9, 16, 33}) EXPECT_FALSE(filter.IsAllowed(device)) << device;
  on = 0;  // switched off later: every name shows
  EXPECT_TRUE(filter.IsAllowed(9));
}

TEST_F(SourceNameFilterTest, FilterOffAtConstructionTakesNothingIn) {
  std::uint8_t off = 0;
  CSourceNameFilter filter(m_localDb.Get(), &off, {20}, {kCam});
  EXPECT_TRUE(filter.IsAllowed(33));
  // The constructor has already skipped both sets, so now the filter applies with nothing allowed,
  // and even 20 and CAM's source 1 are refused.
  off = 1;
  EXPECT_FALSE(filter.IsAllowed(20));
  EXPECT_FALSE(filter.IsAllowed(1));
}

TEST(SourceNameFilterNoDatabaseTest, CategoriesAddNothingWithoutADatabase) {
  std::uint8_t on = 1;
  // Device 5 needs no database and is still taken in.
  CSourceNameFilter filter(nullptr, &on, {5}, {kCam});
  EXPECT_TRUE(filter.IsAllowed(5));
  EXPECT_FALSE(filter.IsAllowed(1));
}

}  // namespace
