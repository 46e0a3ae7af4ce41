// The log file server's reading of a batch from a peer: four fields made from the input (a count,
// then that many levels, any 32-bit value as a peer may send (the eight levels and every other),
// source sizes and text sizes of a byte each, the rest as the bytes), so that both agreeing and
// disagreeing fields are reached. A block that is taken must hand back exactly its bytes and
// levels, in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Utilities/Log/LogMessageBlock.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 64;
  std::size_t at = 1;
  const auto next = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
  std::vector<LxLocalLogMode> levels;
  std::vector<std::uint32_t> sourceSizes, textSizes;
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t level = 0;
    for (int byte = 0; byte < 4; ++byte) level = (level << 8) | next();
    levels.push_back(static_cast<LxLocalLogMode>(static_cast<std::int32_t>(level)));
  }
  // A list one short of the others now and then.
  const std::size_t sizes = (data[0] & 0x40) != 0 && count > 0 ? count - 1 : count;
  for (std::size_t i = 0; i < sizes; ++i) sourceSizes.push_back(next());
  for (std::size_t i = 0; i < count; ++i) textSizes.push_back(next());
  const std::vector<std::uint8_t> text(data + std::min(at, size), data + size);

  std::vector<LxLogEntry> entries;
  std::string error;
  if (!UnpackLogMessageBlock(levels, sourceSizes, textSizes, text, entries, error)) {
    if (!entries.empty() || error.empty()) std::abort();  // refused whole, and told why
    return 0;
  }
  std::string joined;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].level != levels[i]) std::abort();
    joined += entries[i].source + entries[i].message;
  }
  if (entries.size() != count || joined != std::string(text.begin(), text.end())) std::abort();
  return 0;
}
