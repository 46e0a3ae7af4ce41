// Arbitrary text as a 4760's configuration lines (its own keywords and the frame's) and as its
// local file.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "Lx4760.h"
#include "fuzz/ModelConfigLines.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::panel::fuzzing::ReadConfigLines<lx::panel::CLx4760>(data, size);
  std::istringstream local(std::string(reinterpret_cast<const char*>(data), size));
  lx::panel::CLx4760 reader{lx::panel::WithoutStateTable{}};  // a local file takes no press either
  reader.SetLocalLogMode(llmLxNone);
  reader.ReadLocalLines(local);
  return 0;
}
