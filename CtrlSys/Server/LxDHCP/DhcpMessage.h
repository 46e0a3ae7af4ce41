// DHCP messages as the service reads and writes them: a request taken apart with every length
// checked against the datagram, and the 548-byte reply built from it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lx::dhcp {

using HardwareAddress = std::array<std::uint8_t, 6>;

inline constexpr std::uint16_t kServerPort = 67;
inline constexpr std::uint16_t kClientPort = 68;
inline constexpr std::size_t kFixedPart = 236;    // op .. file
inline constexpr std::size_t kOptionsArea = 312;  // of a reply
inline constexpr std::size_t kReplySize = kFixedPart + kOptionsArea;
inline constexpr std::size_t kLargestRequest = 1024;  // longer datagrams are dropped

enum MessageType : std::uint8_t { kDiscover = 1, kOffer = 2, kRequest = 3, kAck = 5, kNak = 6 };

struct Request {
  std::uint8_t type = 0;
  HardwareAddress client{};                       // chaddr bytes 0 to 5, whatever htype and hlen say
  std::uint32_t clientAddress = 0;                // ciaddr, host order
  std::optional<std::uint32_t> requestedAddress;  // option 50, host order
  std::optional<std::uint32_t> serverIdentifier;  // option 54, host order
  std::vector<std::uint8_t> parameterRequests;    // option 55, as listed
  std::array<std::uint8_t, kFixedPart> fixed{};   // the request's fixed part, kept in the reply
};

// A datagram taken apart; nullopt with `why` set when it is shorter than the fixed part and the
// magic cookie, longer than kLargestRequest, lacks the cookie, has an option running past its
// end, or carries no message type (option 53).
std::optional<Request> ParseRequest(std::span<const std::uint8_t> datagram, std::string& why);

// What a reply says besides the request's own fields (all host order).
struct ReplyContent {
  MessageType type = kOffer;
  std::uint32_t yourAddress = 0;
  std::uint32_t serverAddress = 0;
  std::uint32_t subnetMask = 0;
  std::uint32_t router = 0;
  std::uint32_t broadcastAddress = 0;
};

// The reply to `request`: kReplySize bytes. An offer or acknowledgement carries options 53, 1,
// 58, 59, 51 and 54, then 3 and 28 in the order the client asked for them (each once); a NAK
// carries 53 and 54 alone and no addresses.
std::vector<std::uint8_t> BuildReply(const Request& request, const ReplyContent& content);

// "0 16 203 1 2 3 ": each byte in decimal followed by one blank (the lease value names).
std::string FormatHardwareAddress(const HardwareAddress& address);
// Exactly that form; nullopt for anything else.
std::optional<HardwareAddress> ParseHardwareAddress(const std::string& text);

}  // namespace lx::dhcp
