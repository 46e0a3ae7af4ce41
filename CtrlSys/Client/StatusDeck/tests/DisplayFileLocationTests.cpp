// Which status display file the control database names for a computer: its own GUI row, else
// the DEFAULT row; only paths ending in ".390" count.
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "DisplayFileLocation.h"
#include "LxLocalDBObj/LxLocalDB.h"

namespace {

using lx::statusdeck::FindDisplayFilePath;

TEST(DisplayFileLocation, AComputerGetsItsOwnRowElseTheDefaultOne) {
  std::string skip;
  const auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  std::string error;
  const auto owner = site->OpenOwner();
  for (const auto& row : std::vector<std::vector<Variant>>{{10, "\\desks\\obrien.390", 0}, {11, "\\desks\\obrien.300", 0}}) {
    ASSERT_EQ(owner->Execute("INSERT INTO Path VALUES (?, ?, ?)", row, &error), S_OK) << error;
  }
  for (const auto& row : std::vector<std::vector<Variant>>{{"O'Brien's PC", 1, 10}, {"O'Brien's PC", 1, 11}, {"Other", 1, 11}}) {
    ASSERT_EQ(owner->Execute("INSERT INTO GUI VALUES (?, ?, ?)", row, &error), S_OK) << error;
  }
  const ComPtr<CLxLocalDB> db = MakeComObject<CLxLocalDB>();
  ASSERT_EQ(db->InitializeDB(), S_OK);

  EXPECT_EQ(FindDisplayFilePath(db.Get(), "O'Brien's PC"), "C:\\desks\\obrien.390");
  EXPECT_EQ(FindDisplayFilePath(db.Get(), "Nobody"), "C:\\quorvex\\ardo\\usersys\\live\\DEFAULT.390");
  // A row of its own without a status display file is no row for the status client.
  EXPECT_EQ(FindDisplayFilePath(db.Get(), "Other"), "C:\\quorvex\\ardo\\usersys\\live\\DEFAULT.390");
  EXPECT_EQ(FindDisplayFilePath(nullptr, "Nobody"), std::nullopt);
}

}  // namespace
