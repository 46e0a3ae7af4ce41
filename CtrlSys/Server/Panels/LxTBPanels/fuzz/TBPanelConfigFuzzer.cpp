// The TB panels' configuration lines and local file: any bytes, read without a crash or a hang.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "TBPanelModels.h"

namespace {

class FuzzedPanel final : public lx::panel::CLxTBPanel {
 public:
  FuzzedPanel() : CLxTBPanel(lx::panel::TB32Table()) {}
  void Parse(const std::string& line) { ParseConfigLine(line); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream local(text);
  lx::panel::ReadTBLocalFile(local);
  FuzzedPanel panel;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) panel.Parse(line);
  panel.LampPayload();
  return 0;
}
