// Any bytes as a crosspoint file: parsed without a crash, and a file that parses is whole.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolVirtualCO/CrosspointFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto lines = lx::virtualrtr::ParseCrosspointFile(text);
  if (lines && (text.empty() || text.back() != '\n')) __builtin_trap();
  return 0;
}
