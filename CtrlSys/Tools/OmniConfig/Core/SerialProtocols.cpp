#include "OmniConfig/Core/SerialProtocols.h"

#include <algorithm>
#include <array>

namespace lx::omniconfig {

namespace {

constexpr std::array kProtocols = {
#define SERIAL_PROTOCOL(code, baud, defaultBaud, reply, control1, control2, partitions) \
  SerialProtocol{code, baud, defaultBaud, reply, control1, control2, partitions},
#include "OmniConfig/Core/SerialProtocols.def"
#undef SERIAL_PROTOCOL
};

constexpr std::array<const char*, 13> kNames = {
    "RBP",  "ESBUS",  "UTAH PL320", "VISTEK",    "MERIDOR",  "PESA",   "PROBEL",
    "UTAH PL160", "UTAH AVS2", "LX SERIAL", "ZMX2400", "SONY", "PROSAN"};

}  // namespace

const SerialProtocol& FindSerialProtocol(std::uint32_t code) {
  const auto it = std::ranges::find(kProtocols, code, &SerialProtocol::code);
  return it == kProtocols.end() ? kProtocols.front() : *it;
}

std::string SerialProtocolName(std::uint32_t code) {
  return code < kNames.size() ? kNames[code] : "unknown";
}

}  // namespace lx::omniconfig
