/*
 * Turns SW-P messages into line bytes and back. Outgoing SW-P-08 messages get count and checksum,
 * then DLE doubling and the envelope. Incoming bytes go through a reassembler, which keeps a
 * partial message between Feed calls and hands finished ones to the sink. It goes by framing or
 * length alone, so checksums are tested separately with CheckP8Checksum or CheckP2Message.
 */
#include "Utilities/SwpProtocol/SwpFraming.h"

#include <array>
#include <utility>

namespace lx::swp {

namespace {

// Where the byte count of a received SW-P-08 payload sits, by command.
struct CountPlace {
  std::uint8_t command;
  std::uint8_t place;
};
// A place equals the number of message bytes ahead of the count: a plain connect (0x02) has
// command, matrix/level, multiplier, destination and source, so its count sits at 5.
constexpr std::array kCountPlaces{
    CountPlace{0x01, 4}, CountPlace{0x0A, 4},
    CountPlace{0x02, 5}, CountPlace{0x03, 5}, CountPlace{0x04, 5}, CountPlace{0x0C, 5},
    CountPlace{0x65, 5}, CountPlace{0x67, 5}, CountPlace{0x81, 5}, CountPlace{0x8A, 5},
    CountPlace{0x0B, 6}, CountPlace{0x0D, 6},
    CountPlace{0x64, 3}, CountPlace{0x66, 3},
    CountPlace{0x82, 7}, CountPlace{0x8C, 7},
    CountPlace{0x83, 8}, CountPlace{0x84, 8}, CountPlace{0x8B, 8}, CountPlace{0x8D, 8},
};

// Where the SW-P-02 checksum sits, by command; 0 stands for "see P2ChecksumPlace".
struct P2ChecksumRule {
  std::uint8_t command;
  std::uint8_t place;
};
constexpr std::array kP2ChecksumPlaces{P2ChecksumRule{1, 4}, P2ChecksumRule{2, 5}, P2ChecksumRule{3, 5},
                                       P2ChecksumRule{4, 5}, P2ChecksumRule{7, 3}};
constexpr std::uint8_t kP2ListCommand = 10;  // its checksum follows a list of byte pairs
constexpr std::size_t kP2DefaultChecksumPlace = 2;

// Needs at least two bytes, or size() - 2 wraps. The fallback suits messages of varying length,
// such as a tally dump (0x17).
std::size_t P8CountPlace(std::span<const std::uint8_t> payload) {
  for (const CountPlace& entry : kCountPlaces) {
    if (entry.command == payload[0]) return entry.place;
  }
  return payload.size() - 2;
}

std::size_t P2ChecksumPlace(std::span<const std::uint8_t> message) {
  const std::uint8_t command = message[1];
  // With n pairs starting at position 3, the checksum sits at 2n + 3: for n = 2 that is 7.
  if (command == kP2ListCommand) return message.size() > 2 ? 2u * message[2] + 3u : message.size();
  for (const P2ChecksumRule& rule : kP2ChecksumPlaces) {
    if (rule.command == command) return rule.place;
  }
  return kP2DefaultChecksumPlace;
}

}  // namespace

std::uint8_t P8Checksum(std::span<const std::uint8_t> bytes) {
  std::uint8_t sum = 0;
  for (std::uint8_t byte : bytes) sum = static_cast<std::uint8_t>(sum + byte);
  return static_cast<std::uint8_t>(-sum);
}

Bytes BuildP8Frame(std::span<const std::uint8_t> message) {
  Bytes payload(message.begin(), message.end());
  payload.push_back(static_cast<std::uint8_t>(message.size()));
  // The count is already in the payload, so the checksum covers it. Either can equal DLE, as the
  // count does for a 16-byte message, so doubling has to come after both.
  payload.push_back(P8Checksum(payload));
  Bytes frame{kDle, kStx};
  frame.reserve(payload.size() * 2 + 4);
  for (std::uint8_t byte : payload) {
    frame.push_back(byte);
    if (byte == kDle) frame.push_back(kDle);
  }
  frame.push_back(kDle);
  frame.push_back(kEtx);
  return frame;
}

Bytes P8Acknowledgement(bool ack) { return Bytes{kDle, ack ? kAck : kNak}; }

bool IsP8Acknowledgement(std::span<const std::uint8_t> bytes) {
  return bytes.size() == 2 && bytes[0] == kDle && (bytes[1] == kAck || bytes[1] == kNak);
}

bool CheckP8Checksum(std::span<const std::uint8_t> payload) {
  if (payload.size() < 2) return false;
  const std::size_t countPlace = P8CountPlace(payload);
  if (countPlace >= payload.size()) return false;
  const std::size_t counted = payload[countPlace];
  // For 01 00 00 05 04 F6 the count at place 4 is 4; the first five bytes, count included, sum to
  // 0x0A, and the byte at 5 must be 0xF6.
  if (counted + 1 >= payload.size()) return false;
  return payload[counted + 1] == P8Checksum(payload.first(counted + 1));
}

std::uint8_t P2Checksum(std::span<const std::uint8_t> message, std::size_t length) {
  if (length < 2 || length > message.size()) return 0;
  std::uint32_t sum = 0;
  for (std::size_t i = 1; i < length; ++i) sum += message[i];
  // The outer mask turns 0x80 into 0 when the sum is a multiple of 128. For FF 01 00 05 and length
  // 4 the sum is 6 and the result 0x7A.
  return static_cast<std::uint8_t>((0x80u - (sum & 0x7Fu)) & 0x7Fu);
}

bool CheckP2Message(std::span<const std::uint8_t> message) {
  if (message.size() < 3) return false;
  const std::size_t place = P2ChecksumPlace(message);
  return place < message.size() && message[place] == P2Checksum(message, place);
}

std::size_t P2MessageLength(std::uint8_t command) { return command == 1 ? 5 : 6; }

void P8StreamReassembler::Reset() {
  m_inFrame = false;
  m_pendingDle = false;
  m_payload.clear();
}

bool P8StreamReassembler::Abandon() {
  const bool begun = m_inFrame;
  Reset();
  return begun;
}

void P8StreamReassembler::Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink) {
  const auto append = [this](std::uint8_t byte) {
    m_payload.push_back(byte);
    // Longer than any message of the protocol: dropped whole, however the stream was cut.
    if (m_payload.size() > kMaxCarry) Reset();
  };
  for (std::uint8_t byte : bytes) {
    if (m_pendingDle) {
      m_pendingDle = false;
      if (!m_inFrame) {
        if (byte == kStx) {
          m_inFrame = true;
          m_payload.clear();
        } else if (byte == kAck || byte == kNak) {
          sink(Bytes{kDle, byte});
        } else {
          m_pendingDle = byte == kDle;
        }
        continue;
      }
      if (byte == kEtx) {
        Bytes payload;
        // The frame state is cleared before the sink runs. DLE STX directly followed by DLE ETX
        // hands over an empty payload.
        payload.swap(m_payload);
        m_inFrame = false;
        sink(std::move(payload));
        continue;
      }
      append(kDle);
      // m_inFrame is false here when append has just dropped an overlong frame; the current byte
      // is then dropped with it.
      if (byte == kDle || !m_inFrame) continue;
      // A DLE before anything but DLE or ETX is a payload byte of its own; the byte after it is
      // examined anew below.
    }
    if (byte == kDle) {
      m_pendingDle = true;
    } else if (m_inFrame) {
      append(byte);
    }
  }
}

bool P2StreamReassembler::Abandon() {
  const bool begun = Begun();
  m_carry.clear();
  return begun;
}

void P2StreamReassembler::Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink) {
  for (std::uint8_t byte : bytes) {
    if (m_carry.empty()) {
      if (byte == kP2Start) m_carry.push_back(byte);
      continue;
    }
    m_carry.push_back(byte);
    // The length depends on the command byte, hence the wait for two bytes.
    if (m_carry.size() >= 2 && m_carry.size() == P2MessageLength(m_carry[1])) {
      Bytes message;
      message.swap(m_carry);
      sink(std::move(message));
    }
  }
}

}  // namespace lx::swp
