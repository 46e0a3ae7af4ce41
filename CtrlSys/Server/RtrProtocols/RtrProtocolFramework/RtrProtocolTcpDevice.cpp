/*
 * Reads a router's address from an init string, either plain dotted text or an E form with an
 * optional timeout, and turns it back into text. The address is held as four bytes in text order,
 * so both directions copy memory and give the same result on any byte order.
 */
#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "Platform/Net/Endpoint.h"

namespace lx::rtrprotocol {
namespace {

constexpr std::size_t kMaxEForm = 50;

// The address of dotted text in network order (bytes in text order).
std::optional<std::uint32_t> NetworkOrder(const std::string& text) {
  const std::optional<std::uint32_t> host = lx::net::ParseIpv4(text);
  // The broadcast address is refused like unreadable text.
  if (!host || *host == lx::net::kBroadcastAddress) return std::nullopt;
  const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(*host >> 24), static_cast<std::uint8_t>(*host >> 16),
                                 static_cast<std::uint8_t>(*host >> 8), static_cast<std::uint8_t>(*host)};
  std::uint32_t address = 0;
  std::memcpy(&address, bytes, sizeof address);
  return address;
}

}  // namespace

std::optional<TcpRouterAddress> ParseTcpRouterAddress(const std::string& text) {
  std::string address = text;
  TcpRouterAddress parsed;
  if (!text.empty() && (text[0] == 'E' || text[0] == 'e')) {
    const std::size_t first = text.find(','), last = text.rfind(',');
    if (text.size() > kMaxEForm || first == std::string::npos) return std::nullopt;
    address = text.substr(first + 1, last == first ? std::string::npos : last - first - 1);
    if (last != first) {
      std::string_view timeout = std::string_view(text).substr(last + 1);
      if (!timeout.empty() && (timeout[0] == 'T' || timeout[0] == 't')) timeout.remove_prefix(1);
      std::uint32_t ms = 0;
      // Without leading digits from_chars leaves ms at 0.
      std::from_chars(timeout.data(), timeout.data() + timeout.size(), ms);
      parsed.timeoutMs = ms;
    }
  }
  const std::optional<std::uint32_t> network = NetworkOrder(address);
  if (!network) return std::nullopt;
  parsed.address = *network;
  return parsed;
}

std::string DottedRouterAddress(std::uint32_t address) {
  std::uint8_t bytes[4];
  std::memcpy(bytes, &address, sizeof bytes);
  return std::to_string(bytes[0]) + "." + std::to_string(bytes[1]) + "." + std::to_string(bytes[2]) + "." +
         std::to_string(bytes[3]);
}

}  // namespace lx::rtrprotocol
