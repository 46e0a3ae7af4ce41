// The status display file reader on arbitrary bytes: every line is parsed or reported, and the
// tables stay within the grid's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "DisplayFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lx::statusdeck::DisplayConfig config;
  lx::statusdeck::ParseDisplayFile(std::string_view(reinterpret_cast<const char*>(data), size), config,
                                   [](const std::string&) {});
  if (config.maxRow > lx::statusdeck::kMaxRows || config.maxLevelColumn > lx::statusdeck::kMaxColumns ||
      config.maxPair >= lx::statusdeck::kMaxColumns) {
    std::abort();
  }
  return 0;
}
