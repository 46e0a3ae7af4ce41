// The RCP-1 reply checks on any bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "LxRtrProtocolRcp1CO/Rcp1Messages.h"

// The output and crosspoint numbers are fixed so that the reply bytes alone vary; results are
// dropped because a crash is the finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view answer(reinterpret_cast<const char*>(data), size);
  rcp1::ParseStatusAnswer(answer, 123);
  rcp1::ConfirmsTake(answer, 6, 5, 123);
  return 0;
}
