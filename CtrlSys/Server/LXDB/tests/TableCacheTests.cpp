// The configuration table cache on hand-made query results: the arrays of every table type, the
// checks of the physical connections, the load's failures, reloads and the marker file.
#include <gtest/gtest.h>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "Server/LXDB/TableCache.h"

namespace {

using lx::lxdb::CTableCache;
using lx::lxdb::ConfigTables;
using lx::lxdb::ITableQuery;
using ::testing::ElementsAre;
using Row = std::vector<Variant>;

// Rows given row by row, stored column-major as query results are.
ResultTable Rows(std::size_t columns, const std::vector<Row>& rows) {
  ResultTable t(columns, rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < columns && c < rows[r].size(); ++c) t.At(c, r) = rows[r][c];
  }
  return t;
}

struct Answer {
  HRESULT hr = S_OK;
  ResultTable rows;
};

// Answers each query by the table after "FROM "; a table not given has no rows.
class FakeCatalog : public ITableQuery {
 public:
  explicit FakeCatalog(std::map<std::string, Answer> tables) : m_tables(std::move(tables)) {}
  HRESULT Query(const std::string& sql, ResultTable* rows) override {
    const std::size_t from = sql.find(" FROM ") + 6;
    const std::string table = sql.substr(from, sql.find(' ', from) - from);
    queried.push_back(table);
    auto it = m_tables.find(table);
    if (it == m_tables.end() || (SUCCEEDED(it->second.hr) && it->second.rows.Empty())) return E_NOCURRENTRECORD;
    *rows = it->second.rows;
    return it->second.hr;
  }
  std::vector<std::string> queried;

 private:
  std::map<std::string, Answer> m_tables;
};

// A configuration with IDs and ports beyond 16 bits and one ID near the top of the 32-bit range.
std::map<std::string, Answer> SampleConfiguration() {
  const Variant null = Variant::Null();
  return {
      {"VirtualLevel", {S_OK, Rows(2, {{1, "VIDEO"}, {70000, "AUD70K"}})}},
      {"LevelSet", {S_OK, Rows(2, {{1, "STANDARD"}, {5, "VIDEO ONLY"}})}},
      {"LevelSetDetail",
       {S_OK, Rows(5, {{1, 1, 10, 1, 32}, {1, 70000, 11, 2, null}, {1, 3, 12, 3, 32}, {5, 1, 10, 1, 32}})}},
      {"Device", {S_OK, Rows(4, {{1, "SRC01", "Source 1", 1}, {40, "DST", "Dest", 5},
                                 {2147483647, "BIG", "Big", 5}})}},
      {"Category", {S_OK, Rows(2, {{1, "CAM"}, {3, "MON"}})}},
      {"PhysConn", {S_OK, Rows(6, {{1, "", 1, 1, 1, 40000}, {2, "", 1, 70000, 1, 7},
                                   {3, "", 2147483647, 1, 2, 3}})}},
  };
}

struct Logged {
  std::vector<std::pair<LxLocalLogMode, std::string>> lines;
  lx::lxdb::LogSink Sink() {
    return [this](LxLocalLogMode level, const std::string& text) { lines.emplace_back(level, text); };
  }
  std::vector<std::string> At(LxLocalLogMode level) const {
    std::vector<std::string> out;
    for (const auto& [l, text] : lines) {
      if (l == level) out.push_back(text);
    }
    return out;
  }
};

ConfigTables Load(std::map<std::string, Answer> tables, Logged* log, LxStatus expected = sLxSuccess) {
  FakeCatalog catalog(std::move(tables));
  ConfigTables out;
  EXPECT_EQ(lx::lxdb::LoadConfigTables(catalog, log->Sink(), &out), expected);
  return out;
}

