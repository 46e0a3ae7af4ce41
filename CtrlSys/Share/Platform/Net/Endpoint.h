// An IPv4 address and port as the network layer passes them: host byte order, so that ranges
// compare in address order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace lx::net {

struct Ipv4Endpoint {
  std::uint32_t address = 0;  // host byte order; 0 is "any"
  std::uint16_t port = 0;
  bool operator==(const Ipv4Endpoint&) const = default;
};

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;
inline constexpr std::uint32_t kBroadcastAddress = 0xFFFFFFFF;

// Dotted-decimal text ("10.1.0.20"): exactly four numbers 0..255; nullopt for anything else.
std::optional<std::uint32_t> ParseIpv4(const std::string& text);
std::string FormatIpv4(std::uint32_t address);
std::string FormatEndpoint(const Ipv4Endpoint& endpoint);

}  // namespace lx::net
