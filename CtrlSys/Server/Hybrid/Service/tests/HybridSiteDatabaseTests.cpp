/*
 * Fills a SQLite demo site with hybrid control points and checks which of them
 * ReadHybridRouterDescriptors returns for this host. The rows cover usable routers, one without a
 * frame address and one of another host, and the log lines are collected to check the reason given
 * for the one left out.
 */
#include <gtest/gtest.h>

#include "Database/testutils/TestSite.h"
#include "Server/Hybrid/Service/HybridSite.h"

namespace lx::hybrid::test {
namespace {

// The demo site on SQLite with three hybrid control points of this host (one without a frame
// address) and one of another host.
TEST(HybridSiteDatabase, ThisHostsHybridRoutersWithTheirLevels) {
  std::string skip, error;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  // The second ControlPoint value is the host, so 12 belongs to host 2. A PhysLevel row starts
  // with its ID, its router and its level number: {101, 10, 2, ...} becomes the entry 101 -> 2 in
  // the level map of router 10.
  const lx::demo::testing::TableRows rows = {
      {"Host", {{2, "another-host", "", 3}}},
      {"ControlPoint",
       {{10, 1, "E,127.0.0.1,HR:4100,X", "Hybrid"}, {11, 1, "E,127.0.0.1,HR:4200", "Hybrid, no frame address"},
        {12, 2, "E,127.0.0.1,HR:4300", "Hybrid of another host"}, {13, 1, "E,127.0.0.1,HR:4400", "Hybrid two"}}},
      {"Router", {{10, "HYBRID"}, {11, "HYBRID 2"}, {12, "HYBRID 3"}, {13, "HYBRID 4"}}},
      {"RouterControl",
       {{10, 10, 12, "E,10.1.2.3,FS:17", 1}, {11, 11, 12, "T,10.1.2.4", 1}, {12, 12, 12, "E,10.1.2.5", 1},
        {13, 13, 12, "E,10.1.2.6", 1}}},
      {"PhysLevel",
       {{100, 10, 1, "HV", 1, 576, 1, 1152, 1, 1, 1, 1, 0, 0, 6, 0, 0, 0, 0},
        {101, 10, 2, "HA", 1, 9216, 1, 18432, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0},
        {130, 13, 1, "HV2", 1, 576, 1, 1152, 1, 1, 1, 1, 0, 0, 6, 0, 0, 0, 0}}},
  };
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*site->OpenOwner(), rows, &error), S_OK) << error;
  std::vector<std::string> lines;
  const HybridLogger log(0, [&](int, const std::string& text) { lines.push_back(text); });
  std::vector<HybridRouterDescriptor> descriptors;
  // Control point 11 describes no router, yet the read as a whole succeeds.
  ASSERT_TRUE(ReadHybridRouterDescriptors(log, descriptors));
  // Of the four control points, 12 drops out by its host and 11 by its "T," parameters, which
  // leaves 10 and 13.
  ASSERT_EQ(descriptors.size(), 2u);  // the one without "E," is left out, the others go on
  EXPECT_EQ(descriptors[0].port, "4100");
  EXPECT_EQ(descriptors[0].frameIp, "10.1.2.3");
  EXPECT_EQ(descriptors[0].freeSource, 17u);
  EXPECT_EQ(descriptors[0].levelMap, (std::map<std::uint32_t, std::uint32_t>{{100, 1}, {101, 2}}));
  EXPECT_EQ(descriptors[1].port, "4400");
  EXPECT_EQ(descriptors[1].levelMap, (std::map<std::uint32_t, std::uint32_t>{{130, 1}}));
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Unable to find my IP address (control point 11)"), lines.end());
}

}  // namespace
}  // namespace lx::hybrid::test
