// The salvo file reader on any bytes: a file that parses gives at least one take, and the
// text written of its takes parses to the same takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OmniConfig/Core/SalvoFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<lx::omniconfig::TakePair> pairs, again;
  std::string error;
  if (!lx::omniconfig::ParseSalvo(text, pairs, error)) {
    if (!pairs.empty() || error.empty()) std::abort();
    return 0;
  }
  if (pairs.empty()) std::abort();
  if (!lx::omniconfig::ParseSalvo(lx::omniconfig::FormatSalvo(pairs), again, error) ||
      again != pairs) {
    std::abort();
  }
  return 0;
}
