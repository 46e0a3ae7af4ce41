// The device ports of the demo site, with a port of both directions added: it reads as a source
// and a destination port, and a filter by level and port finds it alone.
#include <gtest/gtest.h>

#include <algorithm>

#include "Database/testutils/TestSite.h"
#include "PortDevices.h"

namespace {

using lx::extitf::PortDevice;
using lx::extitf::ReadPortDevices;

const PortDevice* Find(const std::vector<PortDevice>& ports, std::int32_t device, std::int32_t port) {
  const auto found = std::find_if(ports.begin(), ports.end(),
                                  [&](const PortDevice& p) { return p.deviceId == device && p.port == port && p.virtualLevel == 1; });
  return found == ports.end() ? nullptr : &*found;
}

TEST(PortDevices, EachDirectionIsReadAndAPortOfBothIsASourceAndADestination) {
  std::string skip;
  auto site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::string error;
  // Source device 1 also on port 40 of the video level, both ways.
  ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*site->OpenOwner(), {{"PhysConn", {{9000, "", 1, 1, 3, 40}}}}, &error),
            S_OK)
      << error;
  std::vector<PortDevice> all;
  ASSERT_TRUE(ReadPortDevices(nullptr, {}, &all));
  const PortDevice* source = Find(all, 1, 1);
  const PortDevice* destination = Find(all, 33, 1);
  const PortDevice* both = Find(all, 1, 40);
  ASSERT_TRUE(source && destination && both);
  EXPECT_TRUE(source->IsSource() && !source->IsDestination());
  EXPECT_TRUE(destination->IsDestination() && !destination->IsSource());
  EXPECT_TRUE(both->IsSource() && both->IsDestination());
  EXPECT_EQ(both->physLevelId, source->physLevelId);

  std::vector<PortDevice> one;
  ASSERT_TRUE(ReadPortDevices(nullptr, {source->physLevelId, 40}, &one));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].deviceId, 1);
  std::vector<PortDevice> level;
  ASSERT_TRUE(ReadPortDevices(nullptr, {source->physLevelId, std::nullopt}, &level));
  EXPECT_TRUE(std::all_of(level.begin(), level.end(), [&](const PortDevice& p) { return p.physLevelId == source->physLevelId; }));
  EXPECT_LT(level.size(), all.size());
}

}  // namespace
