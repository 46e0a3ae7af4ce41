/*
 * Converts IPv4 addresses between dotted text and host byte order.
 */
#include "Platform/Net/Endpoint.h"

#include <arpa/inet.h>

namespace lx::net {

std::optional<std::uint32_t> ParseIpv4(const std::string& text) {
  in_addr parsed{};
  if (inet_pton(AF_INET, text.c_str(), &parsed) != 1) return std::nullopt;  // strict: no "10.1" or hex forms
  // inet_pton stores network byte order, hence the swap.
  return ntohl(parsed.s_addr);
}

std::string FormatIpv4(std::uint32_t address) {
  // For 0x0A010014 the shifts give 10, 1, 0 and 20, the top byte first.
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::string FormatEndpoint(const Ipv4Endpoint& endpoint) {
  return FormatIpv4(endpoint.address) + ":" + std::to_string(endpoint.port);
}

}  // namespace lx::net