TEST(TableCache, EveryTableTypeGivesItsArrays) {
  Logged log;
  const ConfigTables tables = Load(SampleConfiguration(), &log);
  EXPECT_TRUE(log.At(llmLxErrors).empty());
  struct Case {
    std::int32_t type;
    std::int32_t numItems;
    std::vector<std::int32_t> data;
    std::vector<std::string> names;  // {"untouched"} where the type has no names
  } cases[] = {
      {1, 2, {1, 70000}, {"VIDEO", "AUD70K"}},
      // Level set 1 with three details, 5 with one: 2+9 + 2+3 + 2*2 closing zeros = 20.
      {2, 2, {1, 3, 1, 1, 32, 70000, 2, 0, 3, 3, 32, 5, 1, 1, 1, 32, 0, 0, 0, 0}, {"untouched"}},
      {3, 3, {1, 1, 2, 1, 40000, 70000, 7, 40, 5, 0, 2147483647, 5, 1, 1, 3}, {"SRC01", "DST", "BIG"}},
      {4, 2, {1, 3}, {"CAM", "MON"}},
      {5, 0, {}, {"untouched"}},
      {0, -25, {}, {"untouched"}},
      {6, -25, {}, {"untouched"}},
  };
  for (const Case& k : cases) {
    std::vector<std::int32_t> data = {99};
    std::vector<std::string> names = {"untouched"};
    EXPECT_EQ(lx::lxdb::BuildDatabaseTable(tables, k.type, &data, &names), k.numItems) << k.type;
    EXPECT_EQ(data, k.data) << k.type;
    EXPECT_EQ(names, k.names) << k.type;
  }
}

TEST(TableCache, RowsAreKeptInIdOrderWithTheLastOfARepeatedId) {
  Logged log;
  auto tables = SampleConfiguration();
  tables["Category"] = {S_OK, Rows(2, {{9, "LAST"}, {2, "OLD"}, {2, "NEW"}})};
  const ConfigTables loaded = Load(tables, &log);
  std::vector<std::int32_t> data;
  std::vector<std::string> names;
  EXPECT_EQ(lx::lxdb::BuildDatabaseTable(loaded, 4, &data, &names), 2);
  EXPECT_THAT(data, ElementsAre(2, 9));
  EXPECT_THAT(names, ElementsAre("NEW", "LAST"));
}

TEST(TableCache, PhysConnRowsWithoutAValidDeviceOrLevelSetAreDropped) {
  struct Case {
    bool deviceExists;
    std::int32_t deviceId;
    std::int32_t levelSet;  // of the device, when it exists
    std::string line;
  } cases[] = {
      {false, 77, 0, "Initialize: Invalid DeviceID=77 in PhysConnection table"},
      {false, 0, 0, "Initialize: Invalid DeviceID=0 in PhysConnection table"},
      {true, 7, 0, "Initialize: Invalid LevelSetID=0 associated with DeviceID=7 in PhysConnection table"},
      {true, 7, 4, "Initialize: Invalid LevelSetID=4 associated with DeviceID=7 in PhysConnection table"},
  };
  for (const Case& k : cases) {
    auto tables = SampleConfiguration();
    std::vector<Row> devices = {{1, "SRC01", "Source 1", 1}};
    if (k.deviceExists) devices.push_back({k.deviceId, "DEV", "", k.levelSet});
    tables["Device"] = {S_OK, Rows(4, devices)};
    tables["PhysConn"] = {S_OK, Rows(6, {{1, "", 1, 1, 1, 5}, {2, "", k.deviceId, 1, 1, 6}, {3, "", k.deviceId, 2, 1, 7}})};
    Logged log;
    const ConfigTables loaded = Load(tables, &log);
    EXPECT_THAT(log.At(llmLxErrors), ElementsAre(k.line, k.line)) << k.line;
    std::vector<std::int32_t> data, expected = {1, 1, 1, 1, 5};
    std::vector<std::string> names;
    lx::lxdb::BuildDatabaseTable(loaded, 3, &data, &names);
    if (k.deviceExists) expected.insert(expected.end(), {k.deviceId, k.levelSet, 0});
    EXPECT_EQ(data, expected) << k.line;
  }
}

TEST(TableCache, NoConnectionIsStoredWithoutDevicesOrLevelSets) {
  for (const char* emptied : {"Device", "LevelSet"}) {
    auto tables = SampleConfiguration();
    tables.erase(emptied);
    Logged log;
    const ConfigTables loaded = Load(tables, &log);
    EXPECT_TRUE(log.At(llmLxErrors).empty()) << emptied;
    for (const auto& d : loaded.devices) EXPECT_TRUE(d.connections.empty()) << emptied;
  }
}

TEST(TableCache, EmptyTablesLoadAndGiveEmptyArrays) {
  Logged log;
  auto tables = SampleConfiguration();
  tables.erase("Category");
  const ConfigTables loaded = Load(tables, &log);
  std::vector<std::int32_t> data = {1};
  std::vector<std::string> names = {"x"};
  EXPECT_EQ(lx::lxdb::BuildDatabaseTable(loaded, 4, &data, &names), 0);
  EXPECT_TRUE(data.empty());
  EXPECT_TRUE(names.empty());

  const ConfigTables none = Load({}, &log);
  EXPECT_EQ(lx::lxdb::BuildDatabaseTable(none, 2, &data, &names), 0);
  EXPECT_TRUE(data.empty());
}

