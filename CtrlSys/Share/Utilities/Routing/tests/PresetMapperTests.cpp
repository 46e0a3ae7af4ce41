// The preset mapper on the demo site with a few rows of its own: ports, level groups, explicit
// mappings, coherent levels and tieline paths, on SQLite and on a real PostgreSQL server.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "Utilities/Db/DbSettings.h"
#include "Utilities/Routing/PresetMapper.h"

// The local database object, counting the SQL run through it (CountingLocalDb.cpp).
ComPtr<ILxLocalDB6Itf> MakeCountingLocalDb(std::atomic<int>* calls);

namespace {

using lx::db::Connection;
using Row = std::vector<Variant>;

// Levels of the demo site: 1 video (physical level 1), 2 and 3 audio (physical levels 2 and 3),
// all of signal type 1. Added here: level 4 of signal type 2, level 5 a group parent, level set 3
// that puts the levels on other physical levels, and tieline paths from physical level 2 to 3.
HRESULT AddRows(Connection& c, std::string* error) {
  static const lx::demo::testing::TableRows kTables = {
      {"VirtualLevel", {{4, "AUD3"}, {5, "GRP"}}},
      {"VirtualLevelSignalBinding", {{4, 2}, {5, 1}}},
      {"VirtualLevelGroup", {{5, 2}}},
      {"LevelSet", {{3, "ALT"}}},
      {"LevelSetDetail",
       {{3, 1, 1, 1, 32}, {3, 2, 3, 2, 32}, {3, 3, 2, 3, 32}, {3, 4, 3, 4, 32}, {3, 5, 2, 5, 32},
        {1, 4, 2, 4, 32}, {1, 5, 2, 5, 32}}},
      {"VirtualLevelExplicitMapping", {{1, 2, 4}, {2, 3, 4}}},
      {"Device", {{65, "BOTH", "Both ways", 1}}},
      // A second row for device 1 on video (kept out by the first), one port used both ways, one
      // row of a direction that is no port.
      {"PhysConn", {{1000, "", 1, 1, 1, 99}, {1001, "", 65, 1, 3, 40}, {1002, "", 65, 2, 7, 41}}},
      // ID, source level and type, destination level and type, hops, cost.
      {"Tieline2Path",
       {{1, 2, 1, 3, 1, 2, 2}, {2, 2, 1, 3, 1, 1, 1}, {3, 2, 1, 3, 1, 1, 3}, {4, 2, 1, 3, 1, 1, 0},
        {5, 2, 1, 3, 1, 1, 10}, {6, 2, 1, 3, 2, 1, 1}, {7, 3, 1, 3, 2, 1, 1},
        // Keys of their own for the cache tests, asked by nothing else.
        {8, 1, 2, 2, 2, 1, 1}, {9, 1, 3, 2, 3, 1, 1}, {10, 1, 4, 2, 4, 1, 1}}},
      // Path, segment index, level, input port, output port, input tieline, output tieline, type.
      {"Tieline2PathDetail",
       {{1, 0, 2, 5, 6, 7, 8, 1}, {1, 1, 3, 9, 10, 11, 12, 1}, {2, 0, 2, 1, 1, 1, 1, 1}, {3, 0, 2, 1, 1, 1, 1, 1},
        {4, 0, 2, 1, 1, 1, 1, 1}, {5, 0, 2, 1, 1, 1, 1, 1}, {6, 0, 2, 1, 1, 1, 1, 1}, {7, 0, 3, 1, 1, 1, 1, 1},
        {8, 0, 1, 1, 1, 1, 1, 2}, {9, 0, 1, 1, 1, 1, 1, 3}, {10, 0, 1, 1, 1, 1, 1, 4}}},
  };
  if (const HRESULT hr = lx::demo::testing::TestSite::InsertRows(c, kTables, error); FAILED(hr)) return hr;
  return c.Execute("UPDATE PhysLevel SET PhysLevel_Coherent = 1, PhysLevel_CoherentDelay = 5 WHERE PhysLevel_ID = 3",
                   {}, error);
}

// The SQLite site, made once per process; every connection string names host 127.0.0.1 (the
// site's host is controller 1), so the same strings reach the PostgreSQL server of the test that
// uses one.
struct SqliteSite {
  SqliteSite() {
    std::string skip, error;
    site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    dir = site->SqliteDir();
    writer = site->OpenOwner();
    EXPECT_EQ(AddRows(*writer, &error), S_OK) << error;
  }
  void Use() const { site->Use(); }
  std::unique_ptr<lx::demo::testing::TestSite> site;
  std::string dir;
  std::unique_ptr<Connection> writer;
};

SqliteSite& Site() {
  static SqliteSite site;
  return site;
}

class PresetMapper : public ::testing::Test {
 protected:
  void SetUp() override {
    Site().Use();
    ASSERT_TRUE(CPresetMapper::Reload(nullptr));
  }
};

std::vector<std::int32_t> Ids(const LxTielinePathList& paths) {
  std::vector<std::int32_t> ids;
  for (const CTielinePath* p : paths) ids.push_back(p->PathID);
  return ids;
}

// The lookups every back end must answer alike.
void ExpectLookups() {
  struct LevelCase {
    std::int32_t levelSet, level, phys;
  } levels[] = {{1, 1, 1}, {1, 3, 3}, {3, 2, 3}, {2, 2, 0}, {9, 1, 0}};
  for (const auto& k : levels) EXPECT_EQ(CPresetMapper::GetPhysLevel(k.levelSet, k.level), k.phys) << k.levelSet;

  struct PortCase {
    std::int32_t device, level, direction;
    bool known;
    std::int32_t phys, port;
  } ports[] = {
      {1, 1, kLxPortSource, true, 1, 1},          // the first of two rows wins
      {33, 2, kLxPortDestination, true, 2, 1},    // stored direction 2
      {33, 2, kLxPortSource, false, 0, -1},
      {65, 1, kLxPortSource, true, 1, 40},        // stored direction 3: both ways
      {65, 1, kLxPortDestination, true, 1, 40},
      {65, 2, kLxPortSource, false, 0, -1},       // direction 7 is no port
      {65, 2, kLxPortDestination, false, 0, -1},
  };
  for (const auto& k : ports) {
    std::int32_t phys = -1, port = -1;
    EXPECT_EQ(CPresetMapper::GetPhysicalPort(k.device, k.level, k.direction, &phys, &port), k.known) << k.device;
    EXPECT_EQ(phys, k.phys) << k.device << "/" << k.level << "/" << k.direction;
    EXPECT_EQ(port, k.port) << k.device << "/" << k.level << "/" << k.direction;
  }

  struct DeviceCase {
    std::int32_t direction, phys, port;
    bool known;
    std::int32_t device, level;
  } devices[] = {
      {kLxPortDestination, 2, 1, true, 33, 2},
      {kLxPortSource, 1, 40, true, 65, 1},
      {kLxPortDestination, 1, 40, true, 65, 1},
      {kLxPortSource, 1, 99, true, 1, 1},           // the second row of device 1 still names its port
      {kLxPortDestination, 2, 41, false, 0, -1},    // direction 7
      {kLxPortSource, 2, 41, false, 0, -1},
  };
  for (const auto& k : devices) {
    std::int32_t device = -1, level = -1;
    EXPECT_EQ(CPresetMapper::GetDeviceForPort(k.direction, k.phys, k.port, &device, &level), k.known) << k.port;
    EXPECT_EQ(device, k.device) << k.port;
    EXPECT_EQ(level, k.level) << k.port;
  }

  EXPECT_TRUE(CPresetMapper::IsSamePhysicalPort(65, 1, kLxPortSource, 65, 1));
  EXPECT_FALSE(CPresetMapper::IsSamePhysicalPort(1, 1, kLxPortSource, 2, 1));
  EXPECT_FALSE(CPresetMapper::IsSamePhysicalPort(65, 2, kLxPortSource, 65, 2));

  LxLevelSet types = {99};
  CPresetMapper::GetSignalTypes(4, &types);
  EXPECT_EQ(types, LxLevelSet{2});
  CPresetMapper::GetSignalTypes(77, &types);
  EXPECT_TRUE(types.empty());

  EXPECT_TRUE(CPresetMapper::IsCoherent(3));
  EXPECT_EQ(CPresetMapper::GetCoherentDelay(3), 5);
  EXPECT_FALSE(CPresetMapper::IsCoherent(1));  // coherent flag 0
  EXPECT_EQ(CPresetMapper::GetCoherentDelay(1), 0);
}

TEST_F(PresetMapper, LookupsAnswerFromTheTables) {
  ExpectLookups();
  EXPECT_FALSE(CPresetMapper::AreGroupLevelsCovered(1, 33, nullptr));
}

TEST_F(PresetMapper, LoadsThroughTheLocalDatabaseObject) {
  std::atomic<int> calls{0};
  const ComPtr<ILxLocalDB6Itf> localDb = MakeCountingLocalDb(&calls);
  EXPECT_TRUE(CPresetMapper::Reload(localDb.Get()));
  EXPECT_EQ(calls, 6);  // one query per table, none on a connection of the mapper's own
  ExpectLookups();
}

TEST_F(PresetMapper, LoadOnceReloadSeesDeletedRows) {
  std::string error;
  ASSERT_EQ(Site().writer->Execute("DELETE FROM PhysConn WHERE PhysConn_ID = 1001", {}, &error), S_OK) << error;
  CPresetMapper mapper;
  EXPECT_TRUE(mapper.LoadFromDatabase(nullptr));
  std::int32_t phys = 0, port = 0;
  EXPECT_TRUE(CPresetMapper::GetPhysicalPort(65, 1, kLxPortSource, &phys, &port));  // still the loaded tables
  EXPECT_TRUE(CPresetMapper::Reload(nullptr));
  EXPECT_FALSE(CPresetMapper::GetPhysicalPort(65, 1, kLxPortSource, &phys, &port));
  ASSERT_EQ(Site().writer->Execute("INSERT INTO PhysConn VALUES (1001, '', 65, 1, 3, 40)", {}, &error), S_OK) << error;
}

TEST_F(PresetMapper, FailedLoadIsTriedAgain) {
  lx::DbSettings unreachable;
  unreachable.sqliteDir = Site().dir + "/missing";
  lx::SetDbSettings(unreachable);
  EXPECT_FALSE(CPresetMapper::Reload(nullptr));
  EXPECT_EQ(CPresetMapper::GetPhysLevel(1, 1), 0);
  Site().Use();
  CPresetMapper mapper;
  EXPECT_TRUE(mapper.LoadFromDatabase(nullptr));
  EXPECT_EQ(CPresetMapper::GetPhysLevel(1, 1), 1);
}

TEST_F(PresetMapper, LookupsDuringReloadsSeeWholeTables) {
  std::atomic<bool> stop{false};
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!stop) {
        std::int32_t phys = 0, port = 0;
        if (CPresetMapper::GetPhysLevel(3, 2) != 3 || !CPresetMapper::GetPhysicalPort(65, 1, 1, &phys, &port)) ++wrong;
      }
    });
  }
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(CPresetMapper::Reload(nullptr));
  stop = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(PresetMapper, MapVirtualLevelChoosesTheSourceLevel) {
  struct Case {
    const char* what;
    std::int32_t sourceSet, destSet, level;
    LxLevelSet destLevels, sourceLevels;
    bool result;
    LxLevelList output;
    bool tieline;
    LxLevelSet sourceLevelsAfter;
  } cases[] = {
      {"same level set", 1, 1, 2, {1, 2, 3}, {1, 2, 3}, true, {2}, false, {1, 3}},
      {"group parent", 1, 3, 5, {5}, {1, 5}, true, {5}, false, {1}},
      {"same physical level", 1, 2, 1, {1}, {1, 2, 3}, true, {1}, false, {2, 3}},
      {"over a tieline", 1, 3, 2, {2}, {1, 2, 3}, true, {2}, true, {1, 3}},
      {"no tieline path back", 1, 3, 3, {3}, {1, 2, 3}, false, {}, false, {1, 2, 3}},
      {"other level on the physical level", 1, 3, 3, {3}, {1, 2}, true, {2}, false, {1, 2}},
      // Level 2 is passed over; the demo site's tielines from the video level reach it.
      {"that level is a destination level", 1, 3, 3, {2, 3}, {1, 2}, true, {1}, true, {1, 2}},
      {"explicit sources, no common type", 1, 3, 4, {4}, {1, 2, 3}, true, {2, 3}, true, {1, 2, 3}},
      {"tieline candidate with a common type stops", 1, 1, 3, {3}, {2, 5}, true, {2}, true, {2, 5}},
  };
  for (const Case& k : cases) {
    LxLevelSet sv = k.sourceLevels;
    LxLevelList out = {77};
    bool tieline = false;
    EXPECT_EQ(CPresetMapper::MapVirtualLevel(k.sourceSet, k.destSet, k.level, k.destLevels, &sv, &out, &tieline),
              k.result)
        << k.what;
    EXPECT_EQ(out, k.output) << k.what;
    EXPECT_EQ(tieline, k.tieline) << k.what;
    EXPECT_EQ(sv, k.sourceLevelsAfter) << k.what;
  }
}

