// The object number of an arriving reference's path: any text from the wire, never a crash, and
// a number it gives names the same object when written out again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Platform/Bus/ReferenceTable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path(reinterpret_cast<const char*>(data), size);
  if (auto id = lx::bus::IdFromPath(path)) {
    if (lx::bus::IdFromPath(lx::bus::ExportPath(*id, "ILxData")) != id) std::abort();
  }
  return 0;
}
