// Bytes from a tally expander: any stream, cut into reads anywhere, gives replies without a
// crash, and no reply keeps the bytes that end its data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ExpanderProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses where the reads are cut.
  const std::size_t piece = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  lx::panel::tallyexp::CExpanderReplyReader reader;
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    for (const auto& reply : reader.Append(stream.substr(at, piece))) {
      if (reply.data.find('\x03') != std::string::npos) std::abort();
    }
  }
  return 0;
}