TEST_F(PresetMapper, TielinePathsComeBestCostFirst) {
  LxTielinePathList paths;
  EXPECT_TRUE(CPresetMapper::GetTielinePathsForLevels(2, 2, 3, 3, &paths));
  EXPECT_EQ(Ids(paths), (std::vector<std::int32_t>{2, 1, 3}));  // costs 1, 2, 3; 0 and 10 left out

  LxTielinePathList all;
  CPresetMapper::GetApplicableTielinePaths(2, 1, 3, 1, &all);
  EXPECT_EQ(Ids(all), (std::vector<std::int32_t>{1, 2, 3, 4, 5}));
  const CTielinePath& two = *all.front();
  ASSERT_EQ(two.segments.size(), 2u);
  const CTielinePath::CTielineSegment& s = two.segments.at(1);
  EXPECT_EQ(std::vector<std::int32_t>({s.PhysLevel, s.InputPort, s.OutputPort, s.InputTieline, s.OutputTieline,
                                       s.SignalType, s.Added}),
            (std::vector<std::int32_t>{3, 9, 10, 11, 12, 1, 1}));

  LxLevelList ids = {42};
  CPresetMapper::GetTielinePathIds(2, 1, 3, 1, &ids);
  EXPECT_EQ(ids, (std::vector<std::int32_t>{42, 1, 2, 3, 4, 5}));
  LxTielinePathList again;
  CPresetMapper::GetApplicableTielinePaths(2, 1, 3, 1, &again);
  EXPECT_EQ(again, all);  // served from the cache, the same objects
}

