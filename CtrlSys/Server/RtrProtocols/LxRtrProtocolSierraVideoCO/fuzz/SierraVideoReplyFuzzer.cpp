// The Sierra Video answer parsers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "LxRtrProtocolSierraVideoCO/SierraVideoMessages.h"

// Output 12 is fixed, so groups must begin with 12 to be parsed to their end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view reply(reinterpret_cast<const char*>(data), size);
  std::vector<LxLvlNumAndPortNum> pairs;
  // A failed parse must hand out no pairs, even when good groups came before the bad one.
  if (sierra::ParseStatusReply(reply, 12, pairs) != sLxSuccess && !pairs.empty()) __builtin_trap();
  sierra::TakeReplyStatus(reply);
  return 0;
}
