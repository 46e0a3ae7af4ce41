// Arbitrary messages from a panel, fed to every model the panel server registers, each started
// once on its demo desk's configuration with the demo site's local database and an in-process
// distributor. The first byte picks the model; then each message is a byte picking one of the
// codes a panel sends (a press, a knob turn, GPI inputs, a version reply, ...), a length byte
// and that many payload bytes; a code byte with its top bit set has the server refresh the
// panel instead (a forced update). A model keeps its state from one input to the next, as a
// running panel does; what it sends is dropped. The panels' folder is removed once the models
// have started, so that nothing is left behind.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Database/DemoSite.h"
#include "Database/testutils/TestSite.h"
#include "FakeDistributor.h"
#include "LxLocalDBObj/LxLocalDB.h"
#include "PanelCodes.h"
#include "PanelModelList.h"
#include "PanelObject.h"
#include "testutils/RecordingSession.h"
#include "testutils/TableTestParams.h"
#include "Utilities/Core/testutils/FuzzerOptions.h"
#include "Utilities/Routing/PresetMapper.h"

namespace {

using namespace lx::panel;

// The codes of the messages a panel sends.
const std::vector<std::uint16_t>& PanelSentCodes() {
  static const std::vector<std::uint16_t> codes = [] {
    std::vector<std::uint16_t> sent;
#define LX_PANEL_CODE(name, value, fromPanel) \
  if (fromPanel) sent.push_back(value);
#include "PanelCodes.def"
#undef LX_PANEL_CODE
    return sent;
  }();
  return codes;
}

// The demo site's configuration file of a model's desk, under the install root.
std::string DemoDeskFile(const std::string& tag) {
  if (tag.rfind("TB", 0) == 0) return "usersys/live/panels/tb" + tag.substr(2) + ".cfg";
  if (tag == "4760") return "usersys/live/panels/mixer4760.cfg";  // a mixer's panel, not a desk
  return "usersys/live/panels/desk" + tag + ".cfg";
}

struct Models {
  Models() {
    std::string skip;
    site = lx::demo::testing::TestSite::Build(lx::db::Backend::Sqlite, &skip);
    localDb = MakeComObject<CLxLocalDB>();
    if (FAILED(localDb->InitializeDB()) || !CPresetMapper().LoadFromDatabase(localDb.Get())) __builtin_trap();
    distributor = MakeComObject<testing::FakeDistributor>();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("panel-model-fuzz-" + std::to_string(::getpid()));
    const std::string panelsFolder = "/dev/null/panels";
    std::string error;
    if (lx::demo::WritePanelConfigFiles(folder.string(), &error) != S_OK) __builtin_trap();
    PanelModelRegistry registry;
    RegisterPanelModels(registry);
    for (const std::string& tag : registry.Tags()) {
      PanelPtr panel = registry.Create(tag);
      const LxPanelStartParams params = testing::TableTestParams(
          (folder / DemoDeskFile(tag)).string(), panelsFolder, &session, &host, localDb.Get(), distributor->Factory());
      // Every registered model has a demo desk it starts on: a new model gets one too.
      if (!panel || !panel->Initialize(params)) __builtin_trap();
      panel->PostPanelMessage(PanelUpdate::kForced);
      panels.push_back(std::move(panel));
    }
    std::filesystem::remove_all(folder);
  }

  // Drops what the panel sent and the distributor's records, which would grow without end.
  void Forget() {
    session.Take();
    testing::FakeDistributor& d = *distributor.Get();
    d.takes.clear();
    d.lockProtects.clear();
    d.lprQueries.clear();
    d.registers.clear();
    d.unregisters.clear();
    d.salvos.clear();
  }

  std::unique_ptr<lx::demo::testing::TestSite> site;
  ComPtr<CLxLocalDB> localDb;
  ComPtr<testing::FakeDistributor> distributor;
  testing::RecordingSession session;
  testing::RecordingPanelHost host;
  std::vector<PanelPtr> panels;
};

}  // namespace

// The models keep what they allocate from one input to the next, so that a leak check after
// every input (LeakSanitizer scanning the whole heap) is no measure of a leak and would take most
// of the time, as would the entropic schedule's bookkeeping over the many features one input
// reaches; both are turned off.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  lx::testutils::PrependFuzzerOptions(argc, argv, {"-detect_leaks=0", "-entropic=0"});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Models* const models = new Models;  // never destroyed: the panels outlive the input loop
  if (size == 0) return 0;
  CLx470xPanel& panel = *models->panels[data[0] % models->panels.size()];
  const std::vector<std::uint16_t>& codes = PanelSentCodes();
  for (std::size_t at = 1; at + 1 < size;) {
    const std::uint8_t pick = data[at];
    const std::size_t length = std::min<std::size_t>(data[at + 1], size - at - 2);
    LxPanelMsg message;
    message.code = codes[(pick & 0x7F) % codes.size()];
    message.payload.assign(data + at + 2, data + at + 2 + length);
    at += 2 + length;
    if (pick & 0x80) {
      panel.PostPanelMessage(PanelUpdate::kForced);
    } else {
      panel.DeliverMessage(message);
    }
  }
  models->Forget();
  return 0;
}
