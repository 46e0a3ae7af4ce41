// Any bytes as a frame the Pellton controller sends: decoded into updates without a crash or a
// read past the frame, never more updates than the frame has room for.
#include <cstddef>
#include <cstdint>
#include <span>

#include "LxRtrProtocolPellEsbusCO/RtrProtocolEsbP.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto updates = lx::pellton::DecodeUpdateFrame(std::span<const std::uint8_t>(data, size));
  if (updates.size() * 7 > size) __builtin_trap();
  for (const auto& u : updates)
    if (u.level < 0 || u.level > 255 || u.output < 0 || u.output > 0xFFFF) __builtin_trap();
  return 0;
}
