// The DHD frame parser on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolDHDCO/DhdMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dhd::ParseFrame(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
