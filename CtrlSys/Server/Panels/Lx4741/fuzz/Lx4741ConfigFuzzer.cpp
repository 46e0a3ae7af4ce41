// Arbitrary text as a 4741's configuration lines: its own keywords beside the label panels'
// and the frame's (its local file is the label panels' one, fuzzed with the 4740).
#include <cstddef>
#include <cstdint>

#include "Lx4741.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4741>(data, size);
}
