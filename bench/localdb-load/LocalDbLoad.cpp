// Load time and memory of the local database object for a large generated configuration:
// 10,000 devices on 20 virtual levels, 1,000 categories of 10 devices each.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>

#include "Database/DemoSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Utilities/Db/DbSettings.h"

namespace {

constexpr int kDevices = 10000;
constexpr int kLevels = 20;
constexpr int kCategories = 1000;

using Row = std::vector<Variant>;

bool Insert(lx::db::Connection& c, const std::string& table, const Row& row, std::string* error) {
  std::string sql = "INSERT INTO " + table + " VALUES (";
  for (std::size_t i = 0; i < row.size(); ++i) sql += i ? ", ?" : "?";
  return SUCCEEDED(c.Execute(sql + ")", row, error));
}

// Builds both catalogs in `dir`; the control catalog holds the generated configuration.
bool BuildSite(const std::string& dir, std::string* error) {
  std::filesystem::create_directories(dir);
  for (auto [catalog, script] : {std::pair{lx::demo::kControlCatalog, lx::demo::Catalog::Control},
                                 {lx::demo::kErrorMsgsCatalog, lx::demo::Catalog::ErrorMsgs}}) {
    lx::db::ConnectTarget t{lx::db::Backend::Sqlite, catalog, "", "", "", 0, dir, ""};
    HRESULT hr = S_OK;
    auto c = lx::db::Connection::Open(t, lx::db::AccessMode::Create, &hr, error);
    if (!c || FAILED(c->ExecuteScript(lx::demo::SchemaScript(lx::db::Backend::Sqlite, script), error))) return false;
    if (script == lx::demo::Catalog::ErrorMsgs) {
      if (!Insert(*c, "ErrMsgs", {25, "Invalid Argument", "Invalid Argument", Variant::Null(), Variant::Null()}, error))
        return false;
      continue;
    }
    bool ok = SUCCEEDED(c->ExecuteScript("BEGIN", error)) && Insert(*c, "LevelSet", {1, "ALL"}, error);
    for (int l = 1; ok && l <= kLevels; ++l) {
      ok = Insert(*c, "VirtualLevel", {l, "LVL" + std::to_string(l)}, error) &&
           Insert(*c, "LevelSetDetail", {1, l, l, l, 1}, error);
    }
    int conn = 0;
    for (int d = 1; ok && d <= kDevices; ++d) {
      ok = Insert(*c, "Device", {d, "DEV" + std::to_string(d), "", 1}, error);
      for (int l = 1; ok && l <= kLevels; ++l) {
        ok = Insert(*c, "PhysConn", {++conn, "", d, l, d % 2 ? 1 : 2, (d + 1) / 2}, error);
      }
    }
    for (int k = 1; ok && k <= kCategories; ++k) {
      ok = Insert(*c, "Category", {k, "CAT" + std::to_string(k)}, error);
      for (int i = 0; ok && i < kDevices / kCategories; ++i) {
        ok = Insert(*c, "CategoryDetail", {k, (k - 1) * (kDevices / kCategories) + i + 1, i + 1, 0, 0, 0, 0, 0, 0, 0, 0},
                    error);
      }
    }
    if (!ok || FAILED(c->ExecuteScript("COMMIT", error))) return false;
  }
  return true;
}

const std::string& SiteDir() {
  static const std::string dir = [] {
    const auto root = std::filesystem::temp_directory_path() / ("lxlocaldb-bench." + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root / "registry");
    static const std::filesystem::path removeAtExit = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    setenv("LX_REGISTRY_DIR", (root / "registry").c_str(), 1);
    setenv("LX_INSTALL_ROOT", (root / "install").c_str(), 1);
    setenv("LX_USERLOCAL_ROOT", (root / "userlocal").c_str(), 1);
    std::string error;
    const std::string db = (root / "db").string();
    if (!BuildSite(db, &error)) {
      fprintf(stderr, "cannot build the configuration: %s\n", error.c_str());
      std::exit(1);
    }
    lx::DbSettings settings;
    settings.sqliteDir = db;
    lx::SetDbSettings(settings);
    return db;
  }();
  return dir;
}

void BM_LoadLargeConfiguration(benchmark::State& state) {
  SiteDir();
  double heapBytes = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    auto db = MakeComObject<CLxLocalDB>();
    if (db->InitializeDB() != S_OK) {
      state.SkipWithError("InitializeDB failed");
      break;
    }
    heapBytes = static_cast<double>(mallinfo2().uordblks - before);
    std::int32_t count = 0;
    db->GetCategoryCount(&count);
    benchmark::DoNotOptimize(count);
  }
  state.counters["model_MiB"] = heapBytes / (1024.0 * 1024.0);
  state.counters["devices"] = kDevices;
}
BENCHMARK(BM_LoadLargeConfiguration)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
