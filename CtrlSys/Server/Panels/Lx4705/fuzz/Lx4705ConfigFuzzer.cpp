// Arbitrary text as the configuration lines of a 4705: its own keywords (page names, take mode,
// alias sets, flags) besides the common ones, one line at a time as the panel reads its file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4705.h"

namespace {

class FuzzPanel final : public lx::panel::CLx4705 {
 public:
  using CLx4705::ParseConfigLine;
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
