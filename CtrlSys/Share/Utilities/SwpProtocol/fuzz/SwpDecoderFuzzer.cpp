// Every decoder on the same input, as a SW-P-02 message and as a SW-P-08 payload.
#include <cstdint>
#include <span>

#include "Utilities/SwpProtocol/SwpController.h"
#include "Utilities/SwpProtocol/SwpMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lx::swp;
  const std::span<const std::uint8_t> input(data, size);
  CheckP2Message(input);
  DecodeP2Request(input);
  DecodeP8Crosspoint(input);
  DecodeP8Protect(input);
  DecodeP8TallyDump(input);
  DecodeP8DCStatus(input);
  DecodeP2Report(input);
  DecodeP8Report(input);
  DecodeP8CrosspointDump(input);
  DecodeP8ProtectReport(input);
  if (auto names = DecodeP8NameRequest(input)) NameLength(names->nameLengthCode);
  return 0;
}
