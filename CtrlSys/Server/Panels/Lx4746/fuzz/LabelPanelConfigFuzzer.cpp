// Arbitrary text as the configuration lines of a 4746, a 4747 or a 4748 (their own keywords, the
// client lines among them, and the graphic panels' shared ones; the first byte chooses the model)
// and as their local file.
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
  if (size == 0) return 0;
  using namespace lx::panel;
  switch (data[0] % 3) {
    case 0: fuzzing::ReadConfigLines<CLx4746>(data + 1, size - 1); break;
    case 1: fuzzing::ReadConfigLines<CLx4747>(data + 1, size - 1); break;
    default: fuzzing::ReadConfigLines<CLx4748>(data + 1, size - 1); break;
  }
  std::istringstream local(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  ParseGraphicLocalFile(local);
  return 0;
}
