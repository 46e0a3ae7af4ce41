// The device lookup rebuilt from the demo site's control database (SQLite) through a real local
// database object; the router server's levels are a fake that knows physical levels 1 and 2.
#include "Server/LxRtrServerCO/Core/DeviceLookup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"

namespace {

using Row = std::vector<Variant>;

class FakeLevels : public CDeviceLookupLevels {
 public:
  CRtrPhysLvl* FindLevel(std::int32_t id) override { return id == 1 || id == 2 ? Level(id) : nullptr; }
  std::vector<CRtrPhysLvl*> AllLevels() override { return {Level(1), Level(2)}; }
  void SetDeviceConnections(CRtrPhysLvl* level, const std::vector<CDeviceConnection>& list) override {
    connections[level] = list;
  }
  static CRtrPhysLvl* Level(std::int32_t id) { return reinterpret_cast<CRtrPhysLvl*>(&s_storage[id]); }

  std::map<CRtrPhysLvl*, std::vector<CDeviceConnection>> connections;

 private:
  static char s_storage[4];
};
char FakeLevels::s_storage[4];

class DeviceLookupReload : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip, error;
    m_site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    // Group level 50 holds the two audio levels 2 and 3; source 5 has a second video row.
    const lx::demo::testing::TableRows extra = {
        {"VirtualLevel", {{50, "AUDIO GROUP"}}},
        {"VirtualLevelGroup", {{50, 2}, {50, 3}}},
        {"PhysConn", {{9001, "", 5, 1, 1, 20}}},
    };
    ASSERT_EQ(lx::demo::testing::TestSite::InsertRows(*m_site->OpenOwner(), extra, &error), S_OK) << error;
  }
  void Exec(const std::string& sql) {
    std::string error;
    ASSERT_EQ(m_site->OpenOwner()->Execute(sql, {}, &error), S_OK) << error;
  }
  static ComPtr<CLxLocalDB> LoadedLocalDb() {
    auto db = MakeComObject<CLxLocalDB>();
    EXPECT_EQ(db->InitializeDB(), S_OK);
    return db;
  }
  void Reload() { m_lookup.Reload(m_levels, LoadedLocalDb().Get()); }
  CDeviceLookupEntry Src(std::int32_t dev, std::int32_t vl, LxStatus expected = sLxSuccess) {
    CDeviceLookupEntry e;
    EXPECT_EQ(m_lookup.LookupSrc({dev, vl}, &e), expected) << dev << "/" << vl;
    return e;
  }

  std::unique_ptr<lx::demo::testing::TestSite> m_site;
  FakeLevels m_levels;
  CDeviceLookup m_lookup;
};

TEST_F(DeviceLookupReload, MapsDevicesToTheLevelsAndPortsOfThisServer) {
  Reload();
  CDeviceLookupEntry e = Src(7, 2);
  EXPECT_EQ(e.pLevel, FakeLevels::Level(2));
  EXPECT_EQ(e.lPort, 7);
  e = Src(5, 1);
  EXPECT_EQ(e.lPort, 20) << "the later row for the same level and direction wins";
  Src(5, 3, sLxInvalidSrc);  // physical level 3 is not this server's
  e = Src(5, 50);
  EXPECT_EQ(e.pLevel, FakeLevels::Level(2)) << "the group level sits where its leaf does";
  EXPECT_EQ(e.lPort, 5);

  CDeviceLookupEntry d;
  EXPECT_EQ(m_lookup.LookupDst({33, 1}, &d), sLxSuccess);
  EXPECT_EQ(d.pLevel, FakeLevels::Level(1));
  EXPECT_EQ(d.lPort, 1);
  EXPECT_EQ(m_lookup.LookupDst({5, 1}, &d), sLxInvalidDst);
  EXPECT_EQ(m_lookup.Lookup(ddLxSource, {5, 2}, &d), sLxSuccess);
  EXPECT_EQ(m_lookup.Lookup(2, {5, 2}, &d), sLxInvalidArgument);

  const auto& audio = m_levels.connections[FakeLevels::Level(2)];
  const std::vector<CDeviceConnection> source5 = {{5, 2, 5, 1}, {5, 50, 5, 1}};
  EXPECT_NE(std::search(audio.begin(), audio.end(), source5.begin(), source5.end()), audio.end())
      << "the leaf's connection, then the group's";
}

TEST_F(DeviceLookupReload, WithoutGroupsTheMapsComeFromTheConnectionsAlone) {
  Exec("DELETE FROM VirtualLevelGroup");
  Reload();
  EXPECT_EQ(Src(7, 2).lPort, 7);
  Src(5, 50, sLxInvalidSrc);
}

TEST_F(DeviceLookupReload, AFailedQueryKeepsTheMapsAndEntriesAddedByPortsAreReplacedByAReload) {
  m_lookup.AddSrc({99, 1}, {FakeLevels::Level(1), 3});
  EXPECT_EQ(Src(99, 1).lPort, 3);
  auto loaded = LoadedLocalDb();  // loaded before the table goes: only the lookup's query fails
  Exec("ALTER TABLE PhysConn RENAME TO PhysConnGone");
  m_lookup.Reload(m_levels, loaded.Get());
  EXPECT_EQ(Src(99, 1).lPort, 3) << "kept after the failed query";
  Exec("ALTER TABLE PhysConnGone RENAME TO PhysConn");
  Reload();
  Src(99, 1, sLxInvalidSrc);
  EXPECT_EQ(Src(7, 2).lPort, 7);
}

// A level whose connections are all gone from the database is told so, instead of keeping its
// devices from before.
TEST_F(DeviceLookupReload, ALevelThatLostAllItsConnectionsIsHandedNone) {
  Reload();
  ASSERT_FALSE(m_levels.connections[FakeLevels::Level(2)].empty());
  Exec("DELETE FROM PhysConn WHERE PhysConn_VirtualLevel IN (SELECT LevelSetDetail_VirtualLevel FROM LevelSetDetail "
       "WHERE LevelSetDetail_PhysLevel = 2)");
  Reload();
  EXPECT_TRUE(m_levels.connections[FakeLevels::Level(2)].empty());
  EXPECT_FALSE(m_levels.connections[FakeLevels::Level(1)].empty());
  Src(7, 2, sLxInvalidSrc);
}

// Lookups that run while reloads replace the maps see the old or the new maps whole: a pair that
// both hold is always found, at its port (run it under ThreadSanitizer as well).
TEST_F(DeviceLookupReload, LookupsDuringReloadsAlwaysFindWhatBothMapsHold) {
  Reload();
  auto loaded = LoadedLocalDb();
  std::atomic<bool> reloading{true};
  std::atomic<int> lookups{0}, wrong{0};
  std::vector<std::thread> readers;
  for (int n = 0; n < 3; ++n) {
    readers.emplace_back([&] {
      while (reloading) {
        CDeviceLookupEntry src, dst;
        if (m_lookup.LookupSrc({7, 2}, &src) != sLxSuccess || src.lPort != 7 || src.pLevel != FakeLevels::Level(2))
          ++wrong;
        if (m_lookup.Lookup(ddLxDestination, {33, 1}, &dst) != sLxSuccess || dst.lPort != 1) ++wrong;
        ++lookups;
      }
    });
  }
  for (int n = 0; n < 20; ++n) m_lookup.Reload(m_levels, loaded.Get());
  reloading = false;
  for (std::thread& t : readers) t.join();
  EXPECT_GT(lookups, 0);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
