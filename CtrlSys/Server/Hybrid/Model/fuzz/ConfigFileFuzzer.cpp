// Arbitrary text as a cards file and then as a ports file: the readers log and go on, and the
// model's tables are never indexed outside.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Server/Hybrid/Model/HybridConfigFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::hybrid;
  const std::string text(reinterpret_cast<const char*>(data), size);
  HybridPortModel model(HybridLogger(4100, [](int, const std::string&) {}));
  model.Reset(4100, 1);
  std::istringstream cards(text);
  ReadHybridCardsFile(cards, "fuzz.cfg", model);
  std::istringstream ports(text);
  ReadHybridPortsFile(ports, model);
  return 0;
}
