// Windows-form paths arrive from the database, wire messages and files: any text must give a
// path or nullopt, and a translated path must translate back. The roots are the small trees
// beside this file (set once, before the first input), so that the case of existing entries is
// matched in folders of a few names and no input reads the registry.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Platform/Paths/InstallPaths.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LX_INSTALL_ROOT", LX_PATHS_FUZZ_TREE "/install", 1);
  setenv("LX_USERLOCAL_ROOT", LX_PATHS_FUZZ_TREE "/userlocal", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (const auto linux = lx::ToLinuxPath(text); linux && !linux->empty() && linux->front() == '/') {
    if (!lx::ToWindowsPath(*linux)) std::abort();
  }
  lx::ToWindowsPath(text);
  return 0;
}
