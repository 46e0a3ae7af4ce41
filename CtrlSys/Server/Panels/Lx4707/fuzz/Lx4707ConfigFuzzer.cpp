// Arbitrary text as the configuration lines of a 4707: the frame's keywords and the model's own
// (take mode, eight lines, alias names, the eight-level map).
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4707.h"

namespace {

class FuzzModel final : public lx::panel::CLx4707 {
 public:
  using CLx4707::ParseConfigLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  FuzzModel model;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) model.ParseConfigLine(line);
  }
  return 0;
}
