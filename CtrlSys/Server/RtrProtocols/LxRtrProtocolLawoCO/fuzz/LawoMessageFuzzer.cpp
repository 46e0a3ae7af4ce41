// A received Lawo message of any bytes: its header, buffer and checked body reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "LxRtrProtocolLawoCO/LawoMessage.h"

// The first 8 input bytes become the header, so the claimed length is as arbitrary as the rest.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < lawo::kHeaderSize) return 0;
  CLawoMessage message(nullptr);
  std::copy_n(data, lawo::kHeaderSize, message.Header());
  message.AllocateDataBuffer();
  message.CopyHeaderToData();
  auto& buffer = message.Data();
  if (buffer.size() > lawo::kHeaderSize) {
    // Claimed length and real size are independent: with 100 claimed and 20 given, 12 body bytes
    // are copied and the other 80 stay zero.
    std::copy_n(data + lawo::kHeaderSize, std::min(size - lawo::kHeaderSize, buffer.size() - lawo::kHeaderSize),
                buffer.begin() + lawo::kHeaderSize);
  }
  // 60000 lies beyond 32767, the longest possible buffer.
  for (std::size_t offset : {std::size_t{0}, std::size_t{4}, lawo::kLinkByteOffset, std::size_t{60000}}) {
    message.GetBodyLong(offset);
    message.GetBodyByte(offset);
  }
  return 0;
}
