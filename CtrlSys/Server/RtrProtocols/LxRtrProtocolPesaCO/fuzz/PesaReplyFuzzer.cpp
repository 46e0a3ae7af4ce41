// The Pesa message checks and status answer readers on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolPesaCO/PesaMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  pesa::IsChecksumValid(answer);
  pesa::OutputOfStatusAnswer(answer);
  for (std::uint32_t level = 0; level <= 4; ++level) {
    if (const auto input = pesa::InputOfStatusAnswer(answer, level); input && !pesa::FitsPort(*input)) {
      __builtin_trap();
    }
  }
  return 0;
}
