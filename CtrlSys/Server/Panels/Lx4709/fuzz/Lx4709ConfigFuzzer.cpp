// Arbitrary text as a 4709's configuration lines: its own keywords beside the frame's.
#include <cstddef>
#include <cstdint>

#include "Lx4709.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4709>(data, size);
}
