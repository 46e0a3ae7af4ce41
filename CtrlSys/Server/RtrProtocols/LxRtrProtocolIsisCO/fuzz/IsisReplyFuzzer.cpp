// The ISIS reply parsers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolIsisCO/IsisMessages.h"

// Traps when the status parser returns more pairs than the reply has bytes, since each pair uses
// up at least one digit.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  isis::ReplyError(reply);
  const auto pairs = isis::ParseStatusReply(reply);
  if (pairs.size() > size) __builtin_trap();
  return 0;
}
