// Arbitrary text as a panel's configuration lines (the common keywords of the model frame,
// the DEVICE_TYPE check, the one-press panels' own lines) and as its local settings file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "PanelLocalFile.h"
#include "OnePressPanel.h"
#include "PanelModelFrame.h"

namespace {

constexpr lx::panel::PanelModelTraits kTraits{"4701", "LX4701", "local.701", "Lx4701", 46, 15, 4};

// Both models log nothing: an error logged for a malformed line would start the panel log's
// queue thread, once per input.
class FuzzModel final : public lx::panel::CLxPanelModel {
 public:
  FuzzModel() : CLxPanelModel(kTraits) { SetLocalLogMode(llmLxNone); }
  using CLxPanelModel::ParseConfigLine;
};

constexpr lx::panel::PanelModelTraits kOnePressTraits{"4704", "LX4704", "local.704", "Lx4704", 38, 1};

class FuzzOnePressModel final : public lx::panel::CLxOnePressPanel {
 public:
  FuzzOnePressModel() : CLxOnePressPanel(kOnePressTraits, "LX4704_SUBPANEL") { SetLocalLogMode(llmLxNone); }
  using CLxOnePressPanel::ParseConfigLine;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream local(text);
  lx::panel::ReadPanelLocalFile(local);

  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  lx::panel::IsFileForDeviceType(lines, kTraits.deviceType);
  FuzzModel model;
  FuzzOnePressModel onePress;
  for (const std::string& line : lines) {
    if (line.empty()) continue;
    model.ParseConfigLine(line);
    onePress.ParseConfigLine(line);
  }
  return 0;
}
