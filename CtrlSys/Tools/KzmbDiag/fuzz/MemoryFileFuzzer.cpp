// The memory value file in both radixes and the texts typed into the memory window: any bytes
// give a result, never a crash, a read past them or more values than the bound.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "KzmbDiag/Core/MemoryValues.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::kzmbdiag;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (const bool hex : {true, false}) {
    std::istringstream in(text);
    const MemoryFileContents read = ReadMemoryFile(in, hex);
    if (read.values.size() > kMaxMemoryWords) std::abort();
    std::string error;
    (void)CollectGrid({{text}}, hex, error);
    (void)ParseMemoryValue(text, hex, error);
  }
  std::string error;
  (void)ParseMemoryAddress(text, error);
  (void)ParseWordCount(text, error);
  return 0;
}
