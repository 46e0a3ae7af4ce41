// Any bytes as a received frame: the header check and every decoder must refuse or accept them
// without crashing.
#include <cstddef>
#include <cstdint>

#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  if (!lx::eecp::IsSoundHeader(in) || size > lx::eecp::kMaxFrameLength) return 0;
  CEECPBuffer frame;
  frame.Append(in);
  lx::eecp::Reader r(frame.Fields());
  try {
    lx::eecp::DecodeAnyFields(frame.Code(), r);
  } catch (const lx::eecp::DecodeError&) {
  }
  return 0;
}