TEST(TableCache, AFailingTableStopsTheLoadWithItsStatus) {
  const ResultTable badId = Rows(2, {{1, "A"}, {"x", "B"}});
  struct Case {
    const char* table;
    Answer answer;
    LxStatus status;
    const char* line;
  } cases[] = {
      {"VirtualLevel", {MakeHResult(0x80040E14), {}}, sLxVirtualLevel, "Unable to read Virtual Level table"},
      {"LevelSet", {E_FAIL, {}}, sLxLevelSet, "Unable to read LevelSet table"},
      {"LevelSetDetail", {E_FAIL, {}}, sLxLevelSetDetails, "Unable to read LevelSet Details table"},
      {"Device", {E_FAIL, {}}, sLxDevice, "Unable to read Device table"},
      {"Category", {E_FAIL, {}}, sLxCategory, "Unable to read Category table"},
      {"PhysConn", {E_FAIL, {}}, sLxPhysConnection, "Unable to read Physical Connection table"},
      {"VirtualLevel", {S_OK, badId}, sLxVirtualLevel, "Invalid data format in Virtual Level table"},
      {"Category", {S_OK, Rows(2, {{Variant::Null(), "A"}})}, sLxCategory, "Invalid data format in Category table"},
      {"Device", {S_OK, Rows(2, {{1, "A"}})}, sLxDevice, "Invalid data format in Device table"},
      {"LevelSetDetail", {S_OK, Rows(5, {{"one", 1, 1, 1, 1}})}, sLxLevelSetDetails,
       "Invalid data format in LevelSet Details table"},
      {"PhysConn", {S_OK, Rows(5, {{1, "", 1, 1, 1}})}, sLxPhysConnection,
       "Invalid data format in Physical Connection table"},
      {"PhysConn", {S_OK, Rows(6, {{1, "", "dev", 1, 1, 1}})}, sLxPhysConnection,
       "Invalid data format in Physical Connection table"},
  };
  for (const Case& k : cases) {
    auto tables = SampleConfiguration();
    tables[k.table] = k.answer;
    Logged log;
    Load(tables, &log, k.status);
    EXPECT_THAT(log.At(llmLxErrors), ElementsAre(k.line)) << k.table;
  }
}

TEST(TableCache, TablesAreReadInTheirOrder) {
  FakeCatalog catalog(SampleConfiguration());
  ConfigTables out;
  Logged log;
  ASSERT_EQ(lx::lxdb::LoadConfigTables(catalog, log.Sink(), &out), sLxSuccess);
  EXPECT_THAT(catalog.queried,
              ElementsAre("VirtualLevel", "LevelSet", "LevelSetDetail", "Device", "Category", "PhysConn"));
}

// A cache over a configuration the test can switch, counting the connections it opens.
class Cache : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = std::filesystem::temp_directory_path() / ("lxdbcache." + std::to_string(getpid()));
    std::filesystem::create_directories(m_dir);
    m_marker = (m_dir / "LiveConfigIsDiffReInuse.dat").string();
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  CTableCache MakeCache() {
    return CTableCache(
        [this]() -> std::unique_ptr<ITableQuery> {
          ++opened;
          if (!reachable) return nullptr;
          return std::make_unique<FakeCatalog>(configuration);
        },
        m_marker);
  }
  void TouchMarker(bool readOnly) {
    std::ofstream(m_marker) << "changed";
    if (readOnly) std::filesystem::permissions(m_marker, std::filesystem::perms::owner_read);
  }
  bool MarkerExists() const { return std::filesystem::exists(m_marker); }

  std::int32_t Items(const CTableCache& cache, std::int32_t type, HRESULT expected = S_OK) {
    std::vector<std::int32_t> data;
    std::vector<std::string> names;
    std::int32_t n = 0;
    EXPECT_EQ(cache.GetDatabaseTable(type, &data, &names, &n, log.Sink()), expected);
    return n;
  }

  std::map<std::string, Answer> configuration = SampleConfiguration();
  bool reachable = true;
  int opened = 0;
  Logged log;
  std::filesystem::path m_dir;
  std::string m_marker;
};

