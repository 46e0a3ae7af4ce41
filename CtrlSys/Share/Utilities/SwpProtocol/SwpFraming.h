// How SW-P-02 and SW-P-08 messages sit on the line: the SW-P-08 envelope (DLE STX, the payload
// with every DLE doubled, DLE ETX), its byte count and 8-bit checksum, the SW-P-02 7-bit
// checksum, and the reassembly of a byte stream that arrives in arbitrary pieces (TCP) back
// into messages. Used by both sides of the protocol: the interface that outside controllers
// drive and a router plug-in that drives a router.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace lx::swp {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kP2Start = 0xFF;

// The most a stream reassembler holds of a message whose end has not arrived yet.
inline constexpr std::size_t kMaxCarry = 510;

// The two's complement, modulo 256, of the 8-bit sum of the bytes.
std::uint8_t P8Checksum(std::span<const std::uint8_t> bytes);

// The line form of a SW-P-08 message (command and data): count and checksum appended, every DLE
// doubled, DLE STX in front and DLE ETX behind.
Bytes BuildP8Frame(std::span<const std::uint8_t> message);

// The two acknowledgement frames.
Bytes P8Acknowledgement(bool ack);
// True for exactly DLE ACK or DLE NAK.
bool IsP8Acknowledgement(std::span<const std::uint8_t> bytes);

// Whether a received payload (command, data, count, checksum) passes: the count sits at a place
// fixed by the command byte (the second-to-last byte for commands without a place of their own),
// and the byte after the n counted bytes is their checksum. A payload too short for the places
// it names fails.
bool CheckP8Checksum(std::span<const std::uint8_t> payload);

// The SW-P-02 checksum of positions 1 to length - 1 of a message: the two's complement of their
// sum, modulo 128. 0 for a length below 2.
std::uint8_t P2Checksum(std::span<const std::uint8_t> message, std::size_t length);

// Whether a received SW-P-02 message (start byte, command, data, checksum) carries the right
// checksum at the place its command gives; a message too short for that place fails.
bool CheckP2Message(std::span<const std::uint8_t> message);

// The whole length of a SW-P-02 message from its command byte: 5 for an interrogate (1), 6 for
// every other command.
std::size_t P2MessageLength(std::uint8_t command);

using MessageSink = std::function<void(Bytes message)>;

// Cuts SW-P-08 payloads and acknowledgements out of a byte stream. Each payload comes out with
// its DLE pairs undone and without DLE STX / DLE ETX; acknowledgements come out as the two
// bytes DLE ACK or DLE NAK. Bytes outside a frame are skipped. What is found never depends on
// how the stream was cut into pieces; one reassembler per connection.
class P8StreamReassembler {
 public:
  void Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink);
  // Drops a frame that has begun and not ended (a line gone quiet in the middle of one); true
  // when there was one.
  bool Abandon();
  // Whether a frame (or the DLE that may start one) has begun and not ended.
  bool Begun() const { return m_inFrame || m_pendingDle; }

 private:
  void Reset();

  bool m_inFrame = false;
  bool m_pendingDle = false;  // a DLE whose partner has not been examined yet
  Bytes m_payload;
};

// Cuts SW-P-02 messages out of a byte stream: from each start byte, the length its command
// gives; bytes before a start byte are skipped.
class P2StreamReassembler {
 public:
  void Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink);
  // Drops a message that has begun and not ended; true when there was one.
  bool Abandon();
  bool Begun() const { return !m_carry.empty(); }

 private:
  Bytes m_carry;
};

}  // namespace lx::swp
