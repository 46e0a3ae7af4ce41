// Arbitrary text as the 4701's configuration file (after its DEVICE_TYPE line), read by a panel
// starting on the demo site with an in-process distributor: the model's own keywords, the
// fixed list entries and salvo rows they add, and the start-up that follows.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "FakeDistributor.h"
#include "Lx4701.h"
#include "RouteTestSite.h"

namespace {

struct Site {
  Site() {
    std::string skip;
    site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    localDb = MakeComObject<CLxLocalDB>();
    localDb->InitializeDB();
    distributor = MakeComObject<lx::panel::testing::FakeDistributor>();
    folder = std::filesystem::temp_directory_path() / ("lx4701-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
  }
  std::unique_ptr<lx::demo::testing::TestSite> site;
  ComPtr<CLxLocalDB> localDb;
  ComPtr<lx::panel::testing::FakeDistributor> distributor;
  std::filesystem::path folder;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Site site;
  const std::string config = (site.folder / "panel.cfg").string();
  {
    std::ofstream out(config, std::ios::trunc | std::ios::binary);
    out << "DEVICE_TYPE\tLX4701\n";
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  lx::panel::LxPanelStartParams params;
  params.panelId = 1;
  params.configPath = config;
  params.logFolder = site.folder.string();
  params.localDb = site.localDb.Get();
  params.logMode = llmLxErrors;
  params.distributorFactory = site.distributor->Factory();
  params.readTallyConfig = [](const std::vector<std::string>&, lx::panel::LxTallyConfig* tallies) {
    tallies->clear();
    return true;
  };
  lx::panel::CLx4701 panel;
  panel.Initialize(params);
  return 0;
}
