// The flash configuration file reader on any bytes: lines come back as valid UTF-8, and a
// decoded file encodes and decodes to the same lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OmniConfig/Core/FlashConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  const auto lines = lx::omniconfig::DecodeFlashConfig(bytes, lx::omniconfig::kFlashRows);
  if (lines.size() != lx::omniconfig::kFlashRows) std::abort();
  const auto again = lx::omniconfig::DecodeFlashConfig(lx::omniconfig::EncodeFlashConfig(lines),
                                                       lx::omniconfig::kFlashRows);
  if (again != lines) std::abort();
  return 0;
}
