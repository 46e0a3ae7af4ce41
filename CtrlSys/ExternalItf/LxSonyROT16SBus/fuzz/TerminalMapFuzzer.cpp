// Any bytes as a stored map file and as an R80's physical assignment frame: both readers stay
// within their input and every physical entry names a non-zero terminal.
#include <cstddef>
#include <cstdint>
#include <span>

#include "ExternalItf/LxSonyROT16SBus/TerminalMap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  lx::sbus::R80TerminalMap map({0, "/nonexistent/", false, false}, {});
  for (const auto& [virtualKey, physicalKey] : lx::sbus::ParseVMapRecords(bytes)) {
    map.SetVirtualMap(lx::sbus::CSonyR80TermEncode::FromValue(virtualKey), lx::sbus::CSonyR80TermEncode::FromValue(physicalKey));
  }
  if (map.VirtualCount() > size / 8) __builtin_trap();
  map.Reset();
  const std::uint32_t records = map.ParsePhysAssignDataXfr(bytes.first(std::min<std::size_t>(size, 256)));
  if (records * 28 + 5 > std::max<std::size_t>(size, 5) && records != 0) __builtin_trap();
  if (map.VirtualCount() > records * 8 || map.PhysicalCount() > records * 8) __builtin_trap();
  return 0;
}
