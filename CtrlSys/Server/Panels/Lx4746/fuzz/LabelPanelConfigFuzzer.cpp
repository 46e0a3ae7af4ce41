// Arbitrary text as the configuration lines of a 4746, a 4747 and a 4748 (their own keywords, the
// client lines among them, and the graphic panels' shared ones) and as their local file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "GraphicLocalFile.h"
#include "Lx4746.h"
#include "Lx4747.h"
#include "Lx4748.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4746>(data, size);
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4747>(data, size);
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4748>(data, size);
  std::istringstream local(std::string(reinterpret_cast<const char*>(data), size));
  lx::panel::ParseGraphicLocalFile(local);
  return 0;
}
