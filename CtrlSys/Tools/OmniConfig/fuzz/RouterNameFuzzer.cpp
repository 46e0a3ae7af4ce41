// The router name decoder on any values a card may send: it never reads past them, and a
// decoded name that may be written encodes and decodes to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "OmniConfig/Core/CardParameters.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint32_t> values(size / 4);
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = std::uint32_t{data[4 * i]} << 24 | std::uint32_t{data[4 * i + 1]} << 16 |
                std::uint32_t{data[4 * i + 2]} << 8 | data[4 * i + 3];
  }
  std::u16string name;
  if (!lx::omniconfig::DecodeRouterName(values, name)) return 0;
  const auto encoded = lx::omniconfig::EncodeRouterName(name);
  // A count of 257 without a zero among its characters reads as 257 characters, one more than
  // a name that is written may have.
  if (!encoded) {
    if (name.size() <= lx::omniconfig::kMaxRouterNameChars) std::abort();
    return 0;
  }
  // The card sends the character count and the characters, without the word count.
  const std::vector<std::uint32_t> sent(encoded->begin() + 1, encoded->end());
  std::u16string again;
  if (!lx::omniconfig::DecodeRouterName(sent, again) || again != name) std::abort();
  return 0;
}
