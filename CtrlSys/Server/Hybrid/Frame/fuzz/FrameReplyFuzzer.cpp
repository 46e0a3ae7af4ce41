// Arbitrary bytes as what a frame sends: replies are read one after another until the bytes
// run out; no read goes past a reply's buffer, and every outcome is a link status.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Server/Hybrid/Frame/FrameReplyReader.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::hybrid;
  test::MemoryByteSource source(std::vector<std::uint8_t>(data, data + size));
  const HybridLogger log(4100, [](int, const std::string&) {});
  std::vector<std::uint8_t> reply;
  for (;;) {
    const int status = ReadFrameReply(source, reply, log);
    if (status == kLinkOk && (reply.size() < kFrameReplyHeaderBytes || reply.size() > kFrameMaxMessageBytes)) {
      std::abort();
    }
    if (status != kLinkOk && status != kLinkBadDataSize) break;
  }
  return 0;
}
