// Arbitrary text as a 4749's configuration lines (its own keywords and the graphic panels'
// shared ones) and as the graphic panels' local file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "GraphicLocalFile.h"
#include "Lx4749.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4749>(data, size);
  std::istringstream local(std::string(reinterpret_cast<const char*>(data), size));
  lx::panel::ParseGraphicLocalFile(local);
  return 0;
}
