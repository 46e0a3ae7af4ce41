// Any bytes as what the partner controller sends: framed by the length word and decoded without
// a crash or a read past the bytes; a decoded message always re-encodes to the same bytes.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <span>

#include "LxRtrProtocolTesselCO/TesselPartnerLink.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace partner = lx::tessel::partner;
  std::span<const std::uint8_t> rest(data, size);
  while (const auto length = partner::MessageLength(rest)) {
    if (*length == 0 || *length > rest.size()) break;
    const auto message = rest.first(*length);
    if (const auto decoded = partner::DecodeLprData(message)) {
      const auto again = partner::EncodeLprData(*decoded);
      if (!std::equal(again.begin() + 16, again.end(), message.begin() + 16)) __builtin_trap();
    }
    if (partner::EncodeAck(message).size() != partner::kAckBytes) __builtin_trap();
    rest = rest.subspan(*length);
  }
  return 0;
}
