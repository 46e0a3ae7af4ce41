// Feeds arbitrary bytes, in arbitrary splits, to the LXEP server's receive buffer and reads
// every message it yields through the bounded message view, as a handler would.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Utilities/LxepServer/LxepReceiveBuffer.h"

// Byte 0 chooses the message bound; after it come chunks, each led by a byte that gives its size.
// After each Feed the buffer is drained to kNeedMore, and a broken guarantee aborts, which the
// fuzzer reports as a crash.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint32_t maxMessage = 16 + (data[0] << 4);  // 16 .. 4096
  lx::lxep::LxepReceiveBuffer buffer(14, maxMessage);
  std::size_t at = 1;
  std::vector<std::uint8_t> bytes;
  while (at < size) {
    // Asks for 1 to 97 bytes, cut to what is left, which is 0 when the size byte is the last one.
    const std::size_t n = std::min<std::size_t>(1 + data[at] % 97, size - at - 1);
    buffer.Feed(std::span(data + at + 1, n));
    at += 1 + n;
    for (;;) {
      const auto result = buffer.Next(bytes);
      if (result == lx::lxep::LxepReceiveBuffer::Result::kNeedMore) break;
      if (result == lx::lxep::LxepReceiveBuffer::Result::kBadLength && buffer.BadLength() >= 16 &&
          buffer.BadLength() <= maxMessage) {
        std::abort();
      }
      // A drop leaves the buffer empty, so the following Next returns kNeedMore and the loop ends.
      if (result != lx::lxep::LxepReceiveBuffer::Result::kMessage) continue;
      if (bytes.size() < 16 || bytes.size() > maxMessage) std::abort();
      const lx::lxep::LxepMessage message(bytes);
      if (message.Length() != bytes.size() || message.ProtocolId() != 14) std::abort();
      const std::uint32_t count = message.Word(4);
      if (message.HasItems(5, count, 3)) {
        // Reads the last word of each item, the furthest one HasItems vouched for.
        for (std::uint32_t i = 0; i < count; ++i) (void)message.Word(5 + 3 * i + 2);
      }
    }
    if (buffer.Held() > maxMessage + 97) std::abort();
  }
  return 0;
}
