#include <gtest/gtest.h>

#include "ExternalItf/NativeProtocol/NpLink.h"
#include "ExternalItf/NativeProtocol/NpRequest.h"

namespace lx::np {
namespace {

TEST(NpTables, AppParamsGiveEchoAndTheLevelList) {
  const struct {
    std::string params;
    bool echo;
    std::vector<std::pair<int, int>> bitAndLevel;
  } cases[] = {
      {"ECHO L={3,7}", true, {{0, 3}, {1, 7}}},
      {"L={3,,7}", false, {{0, 3}, {2, 7}}},
      {"L={3,7}}}", false, {{0, 3}, {1, 7}}},
      {"L={3,600,8}", false, {{0, 3}, {2, 8}}},
      {"no list", false, {}},
  };
  for (const auto& c : cases) {
    NpTables tables;
    ApplyAppParams(c.params, tables);
    EXPECT_EQ(tables.echo, c.echo) << c.params;
    std::vector<std::pair<int, int>> got;
    for (const NpLevel& level : tables.levels) got.emplace_back(level.bit, level.levelId);
    EXPECT_EQ(got, c.bitAndLevel) << c.params;
  }
}

// Levels 1, 2 and 3 on bits 0, 1 and 2; sources 10 and 11, destination 20.
NpTables SmallTables() {
  NpTables tables;
  ApplyAppParams("L={1,2,3}", tables);
  tables.sources = {{10, 0, "SRC10", 7}, {11, 1, "SRC11", 7}};
  tables.sourceById = {{10, 0}, {11, 1}};
  tables.destinations = {{20, 0, "DST20", 7}};
  tables.destinationById = {{20, 0}};
  return tables;
}

TEST(NpStatus, ASourceOnSeveralLevelsIsOneEntry) {
  const NpTables tables = SmallTables();
  const NpDestinationStatus status = StatusFromLevels(tables, 20, {{1, 10, 1}, {2, 10, 2}, {3, 99, 3}});
  ASSERT_EQ(status.entries.size(), 2u);
  EXPECT_EQ(status.destinationName, "DST20");
  EXPECT_EQ(status.entries[0].sourceName, "SRC10");
  EXPECT_EQ(status.entries[0].bitmap, 0x3u);
  EXPECT_EQ(status.entries[1].sourceName, "UNKNOWN");
  EXPECT_EQ(status.entries[1].bitmap, 0x4u);
}

TEST(NpStatus, ALevelChangeMovesTheLevelWithoutDuplicatingIt) {
  const NpTables tables = SmallTables();
  NpDestinationStatus status = StatusFromLevels(tables, 20, {{1, 10, 1}, {2, 10, 2}});
  ApplyLevelChange(tables, status, 11, 2);  // level 2 now from SRC11
  ASSERT_EQ(status.entries.size(), 2u);
  EXPECT_EQ(status.entries[0].bitmap, 0x1u);
  EXPECT_EQ(status.entries[1].sourceName, "SRC11");
  EXPECT_EQ(status.entries[1].bitmap, 0x2u);
  ApplyLevelChange(tables, status, 11, 1);  // and level 1: SRC10 feeds nothing any more
  ASSERT_EQ(status.entries.size(), 1u);
  EXPECT_EQ(status.entries[0].bitmap, 0x3u);
}

TEST(NpProtect, TheControllersStatusesGiveTheResult) {
  const struct {
    const char* what;
    int overall;
    std::vector<int> entries;
    int result;
  } cases[] = {
      {"every entry done", 0, {0, 0}, kResultProtectDone},
      {"an entry refused", 27, {0, 13}, 13},
      {"refused as a whole", 20, {}, 20},
      {"a status numbered like a result that went well", 1, {1}, kResultFailed},
  };
  for (const auto& c : cases) EXPECT_EQ(ProtectResult(c.overall, c.entries), c.result) << c.what;
}

TEST(NpRequest, TakeFieldsAtTheirPlaces) {
  const auto ta = ParseTakeTA("DST01\tXXXXX\t2\tSRC01\t1\tSRC02\t2");
  ASSERT_TRUE(ta);
  EXPECT_EQ(ta->destination, "DST01");
  ASSERT_EQ(ta->entries.size(), 2u);
  EXPECT_EQ(ta->entries[1].source, "SRC02");
  EXPECT_EQ(ta->entries[1].bitmap, 2u);
  EXPECT_FALSE(ParseTakeTA("D\tX\t33"));             // more than 32 entries
  EXPECT_FALSE(ParseTakeTA("D\tX\t2\tSRC01\t1"));    // fewer entries than counted
  const auto tj = ParseTakeTJ("1f\t1\t0002\t5");
  ASSERT_TRUE(tj);
  EXPECT_EQ(tj->entries.at(0).bitmap, 5u);
  const NpIndexTake ti = ParseTakeTI("01\t02\t3");  // level number at offset 2 x (2 + 1)
  EXPECT_EQ(ti.destination, 1u);
  EXPECT_EQ(ti.source, 2u);
  EXPECT_EQ(ti.level, 3u);
  EXPECT_FALSE(ParseTakeTI("01\t02").level);
}

TEST(NpRequest, QnSelectors) {
  const std::pair<const char*, const char*> cases[] = {
      {"S", "S"}, {"S5", "S"}, {"S\tx", "S"}, {"IS", "IS"}, {"ID", "ID"}, {"IX", ""}, {"SA", ""}, {"Q", ""}, {"V", "V"}};
  for (const auto& [parameter, selector] : cases) EXPECT_EQ(QnSelector(parameter), selector) << parameter;
}

}  // namespace
}  // namespace lx::np

namespace lx::np {
namespace {

TEST(NpSetup, PeerAddressAndModifiers) {
  const struct {
    std::string params;
    std::string address;
    bool zmx, pembrin, v833;
  } cases[] = {
      {"N,10.1.2.3 !ZMX", "10.1.2.3", true, false, false},
      {"N,10.1.2.3", "10.1.2.3", false, false, false},
      {"N,10.1.2.3 !zmx !DORAVIN", "10.1.2.3", false, true, false},
      {"N,192.168.0.9 x!PEMBRIN!833", "192.168.0.9", false, true, true},
      {"no comma", "", false, false, false},
  };
  for (const auto& c : cases) {
    const NpSetup setup = ParseSetupParams(c.params);
    EXPECT_EQ(setup.peerAddress, c.address) << c.params;
    EXPECT_EQ(setup.modes.zmx, c.zmx) << c.params;
    EXPECT_EQ(setup.modes.pembrin, c.pembrin) << c.params;
    EXPECT_EQ(setup.modes.v833, c.v833) << c.params;
  }
}

}  // namespace
}  // namespace lx::np
