// Arbitrary text as a label panel's files: the first byte chooses the configuration lines (read
// by a 4740 that never started: pages, labelled button lines, the shared and the model's
// keywords) or the local file (button illumination, LCD levels, local salvos). A local file's
// levels must read back the same after they are written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "LabelPanelLocalFile.h"
#include "Lx4740.h"
#include "fuzz/ModelConfigLines.h"

namespace {

void ReadLocalFile(const std::uint8_t* data, std::size_t size) {
  using namespace lx::panel;
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const LabelPanelLocalSettings read = ReadLabelPanelLocalFile(in);
  const LabelPanelIllumination illumination = read.illumination.value_or(LabelPanelIllumination{});
  const LcdColourLevels levels = read.lcdLevels.value_or(DefaultLcdColourLevels());
  std::istringstream written(FormatLabelPanelLocalFile("LX4740", illumination, levels, read.salvos));
  const LabelPanelLocalSettings again = ReadLabelPanelLocalFile(written);
  if (again.illumination != illumination || again.lcdLevels != levels) std::abort();
  (void)IlluminationLevels(illumination, levels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  if (data[0] % 2 == 0) return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4740>(data + 1, size - 1);
  ReadLocalFile(data + 1, size - 1);
  return 0;
}