TEST_F(PresetMapper, EmptyAnswerIsAskedAgainFailedOneNever) {
  std::string error;
  LxTielinePathList paths;
  CPresetMapper::GetApplicableTielinePaths(1, 2, 3, 2, &paths);
  EXPECT_TRUE(paths.empty());
  ASSERT_EQ(Site().writer->Execute("INSERT INTO Tieline2Path VALUES (20, 1, 2, 3, 2, 1, 1)", {}, &error), S_OK);
  ASSERT_EQ(Site().writer->Execute("INSERT INTO Tieline2PathDetail VALUES (20, 0, 1, 1, 1, 1, 1, 2)", {}, &error), S_OK);
  CPresetMapper::GetApplicableTielinePaths(1, 2, 3, 2, &paths);
  EXPECT_EQ(Ids(paths), (std::vector<std::int32_t>{20}));

  lx::DbSettings unreachable;
  unreachable.sqliteDir = Site().dir + "/missing";
  lx::SetDbSettings(unreachable);
  paths.clear();
  CPresetMapper::GetApplicableTielinePaths(1, 3, 2, 3, &paths);  // path 9, but unreadable now
  Site().Use();
  CPresetMapper::GetApplicableTielinePaths(1, 3, 2, 3, &paths);
  EXPECT_TRUE(paths.empty());
}

