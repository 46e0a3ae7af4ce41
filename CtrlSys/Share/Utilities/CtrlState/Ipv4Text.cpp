/*
 * Converts by shifts and byte copies alone, so the results do not depend on the byte order of the
 * machine.
 */
#include "Utilities/CtrlState/Ipv4Text.h"

#include <cstring>

namespace lx {

std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text) {
  std::uint32_t address = 0;
  std::size_t pos = 0;
  for (int field = 0; field < 4; ++field) {
    if (field > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // Up to four digits are read so that a field that is too long shows as digits > 3, while value
    // stays at 9999 or less and cannot overflow.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < 4) {
      value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      ++pos, ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return std::nullopt;
    address = (address << 8) | value;
  }
  // Refuses trailing text, such as a fifth field or a space.
  if (pos != text.size()) return std::nullopt;
  return address;
}

std::string FormatDottedIPv4(std::uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::uint32_t NetworkToHostOrder(std::uint32_t networkOrder) {
  // Copies the bytes as they lie in memory, where network order has the highest first.
  std::uint8_t b[4];
  std::memcpy(b, &networkOrder, 4);
  return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

std::uint32_t HostToNetworkOrder(std::uint32_t hostOrder) {
  const std::uint8_t b[4] = {static_cast<std::uint8_t>(hostOrder >> 24), static_cast<std::uint8_t>(hostOrder >> 16),
                             static_cast<std::uint8_t>(hostOrder >> 8), static_cast<std::uint8_t>(hostOrder)};
  std::uint32_t out = 0;
  std::memcpy(&out, b, 4);
  return out;
}

}  // namespace lx
