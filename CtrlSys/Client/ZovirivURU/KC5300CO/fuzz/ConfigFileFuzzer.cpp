// The client configuration reader on arbitrary bytes, as the remote and as the local file, on
// the demo site's local database (so that the lines naming devices, categories and levels are
// looked up, not skipped), and the local file written from what it read.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "AppConfigReader.h"
#include "Database/testutils/TestSite.h"
#include "LxLocalDBObj/LxLocalDB.h"

namespace {

// The demo site (a SQLite catalog in a folder of its own, removed at exit) and a loaded local
// database object on it, made once.
CLxLocalDB* DemoLocalDB() {
  static const std::unique_ptr<lx::demo::testing::TestSite> site = [] {
    std::string skip;
    return lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
  }();
  static const ComPtr<CLxLocalDB> db = [] {
    ComPtr<CLxLocalDB> loaded = MakeComObject<CLxLocalDB>();
    if (loaded->InitializeDB() != S_OK) __builtin_trap();
    return loaded;
  }();
  return db.Get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CLxLocalDB* const localDb = DemoLocalDB();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  lx::kc5300::Configuration config;
  CSourceNameFilter filter(localDb, &config.filterSources);
  for (lx::kc5300::ConfigFile kind : {lx::kc5300::ConfigFile::Remote, lx::kc5300::ConfigFile::Local}) {
    lx::kc5300::CConfigFileReader reader(config, filter, localDb, kind, [](const std::string&, const std::string&) {});
    reader.Begin();
    for (const std::string& line : lx::kc5300::ConfigFileLines(bytes)) reader.ParseLine(line);
  }
  lx::kc5300::MergeMultiDestTables(config);
  (void)lx::kc5300::LocalFileContent(config);
  (void)filter.IsAllowed(1);
  return 0;
}
