// The Nexus frame checks and decoders on any raw bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "LxRtrProtocolStagetecCO/NexusFrames.h"

// The length checks stand in for those of the decoders' callers: BaseDeviceErrorText reads bytes 4
// and 5 unchecked.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view raw(reinterpret_cast<const char*>(data), size);
  const auto frame = nexus::Validate(raw);
  if (!frame || frame->size() < 5) return 0;
  std::vector<nexus::CrosspointPair> pairs;
  // Passing the frame's own destination byte makes the address check succeed, so the group loop is
  // reached.
  nexus::ParseCrosspointGroups(*frame, static_cast<std::uint8_t>((*frame)[3]), pairs);
  nexus::BaseDevices(*frame, true);
  if (frame->size() >= 6) nexus::BaseDeviceErrorText(*frame);
  return 0;
}
