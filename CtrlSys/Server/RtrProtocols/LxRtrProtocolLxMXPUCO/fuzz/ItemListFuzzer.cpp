// Any bytes as a master-control reply: decoded without a crash or a read past the reply, and a
// decoded list never holds more items than the reply has room for.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "LxRtrProtocolLxMXPUCO/MrCtlItemList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> words(size / 4);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = (std::uint32_t{data[4 * i]} << 24) | (std::uint32_t{data[4 * i + 1]} << 16) |
               (std::uint32_t{data[4 * i + 2]} << 8) | data[4 * i + 3];
  }
  lx::mrctl::MrCtlItemList list;
  const std::int32_t status = lx::mrctl::DecodeItemList(words, list);
  if (status != 0 && !list.empty()) __builtin_trap();
  if (words.size() > 6 && list.size() > (words.size() - 6) / 3) __builtin_trap();
  for (const auto& item : list) {
    if (item.count < 1 || item.count > 3) __builtin_trap();
  }
  return 0;
}
