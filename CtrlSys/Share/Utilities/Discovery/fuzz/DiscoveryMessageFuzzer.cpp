// Any datagram through the discovery decoder: a message decoded is encoded again and must decode
// to the same values.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Utilities/Discovery/DiscoveryMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto message = lx::discovery::DecodeDatagram(std::span(data, size));
  if (!message) return 0;
  const auto again = message->isReply
                         ? lx::discovery::EncodeReply(message->sequence, message->answeredSequence, message->deviceType)
                         : lx::discovery::EncodeRequest(message->sequence);
  const auto decoded = lx::discovery::DecodeDatagram(again);
  if (!decoded || decoded->sequence != message->sequence || decoded->isReply != message->isReply) std::abort();
  return 0;
}