TEST_F(Cache, AnswersMinusFourUntilLoadedAndLoadsOnce) {
  CTableCache cache = MakeCache();
  EXPECT_EQ(Items(cache, 1, E_FAIL), -4);
  EXPECT_TRUE(log.lines.empty());  // nothing is logged for an unloaded cache
  EXPECT_EQ(cache.InitDatabase(log.Sink()), sLxSuccess);
  EXPECT_EQ(cache.InitDatabase(log.Sink()), sLxSuccess);
  EXPECT_EQ(opened, 1);
  EXPECT_THAT(log.At(llmLxSystemEvents),
              ElementsAre("InitDatabase, before CoCreate for 1st ADO", "InitDatabase, successful DB initialization"));
  EXPECT_EQ(Items(cache, 3), 3);
  EXPECT_THAT(log.At(llmLxDebug), ElementsAre("GetDatabaseTable, request for TableType=3"));
  EXPECT_EQ(Items(cache, 7, E_FAIL), -25);
  EXPECT_THAT(log.At(llmLxErrors), ElementsAre("GetDatabaseTable Error: TableType=7, usLxStatus=25"));
  cache.FreeTables();
  EXPECT_FALSE(cache.IsLoaded());
  EXPECT_EQ(Items(cache, 1, E_FAIL), -4);
}

TEST_F(Cache, UnreachableCatalogFailsTheLoad) {
  reachable = false;
  CTableCache cache = MakeCache();
  EXPECT_EQ(cache.InitDatabase(log.Sink()), sLxConnectControlDB);
  EXPECT_THAT(log.At(llmLxErrors), ElementsAre("Unable to open ADO connection to Control Database"));
  EXPECT_FALSE(cache.IsLoaded());
}

TEST_F(Cache, FailedReloadKeepsTheLastGoodTables) {
  CTableCache cache = MakeCache();
  ASSERT_EQ(cache.InitDatabase(log.Sink()), sLxSuccess);
  for (bool unreachable : {true, false}) {
    reachable = !unreachable;
    configuration["Device"] = {E_FAIL, {}};
    EXPECT_NE(cache.Reload(log.Sink()), sLxSuccess);
    EXPECT_TRUE(cache.IsLoaded());
    EXPECT_EQ(Items(cache, 3), 3);
  }
  configuration = SampleConfiguration();
  configuration.erase("Device");
  EXPECT_EQ(cache.Reload(log.Sink()), sLxSuccess);
  EXPECT_EQ(Items(cache, 3), 0);
}

TEST_F(Cache, MarkerFileGoesAfterASuccessfulLoadUnlessReadOnly) {
  struct Case {
    bool readOnly;
    bool loadFails;
    bool stays;
  } cases[] = {{false, false, false}, {true, false, true}, {false, true, true}};
  for (const Case& k : cases) {
    TouchMarker(k.readOnly);
    configuration = SampleConfiguration();
    if (k.loadFails) configuration["Category"] = {E_FAIL, {}};
    CTableCache cache = MakeCache();
    cache.InitDatabase(log.Sink());
    EXPECT_EQ(MarkerExists(), k.stays) << k.readOnly << k.loadFails;
    std::filesystem::remove(m_marker);
  }
}

TEST_F(Cache, ReadersSeeWholeTablesDuringReloads) {
  CTableCache cache = MakeCache();
  ASSERT_EQ(cache.InitDatabase(log.Sink()), sLxSuccess);
  const auto small = SampleConfiguration();
  auto large = small;
  std::vector<Row> many;
  for (int i = 1; i <= 500; ++i) many.push_back({i, "C" + std::to_string(i)});
  large["Category"] = {S_OK, Rows(2, many)};

  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  auto quiet = [](LxLocalLogMode, const std::string&) {};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        std::vector<std::int32_t> data;
        std::vector<std::string> names;
        std::int32_t n = 0;
        if (FAILED(cache.GetDatabaseTable(4, &data, &names, &n, quiet)) || (n != 2 && n != 500) ||
            data.size() != static_cast<std::size_t>(n) || names.size() != data.size()) {
          ++torn;
        }
      }
    });
  }
  // The opener reads `configuration` on this thread only, before each load.
  for (int i = 0; i < 40; ++i) {
    configuration = i % 2 ? small : large;
    EXPECT_EQ(cache.Reload(quiet), sLxSuccess);
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(torn, 0);
}

}  // namespace
