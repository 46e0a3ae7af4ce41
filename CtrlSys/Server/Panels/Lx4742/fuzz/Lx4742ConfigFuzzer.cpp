// Arbitrary text as the configuration lines of a 4742 (pages, buttons, options, stacked panels)
// and as its local file, which is then written out again.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4742.h"
#include "Lx4742LocalFile.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4742>(data, size);
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const lx::panel::Lx4742LocalSettings local = lx::panel::ReadLx4742LocalFile(in);
  lx::panel::Lx4742Levels levels;
  lx::panel::ApplyLx4742Levels(local, &levels);
  levels.CheckAtReload();
  (void)lx::panel::FormatLx4742LocalFile(levels, local.salvos);
  return 0;
}
