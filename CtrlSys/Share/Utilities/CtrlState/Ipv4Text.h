// Dotted IPv4 text <-> 32-bit address in host byte order (a.b.c.d = a << 24 | ...), and the
// conversions from and to the network byte order that sockets use.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx {

// Exactly four decimal fields of 0..255 separated by dots; nothing for any other text.
std::optional<std::uint32_t> ParseDottedIPv4(const std::string& text);
std::string FormatDottedIPv4(std::uint32_t address);

inline constexpr std::uint32_t kLoopbackIPv4 = 0x7F000001;

// Between an address as sockets hold it (network byte order in memory) and host order.
std::uint32_t NetworkToHostOrder(std::uint32_t networkOrder);
std::uint32_t HostToNetworkOrder(std::uint32_t hostOrder);

}  // namespace lx
