// Arbitrary text as a 4701's configuration lines, read by a model that never started: its own
// keywords (the flags, the local salvo rows) and the frame's, with a route builder on an empty
// local database for the fixed list entries and salvo rows they add. No panel starts, no file
// is written.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4701.h"
#include "LxLocalDBObj/LxLocalDB.h"

namespace {

class Reader final : public lx::panel::CLx4701 {
 public:
  explicit Reader(CLxLocalDB* localDb) : CLx4701(lx::panel::WithoutStateTable{}) {
    lx::panel::LxPanelStartParams params;
    params.localDb = localDb;
    params.logMode = llmLxNone;  // an error logged would start the log's queue thread per input
    CLx470xPanel::Initialize(params);
    CreateRouteBuilder(0);
  }
  using CLx4701::ParseConfigLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ComPtr<CLxLocalDB> localDb = [] {
    ComPtr<CLxLocalDB> db = MakeComObject<CLxLocalDB>();
    db->InitializeDB();
    return db;
  }();
  Reader model(localDb.Get());
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) model.ParseConfigLine(line);
  }
  return 0;
}
