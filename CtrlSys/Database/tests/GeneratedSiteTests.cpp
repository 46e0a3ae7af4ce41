// The generated site: every device on a port of its own within its router's level, the devices
// spread evenly over the routers, and sizes the ports cannot hold refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "Database/testutils/GeneratedSite.h"

namespace {

using lx::demo::testing::GeneratedConfiguration;
using lx::demo::testing::GeneratedSiteSize;

// Reads one integer from a query that yields a single row. A failed query, another number of rows
// or a value that is not an integer gives -1, which no COUNT yields, so the caller's comparison
// fails as well.
std::int64_t Count(lx::db::Connection& c, const std::string& sql) {
  ResultTable rows;
  std::string error;
  EXPECT_EQ(c.Query(sql, &rows, &error), S_OK) << sql << ": " << error;
  const std::int64_t* n = rows.RowCount() == 1 ? rows.At(0, 0).AsInteger() : nullptr;
  return n ? *n : -1;
}

TEST(GeneratedSite, DevicesTakePortsOfTheirOwnSpreadOverTheRouters) {
  // The process id keeps test programs running at the same time apart; what an earlier process
  // with the same id left behind is removed first.
  const auto dir = std::filesystem::temp_directory_path() / ("lxgenerated." + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  // 11 sources and 10 destinations on 3 routers of 4 inputs and 5 outputs: 4, 4, 3 sources each.
  const GeneratedSiteSize size{.routers = 3, .inputs = 4, .outputs = 5, .devices = 21, .devicesPerCategory = 4};
  std::string error;
  ASSERT_EQ(lx::demo::BuildSqliteSite(
                dir.string(),
                [&size](lx::db::Connection& c, std::string* e) { return FillGeneratedConfiguration(c, size, e); },
                &error),
            S_OK)
      << error;
  HRESULT hr = S_OK;
  // The site is opened afresh and read-only, so the checks see what was written to the catalog's
  // file and cannot change it.
  auto c = lx::db::Connection::Open({lx::db::Backend::Sqlite, lx::demo::kControlCatalog, "", "", "", 0, dir.string(), ""},
                                    lx::db::AccessMode::ReadOnly, &hr, &error);
  ASSERT_TRUE(c) << error;

  // Protocol 5 is the virtual router plug-in, one control row for each of the 3 routers.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM RouterControl WHERE RouterControl_Protocol = 5"), 3);
  // Through the level set, as the components find sources and destinations.
  const std::string reachable =
      "SELECT COUNT(DISTINCT Device_ID) FROM Device JOIN PhysConn ON PhysConn_Device = Device_ID "
      "JOIN LevelSetDetail ON LevelSetDetail_LevelSet = Device_LevelSet AND "
      "LevelSetDetail_VirtualLevel = PhysConn_VirtualLevel WHERE PhysConn_PhysLevelPortDir = ";
  // Direction 1 counts the sources, the odd ones of 21 devices: (21 + 1) / 2 = 11. A device whose
  // level is missing from its level set would drop out of the join.
  EXPECT_EQ(Count(*c, reachable + "1"), 11);
  EXPECT_EQ(Count(*c, reachable + "2"), 10);
  // Groups by level, direction and port: an input and an output may share a number, two devices on
  // one input may not.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM (SELECT 1 FROM PhysConn GROUP BY PhysConn_VirtualLevel, "
                      "PhysConn_PhysLevelPortDir, PhysConn_PhysLevelPort HAVING COUNT(*) > 1)"),
            0);
  // Ports count from 1 up to the level's end for their direction, here input 4 and output 5.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM PhysConn JOIN LevelSetDetail ON LevelSetDetail_VirtualLevel = "
                      "PhysConn_VirtualLevel JOIN PhysLevel ON PhysLevel_ID = LevelSetDetail_PhysLevel WHERE "
                      "PhysConn_PhysLevelPort < 1 OR (PhysConn_PhysLevelPortDir = 1 AND PhysConn_PhysLevelPort > "
                      "PhysLevel_InputEnd) OR (PhysConn_PhysLevelPortDir = 2 AND PhysConn_PhysLevelPort > "
                      "PhysLevel_OutputEnd)"),
            0);
  // Levels hold 4, 4 and 3 sources, so the difference is exactly 1; dealing them out unevenly, as
  // 4, 5 and 2, would give 3.
  EXPECT_EQ(Count(*c, "SELECT MAX(n) - MIN(n) FROM (SELECT COUNT(*) AS n FROM PhysConn "
                      "WHERE PhysConn_PhysLevelPortDir = 1 GROUP BY PhysConn_VirtualLevel)"),
            1);
  // Five categories of 4 devices and a sixth with the one left over; each device is in one
  // category, hence 21 details.
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM Category"), 6);
  EXPECT_EQ(Count(*c, "SELECT COUNT(*) FROM CategoryDetail"), 21);
  // The connection is closed before its files are deleted.
  c.reset();
  std::filesystem::remove_all(dir);
}

TEST(GeneratedSite, SizesThePortsCannotHoldAreRefused) {
  struct Case {
    GeneratedSiteSize size;
    bool fits;
  };
  const Case cases[] = {
      {{.routers = 2, .inputs = 3, .outputs = 2, .devices = 8}, true},    // 4 destinations: outputs full
      {{.routers = 2, .inputs = 3, .outputs = 2, .devices = 10}, false},  // 5 destinations on 4 outputs
      {{.routers = 2, .inputs = 2, .outputs = 3, .devices = 8}, true},    // 4 sources: inputs full
      {{.routers = 2, .inputs = 2, .outputs = 3, .devices = 9}, false},   // 5 sources on 4 inputs
      {{.routers = 0, .inputs = 3, .outputs = 2, .devices = 4}, false},
      {{.routers = 2, .inputs = 3, .outputs = 2, .devices = 4, .devicesPerCategory = 0}, false},
  };
  for (const Case& k : cases) {
    std::string error;
    // An empty table is the refusal, so the size is judged without building a database.
    const bool fits = !GeneratedConfiguration(k.size, &error).empty();
    EXPECT_EQ(fits, k.fits) << k.size.devices << " devices on " << k.size.routers << " routers: " << error;
    // The error text must be set on a refusal and stay empty otherwise.
    EXPECT_EQ(error.empty(), k.fits) << error;
  }
}

}  // namespace
