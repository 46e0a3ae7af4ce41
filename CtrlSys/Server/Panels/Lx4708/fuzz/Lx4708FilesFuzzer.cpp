// Arbitrary text as what a 4708 reads: its configuration lines (the frame's keywords and the
// model's own), its local file and its preset files; the first byte picks the reader.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4708.h"
#include "Lx4708Files.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::istringstream text(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
  switch (data[0] % 3) {
    case 0:
      return lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4708>(data + 1, size - 1);
    case 1:
      lx::panel::ReadLx4708LocalFile(text);
      return 0;
    default:
      lx::panel::ReadLx4708PresetFile(text);
      return 0;
  }
}
