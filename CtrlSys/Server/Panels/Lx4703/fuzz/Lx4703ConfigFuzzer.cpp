// Arbitrary text as a 4703's configuration lines: its own keywords beside the frame's.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4703.h"

namespace {

class FuzzPanel final : public lx::panel::CLx4703 {
 public:
  using CLx4703::ParseConfigLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  FuzzPanel panel;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) panel.ParseConfigLine(line);
  }
  return 0;
}
