// The panel message record that the session, the panel server and every panel object pass
// around, and the byte form of a panel datagram: an 8-byte big-endian header (sequence word,
// message code, payload length) followed by the payload.
//
// Inside the record every field is in host order; only the codec below sees network order.
// Records travel as PanelMsgPtr: whoever holds the pointer owns the record and its payload.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lx::panel {

struct LxPanelMsg {
  std::int32_t panelAddress = 0;  // the panel ID the server associates with it; never transmitted
  std::uint16_t seq = 0;          // header word 0
  std::uint32_t ipAddress = 0;    // peer IPv4 address, network order (as the socket gives it)
  std::uint16_t port = 0;         // peer UDP port: the sender's, or the reply port
  bool broadcast = false;         // send to 255.255.255.255
  std::uint16_t code = 0;         // header word 1
  std::vector<std::uint8_t> payload;  // its size is the header's payload length
};
using PanelMsgPtr = std::unique_ptr<LxPanelMsg>;

inline constexpr std::size_t kHeaderBytes = 8;
// A received datagram announcing a longer payload is dropped.
inline constexpr std::size_t kMaxReceivedPayload = 496;
// The whole datagram of a sent message fits one 512-byte buffer.
inline constexpr std::size_t kMaxSendDatagram = 512;
inline constexpr std::size_t kMaxSentPayload = kMaxSendDatagram - kHeaderBytes;
inline constexpr std::size_t kReceiveBufferBytes = 1024;

// The ports the panels use: a panel that sends from 814 listens on 813.
inline constexpr std::uint16_t kPanelPort813 = 813;
inline constexpr std::uint16_t kPanelPort814 = 814;

enum class DecodeResult {
  kMessage,
  kShort,           // fewer bytes than the header
  kOversize,        // the header announces more than 496 payload bytes
  kLengthMismatch,  // fewer payload bytes arrived than the header announces
  kUnknownCode,     // a code no panel sends
};
inline constexpr std::size_t kDecodeResults = 5;

// Whether `code` is one a panel sends to the server.
bool IsPanelToServerCode(std::uint16_t code);

// One received datagram into `out` (its peer address and port are the caller's to fill).
DecodeResult DecodeDatagram(std::span<const std::uint8_t> datagram, LxPanelMsg& out);

// The datagram of `msg` in `buffer`: its length, or 0 when the payload does not fit.
std::size_t EncodeDatagram(const LxPanelMsg& msg, std::array<std::uint8_t, kMaxSendDatagram>& buffer);

// The UDP port an outgoing message goes to: 814 for code 293, else the message's port with 814
// replaced by 813.
std::uint16_t DestinationPort(const LxPanelMsg& msg);

// A new outgoing record to a panel.
PanelMsgPtr MakePanelMsg(std::uint16_t code, std::uint32_t ipAddress, std::uint16_t port,
                         std::vector<std::uint8_t> payload = {});

// Big-endian helpers for payloads.
void AppendBigEndian32(std::vector<std::uint8_t>& bytes, std::uint32_t value);
std::uint32_t ReadBigEndian32(std::span<const std::uint8_t> bytes, std::size_t offset);

// "a.b.c.d" of an address in network order.
std::string DottedAddress(std::uint32_t networkOrderAddress);

}  // namespace lx::panel
