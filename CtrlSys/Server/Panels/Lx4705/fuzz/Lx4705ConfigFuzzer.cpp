// Arbitrary text as the configuration lines of a 4705: its own keywords (page names, take mode,
// alias sets, flags) besides the common ones, one line at a time as the panel reads its file.
#include <cstddef>
#include <cstdint>

#include "Lx4705.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4705>(data, size);
}
