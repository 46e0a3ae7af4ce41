// Arbitrary text as a 4702's configuration lines: its own keywords (take mode, alias names,
// source master, breakaway asterisk) beside the frame's, read into a panel that never started.
#include <cstddef>
#include <cstdint>

#include "Lx4702Panel.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4702>(data, size);
}
