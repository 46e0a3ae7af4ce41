// Windows-form paths arrive from the database, wire messages and files: any text must give a
// path or nullopt, and a translated path must translate back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Paths/InstallPaths.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto linux = lx::ToLinuxPath(text); linux && !linux->empty() && linux->front() == '/') {
    if (!lx::ToWindowsPath(*linux)) std::abort();
  }
  lx::ToWindowsPath(text);
  return 0;
}
