// Device discovery's two LXEP messages on UDP port 49999: the request (16 bytes) and the reply
// (28 bytes) carrying the replier's device type. 32-bit words, network byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lx::discovery {

inline constexpr std::uint16_t kPort = 49999;
inline constexpr std::uint32_t kSourceId = 20;
inline constexpr std::uint32_t kRequestCode = 0x00000900;
inline constexpr std::uint32_t kReplyCode = 0x80000900;
inline constexpr std::size_t kRequestBytes = 16;
inline constexpr std::size_t kReplyBytes = 28;
inline constexpr std::size_t kMaxDatagram = 511;

// Device types of the system's controllers.
inline constexpr std::uint32_t kController1 = 144;
inline constexpr std::uint32_t kController2 = 145;
inline constexpr std::uint32_t kPredecessorController = 147;

struct DiscoveryMessage {
  bool isReply = false;
  std::uint32_t sequence = 0;  // the sender's
  // Replies only:
  std::uint32_t answeredSequence = 0;
  std::uint32_t flag = 0;  // 1: the device type is valid
  std::uint32_t deviceType = 0;
};

// Nothing for a datagram that is not a discovery message: shorter than 16 or longer than 511
// bytes, a length word other than its size, another source ID or code, a reply under 28 bytes.
std::optional<DiscoveryMessage> DecodeDatagram(std::span<const std::uint8_t> datagram);

std::vector<std::uint8_t> EncodeRequest(std::uint32_t sequence);
std::vector<std::uint8_t> EncodeReply(std::uint32_t sequence, std::uint32_t answeredSequence,
                                      std::uint32_t deviceType);

}  // namespace lx::discovery