TEST_F(PresetMapper, ConcurrentMissesCacheAPathOnce) {
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::size_t> counts(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      LxTielinePathList paths;
      CPresetMapper::GetApplicableTielinePaths(1, 2, 2, 2, &paths);
      counts[i] = paths.size();
    });
  }
  for (auto& t : threads) t.join();
  for (std::size_t n : counts) EXPECT_EQ(n, 1u);
  LxTielinePathList paths;
  CPresetMapper::GetApplicableTielinePaths(1, 2, 2, 2, &paths);
  EXPECT_EQ(Ids(paths), (std::vector<std::int32_t>{8}));
}

TEST(PresetMapperPostgreSql, LoadsAndFindsPathsOnARealServer) {
  Site();  // the registry that names 127.0.0.1, before the first connection string is made
  std::string skip, error;
  auto pg = lx::demo::testing::TestSite::Build(lx::db::Backend::PostgreSql, &skip);
  if (!pg) GTEST_SKIP() << skip;
  ASSERT_EQ(AddRows(*pg->OpenOwner(), &error), S_OK) << error;

  EXPECT_TRUE(CPresetMapper::Reload(nullptr));
  ExpectLookups();
  LxTielinePathList paths;
  CPresetMapper::GetApplicableTielinePaths(1, 4, 2, 4, &paths);  // a key no SQLite test asks for
  EXPECT_EQ(Ids(paths), (std::vector<std::int32_t>{10}));
}

}  // namespace
