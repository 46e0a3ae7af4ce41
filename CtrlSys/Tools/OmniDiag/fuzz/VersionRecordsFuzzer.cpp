// The router's full version reply records: any bytes give entries or none, never a read past
// the data.
#include <cstddef>
#include <cstdint>

#include "OmniDiag/Core/DiagnosticCommPort.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const auto& entry : lx::omnidiag::ParseVersionRecords({data, size})) {
    (void)lx::omnidiag::VersionEntryText(entry);
  }
  return 0;
}
