// Any text as a control point's setup text and as an application's parameter text: the address
// stays within its 15 characters and every listed level has its slot.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ExternalItf/LxSonyROT16SBus/SonyParams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::uint32_t ssid = 0;
  std::string address;
  lx::sbus::ParseControlPointParams(text, &ssid, &address, {});
  if (address.size() > lx::sbus::kMaxR80IpText) __builtin_trap();
  (void)lx::sbus::R80AddressOf(address);
  lx::sbus::SonyR80Params record;
  lx::sbus::ParseAppParams(address, text, &ssid, &record, [] { return std::set<std::int32_t>{1, 2}; }, {});
  for (const auto& [level, slot] : record.physLevelToSlot) {
    const auto back = record.slotToPhysLevel.find(slot);
    if (back == record.slotToPhysLevel.end() || level < 1 || !record.physLevelEnabled.contains(level)) __builtin_trap();
  }
  return 0;
}
