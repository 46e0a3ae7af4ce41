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
  // One model for the process, reset as a frame session resets it: its port lists and tables are
  // made once, not allocated and freed again for every input.
  static HybridPortModel model = [] {
    HybridPortModel reset(HybridLogger(4100, [](int, const std::string&) {}));
    reset.Reset(4100, 1);
    return reset;
  }();
  std::istringstream cards(text);
  ReadHybridCardsFile(cards, "fuzz.cfg", model);
  std::istringstream ports(text);
  ReadHybridPortsFile(ports, model);
  // Reset after the input, not before the next: what it made is freed before it ends, which the
  // fuzzer would otherwise take for a leak and look for in the whole heap after the input.
  model.Reset(4100, 1);
  return 0;
}
