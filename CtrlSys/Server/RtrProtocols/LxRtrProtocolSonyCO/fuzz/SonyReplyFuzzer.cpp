// The Sony status report parser on any bytes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolSonyCO/SonyMessages.h"

// Asks for destinations 10 to 13; AnnouncedSize is also called alone, on inputs that may be too
// short to have a LEN byte.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view report(reinterpret_cast<const char*>(data), size);
  std::array<LxOutputXPT, 4> entries{};
  sony::AnnouncedSize(report);
  sony::ParseStatusReport(report, 10, entries);
  return 0;
}
