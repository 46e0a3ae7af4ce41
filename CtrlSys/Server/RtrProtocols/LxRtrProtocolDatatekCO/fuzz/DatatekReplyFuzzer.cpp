// The Datatek reply parsers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolDatatekCO/DatatekMessages.h"

// Gives the same bytes to both parsers and traps when a status reply yields more than
// kMaxReportedLevels pairs; the take parser only has to return.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  const auto pairs = datatek::ParseStatusReply(reply);
  if (pairs.size() > datatek::kMaxReportedLevels) __builtin_trap();
  datatek::TakeReplyStatus(reply, 12);
  return 0;
}
