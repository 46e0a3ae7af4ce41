/*
 * Translates between discovery messages and their 32-bit words, highest byte first. Both kinds
 * open with source ID, sequence, length in bytes and code; a reply adds the answered sequence, the
 * flag and the device type. The decoder checks size, length word and source ID before it looks at
 * the code, and the encoders write the same word order, so their output decodes again.
 */
#include "Utilities/Discovery/DiscoveryMessages.h"

namespace lx::discovery {

namespace {

// The caller must have checked that the span reaches index * 4 + 3. Bytes 00 00 09 00 give 0x900.
std::uint32_t WordAt(std::span<const std::uint8_t> bytes, std::size_t index) {
  const std::size_t at = index * 4;
  return static_cast<std::uint32_t>(bytes[at]) << 24 | static_cast<std::uint32_t>(bytes[at + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

std::vector<std::uint8_t> Encode(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t word : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  return bytes;
}

}  // namespace

std::optional<DiscoveryMessage> DecodeDatagram(std::span<const std::uint8_t> datagram) {
  // Comes first because the words read below need 16 bytes.
  if (datagram.size() < kRequestBytes || datagram.size() > kMaxDatagram) return std::nullopt;
  if (WordAt(datagram, 2) != datagram.size() || WordAt(datagram, 0) != kSourceId) return std::nullopt;
  DiscoveryMessage message;
  message.sequence = WordAt(datagram, 1);
  const std::uint32_t code = WordAt(datagram, 3);
  if (code == kRequestCode) return message;
  // Words 4 to 6 end at byte 28. A longer reply with a matching length word is accepted and its
  // extra bytes are ignored.
  if (code != kReplyCode || datagram.size() < kReplyBytes) return std::nullopt;
  message.isReply = true;
  message.answeredSequence = WordAt(datagram, 4);
  message.flag = WordAt(datagram, 5);
  message.deviceType = WordAt(datagram, 6);
  return message;
}

std::vector<std::uint8_t> EncodeRequest(std::uint32_t sequence) {
  return Encode({kSourceId, sequence, static_cast<std::uint32_t>(kRequestBytes), kRequestCode});
}

std::vector<std::uint8_t> EncodeReply(std::uint32_t sequence, std::uint32_t answeredSequence,
                                      std::uint32_t deviceType) {
  return Encode({kSourceId, sequence, static_cast<std::uint32_t>(kReplyBytes), kReplyCode, answeredSequence, 1,
                 deviceType});
}

}  // namespace lx::discovery
