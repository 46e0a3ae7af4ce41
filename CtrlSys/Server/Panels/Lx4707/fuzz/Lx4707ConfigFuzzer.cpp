// Arbitrary text as the configuration lines of a 4707: the frame's keywords and the model's own
// (take mode, eight lines, alias names, the eight-level map).
#include <cstddef>
#include <cstdint>

#include "Lx4707.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4707>(data, size);
}
