// The Klotz reply parsers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolKlotzCO/KlotzMessages.h"

// Traps when a known input lies outside ports 0 to kMaxPort. The highest source channel is 998,
// halved to 499, because "999" means no source.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  klotz::IsDetectReply(reply);
  klotz::IsTakeAcknowledged(reply);
  if (const auto answer = klotz::ParseQueryReply(reply, 7); answer && answer->known) {
    if (answer->input < 0 || answer->input > klotz::kMaxPort) __builtin_trap();
  }
  return 0;
}
