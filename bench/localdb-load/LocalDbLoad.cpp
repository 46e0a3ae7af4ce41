// Load time and memory of the local database object for the large generated site: 8 virtual
// routers of 1,024 inputs and 1,024 outputs, 10,000 devices, 1,000 categories of 10 devices each;
// and the lookups a take makes of it, from one thread and from several at once.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "Database/testutils/GeneratedSite.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "Utilities/Db/DbSettings.h"

namespace {

const lx::demo::testing::GeneratedSiteSize kSize;  // 8 routers of 1,024 x 1,024, 10,000 devices

const std::string& SiteDir() {
  static const std::string dir = [] {
    const auto root = std::filesystem::temp_directory_path() / ("lxlocaldb-bench." + std::to_string(getpid()));
    std::filesystem::remove_all(root);
    static const std::filesystem::path removeAtExit = root;
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(removeAtExit, ec);
    });
    const std::string site = (root / "site").string();
    const std::string install = lx::demo::SiteInstallRoot(site);
    setenv("LX_REGISTRY_DIR", (install + "/etc").c_str(), 1);
    setenv("LX_INSTALL_ROOT", install.c_str(), 1);
    setenv("LX_USERLOCAL_ROOT", lx::demo::SiteUserLocalRoot(site).c_str(), 1);
    std::string error;
    const std::string db = install + "/db";
    if (FAILED(lx::demo::testing::BuildGeneratedSite(site, kSize, &error))) {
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
  state.counters["devices"] = kSize.devices;
}
BENCHMARK(BM_LoadLargeConfiguration)->Unit(benchmark::kMillisecond)->Iterations(3);

// One object for every thread of the lookup benchmark, as a process's threads share theirs.
CLxLocalDB& SharedLoaded() {
  static ComPtr<CLxLocalDB> db = [] {
    SiteDir();
    auto made = MakeComObject<CLxLocalDB>();
    if (made->InitializeDB() != S_OK) std::exit(1);
    return made;
  }();
  return *db.Get();
}

// The lookups of a device take's path (the device's level set, its levels, its name), device
// after device; items are device lookups of the three.
void BM_TakeLookups(benchmark::State& state) {
  CLxLocalDB& db = SharedLoaded();
  std::int32_t device = 1 + static_cast<std::int32_t>(state.thread_index()) * 997;
  std::vector<tagLEVELINFO> levels;
  std::string name;
  for (auto _ : state) {
    std::int32_t levelSet = 0, count = 0;
    if (db.GetDeviceLevelSetID(device, &levelSet) != S_OK || db.GetDeviceLevels(device, 3, &count, &levels) != S_OK ||
        db.GetDeviceName(device, &name) != S_OK) {
      state.SkipWithError("a lookup failed");
      break;
    }
    benchmark::DoNotOptimize(levels.data());
    device = device % kSize.devices + 1;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TakeLookups)->ThreadRange(1, 8)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
