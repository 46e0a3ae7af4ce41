/*
 * Runs the Sony R80 parameter parsers over tables of setup texts and then over real database rows.
 * The first tests call ParseControlPointParams and ParseAppParams directly and compare their
 * outputs and log lines; the later ones build a demo site, insert R80 rows and let
 * ReadSonyDBParams turn them into records. Log lines are part of the checked behaviour, so a Lines
 * object collects them through the sink it hands to the parser. In the database tests the rows
 * must be in place before the read.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"

namespace lx::sbus {
namespace {

using Levels = std::map<std::int32_t, std::int32_t>;

struct Lines {
  std::vector<std::string> all;
  SbusLogSink Sink() {
    // The sink captures this Lines object by pointer, so the object must outlive every call that
    // uses the sink, and a copy of it would collect nothing.
    return [this](LxLocalLogMode, const std::string& text) { all.push_back(text); };
  }
  // Whole lines are compared, so trailing blanks and punctuation in an expected text count.
  bool Has(const std::string& line) const { return std::find(all.begin(), all.end(), line) != all.end(); }
};

TEST(SonyParams, ControlPointTextGivesAddressAndStationId) {
  const struct {
    std::string setup;
    bool accepted;
    std::string address;
    std::uint32_t ssid;
    std::string line;
  } cases[] = {
      {"E,10.1.2.3,SSID=7", true, "10.1.2.3", 7, "Found R80 IP: 10.1.2.3 with SSID: 7"},
      {"SSID:7 E,10.1.2.3", true, "10.1.2.3", 7, "Found R80 IP: 10.1.2.3 with SSID: 7"},
      {"E,123.123.123.1234567,SSID= 12", true, "123.123.123.123", 12, "Found R80 IP: 123.123.123.123 with SSID: 12"},
      {"SSID=7", false, "", 7, "Cannot find R80 IP Address for SSID:7"},
      {"E,10.1.2.3", false, "10.1.2.3", 0, "Cannot find SSID for R80:10.1.2.3"},
      {"nothing", false, "", 0, "Cannot find R80 IP Address or SSID - control point params = nothing"},
  };
  for (const auto& c : cases) {
    Lines lines;
    // Starting from 0 lets the rows without an SSID expect 0.
    std::uint32_t ssid = 0;
    std::string address;
    EXPECT_EQ(ParseControlPointParams(c.setup, &ssid, &address, lines.Sink()), c.accepted) << c.setup;
    EXPECT_EQ(address, c.address) << c.setup;
    EXPECT_EQ(ssid, c.ssid) << c.setup;
    EXPECT_TRUE(lines.Has(c.line)) << c.setup;
  }
  EXPECT_EQ(R80AddressOf("10.0.0.1"), inet_addr("10.0.0.1"));
  // inet_addr would take the three-part form as a shortened address; R80AddressOf must not, and a
  // host name gives the same refusal value.
  EXPECT_EQ(R80AddressOf("10.0.0"), kNoR80Address);
  EXPECT_EQ(R80AddressOf("r80.local"), kNoR80Address);
}

TEST(SonyParams, ApplicationTextGivesSlotsAndOptions) {
  // Slots number the LS entries from 0, and the reverse map leaves out level 0 and keeps the first
  // slot of a repeated level: {1,0,5} gives 1->0 and 5->2, {3,3} gives 3->0. A sign is dropped and
  // an oversized number ends at 2147483647. Options count only if some level is nonzero; BF and
  // CSV also need VM, and VNM needs N=. Without the closing brace the 4 of "N=4" is read both as a
  // third level and as the name count.
  const struct {
    std::string app;
    bool accepted;
    std::uint32_t ssid;
    Levels slotToLevel;
    Levels levelToSlot;
    bool virtualMap, useBinFile, createCsv, sendNames, namesByVirtualMap;
    std::uint32_t names;
  } cases[] = {
      {"SSID=9 LS={1,0,5}", true, 9, {{0, 1}, {1, 0}, {2, 5}}, {{1, 0}, {5, 2}}, false, false, false, false, false, 0},
      {"LS={3,3}", true, 1, {{0, 3}, {1, 3}}, {{3, 0}}, false, false, false, false, false, 0},
      {"LS={-4}", true, 1, {{0, 4}}, {{4, 0}}, false, false, false, false, false, 0},
      {"LS={0} VM BF CSV N=3 VNM", true, 1, {{0, 0}}, {}, false, false, false, false, false, 0},
      {"LS={} N=3", true, 1, {}, {}, false, false, false, false, false, 0},
      {"LS={1,2 N=4", true, 1, {{0, 1}, {1, 2}, {2, 4}}, {{1, 0}, {2, 1}, {4, 2}}, false, false, false, true, false, 4},
      {"LS={2} N=0 VNM", true, 1, {{0, 2}}, {{2, 0}}, false, false, false, false, true, 0},
      {"LS={2} VNM BF CSV", true, 1, {{0, 2}}, {{2, 0}}, false, false, false, false, false, 0},
      {"LS={2} VM BF CSV N=16", true, 1, {{0, 2}}, {{2, 0}}, true, true, true, true, false, 16},
      {"LS={99999999999}", true, 1, {{0, 2147483647}}, {{2147483647, 0}}, false, false, false, false, false, 0},
      {"VM N=4", false, 1, {}, {}, false, false, false, false, false, 0},
  };
  for (const auto& c : cases) {
    SonyR80Params record;
    // The start value 1 shows that a text without SSID leaves the caller's value alone.
    std::uint32_t ssid = 1;
    // Neither an own-levels callback nor a sink is given, so the parser has to work with both
    // empty.
    EXPECT_EQ(ParseAppParams("10.0.0.1", c.app, &ssid, &record, {}, {}), c.accepted) << c.app;
    EXPECT_EQ(ssid, c.ssid) << c.app;
    EXPECT_EQ(record.slotToPhysLevel, c.slotToLevel) << c.app;
    EXPECT_EQ(record.physLevelToSlot, c.levelToSlot) << c.app;
    EXPECT_EQ(record.virtualMap, c.virtualMap) << c.app;
    EXPECT_EQ(record.useBinFile, c.useBinFile) << c.app;
    EXPECT_EQ(record.createCsv, c.createCsv) << c.app;
    EXPECT_EQ(record.sendNames, c.sendNames) << c.app;
    EXPECT_EQ(record.namesByVirtualMap, c.namesByVirtualMap) << c.app;
    EXPECT_EQ(record.numNames, c.names) << c.app;
  }
}

TEST(SonyParams, OptionLinesNameTheR80AndOwnLevelsAreDisabled) {
  Lines lines;
  SonyR80Params record;
  std::uint32_t ssid = 0;
  // Counts the queries: a list of two levels must ask for the own levels once, not once per level.
  int asked = 0;
  const R80OwnLevels own = [&asked] {
    ++asked;
    return std::optional<std::set<std::int32_t>>({5});
  };
  ASSERT_TRUE(ParseAppParams("10.0.0.1", "LS={1,5}", &ssid, &record, own, lines.Sink()));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(record.physLevelEnabled, (Levels{{1, 1}, {5, 0}}));
  EXPECT_TRUE(lines.Has("10.0.0.1 :NO MNEMONICS will be sent!! "));

  SonyR80Params unread;
  ASSERT_TRUE(ParseAppParams("10.0.0.1", "LS={1,5} N=2", &ssid, &unread, [] { return std::nullopt; }, lines.Sink()));
  EXPECT_EQ(unread.physLevelEnabled, (Levels{{1, 1}, {5, 1}}));  // not known: usable
  EXPECT_TRUE(lines.Has("10.0.0.1 :MNEMONICS set 2 will be sent."));
}

// The demo site with R80 rows: routers of two R80s (one at 10.0.0.10, whose address begins with
// the served one's), and two applications of which the second cannot be read.
demo::testing::TableRows R80Rows(const std::string& secondSetup) {
  const auto level = [](int id, int router, int number) {
    return std::vector<Variant>{id, router, number, "R80", 1, 16, 1, 16, 1, 1, 1, 1, 0, 0, 1, 0, 0, 0, 0};
  };
  // App stays the last table, with application 20 first and its parameter text at index 4, because
  // NoReadableRowIsAFailure edits the rows by these positions.
  return {{"ControlPoint", {{11, 1, "E,10.0.0.1,SSID=3", "R80 router A"}, {12, 1, "E,10.0.0.10", "R80 router B"},
                            {13, 1, "E,10.0.0.1,SSID=7", "R80"}, {14, 1, secondSetup, "R80 two"}}},
          {"Router", {{20, "SonyR80 A"}, {21, "SonyR80 B"}}},
          {"RouterControl", {{20, 11, 1, "", 1}, {21, 12, 1, "", 1}}},
          {"PhysLevel", {level(20, 20, 4), level(21, 21, 5)}},
          {"App", {{20, "SonyROT16", 13, 0, "LS={1,20,21,0} N=4", 0, 0, 5}, {21, "SonyROT16", 14, 0, "LS={1}", 0, 0, 5}}}};
}

TEST(SonyParams, DatabaseRowsOfThisHostBecomeRecords) {
  std::string skip;
  auto site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::string error;
  ASSERT_EQ(demo::testing::TestSite::InsertRows(*site->OpenOwner(), R80Rows("SSID=8"), &error), S_OK) << error;

  Lines lines;
  std::vector<SonyR80Params> records;
  // The last row is refused, yet the R80s read before it are served (the demo site's and ours).
  ASSERT_TRUE(ReadSonyDBParams(&records, lines.Sink()));
  EXPECT_TRUE(lines.Has("Unable to parse Control point params"));
  // Application 21 has "SSID=8" and no address, so it adds no record; the indexes below rely on
  // the demo site's record coming first.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].appId, demo::kDemoSBusApp);
  const SonyR80Params& r80 = records[1];
  EXPECT_EQ(r80.appId, 20);
  EXPECT_EQ(r80.controlPointId, 13);
  // Control points 11 and 13 share the address; the SSID must come from 13, the application's own,
  // and not be the 3 of control point 11.
  EXPECT_EQ(r80.ssid, 7u);
  EXPECT_EQ(r80.r80Addr, inet_addr("10.0.0.1"));
  EXPECT_TRUE(r80.sendNames);
  // Level 20 is the R80's own router's; 21 belongs to 10.0.0.10, another R80.
  EXPECT_EQ(r80.physLevelEnabled, (Levels{{1, 1}, {20, 0}, {21, 1}}));
  // The numbers are keyed by level ID, and level 20 keeps its number although it is disabled.
  EXPECT_EQ(r80.physLevelNumbers.at(20), 4);
  EXPECT_EQ(r80.physLevelNumbers.at(21), 5);
}

TEST(SonyParams, NoReadableRowIsAFailure) {
  std::string skip;
  auto site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::string error;
  // The demo site's own application would otherwise yield a record, as in the test above.
  ASSERT_EQ(site->OpenOwner()->Execute("DELETE FROM App WHERE App_Name = 'SonyROT16'", {}, &error), S_OK) << error;
  Lines lines;
  std::vector<SonyR80Params> records;
  EXPECT_FALSE(ReadSonyDBParams(&records, lines.Sink()));
  EXPECT_TRUE(lines.Has("Unable to find Sony params in DB"));
  demo::testing::TableRows rows = R80Rows("SSID=8");
  // Leaves application 20 alone, whose control point is readable, so that the failure comes from
  // the application text.
  rows.back().second.pop_back();
  rows.back().second[0][4] = Variant("VM");  // no level list
  ASSERT_EQ(demo::testing::TestSite::InsertRows(*site->OpenOwner(), rows, &error), S_OK) << error;
  EXPECT_FALSE(ReadSonyDBParams(&records, lines.Sink()));
  EXPECT_TRUE(lines.Has("Unable to parse app params-cannot find level"));
  EXPECT_TRUE(records.empty());
}

}  // namespace
}  // namespace lx::sbus
