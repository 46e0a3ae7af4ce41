// Any bytes as a Meridor router's answer: parsed as a status answer and as a take's answer
// without a crash or a read past the text; at most one record per level.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolMeridorCO/RtrProtocolMdTCI.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  if (const auto levels = lx::meridor::ParseStatusAnswer(answer)) {
    if (levels->size() > 4) __builtin_trap();
    for (const auto& l : *levels)
      if (l.lPortNum != lx::meridor::kNoSource && (l.lPortNum < 0 || l.lPortNum > 999)) __builtin_trap();
  }
  lx::meridor::TakeAnswerShows(answer, 5, 12);
  return 0;
}
