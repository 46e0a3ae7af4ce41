// Arbitrary text as a 4703's configuration lines: its own keywords beside the frame's.
#include <cstddef>
#include <cstdint>

#include "Lx4703.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4703>(data, size);
}
