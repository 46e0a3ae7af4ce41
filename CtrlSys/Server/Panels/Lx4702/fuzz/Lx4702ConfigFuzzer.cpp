// Arbitrary text as a 4702's configuration lines: its own keywords (take mode, alias names,
// source master, breakaway asterisk) beside the frame's, read into a panel that never started.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4702Panel.h"

namespace {

class FuzzPanel final : public lx::panel::CLx4702 {
 public:
  using CLx4702::ParseConfigLine;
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
