// The bytes a connection of the LXEP server has received and not yet handled, cut into whole
// messages however the reads split them: a message split across reads is joined, several
// messages in one read come out one by one. Bytes that do not begin with this server's protocol
// id are dropped with everything held, and reading goes on. A length word below the 16-byte
// header or above the server's bound is told apart (everything held is dropped too): no message
// can have it, so neither an answer nor the next message can follow it in the stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace lx::lxep {

// One received LXEP message. Words are read in host order and never beyond the message: a
// handler checks item counts taken from the message with HasItems before it reads the items.
class LxepMessage {
 public:
  explicit LxepMessage(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}

  std::size_t WordCount() const { return m_bytes.size() / 4; }
  // Word i in host order; 0 beyond the message.
  std::uint32_t Word(std::size_t i) const;
  // Word i exactly as received (network order), as a reply's answered sequence number needs it.
  std::uint32_t RawWord(std::size_t i) const;
  std::uint32_t ProtocolId() const { return Word(0); }
  std::uint32_t Sequence() const { return Word(1); }
  std::uint32_t Length() const { return Word(2); }
  std::uint32_t Code() const { return Word(3); }
  // Whether `count` items of `wordsPerItem` words each, from word `firstWord` on, lie inside
  // the message (no overflow whatever the count).
  bool HasItems(std::size_t firstWord, std::uint32_t count, std::size_t wordsPerItem) const;
  std::span<const std::uint8_t> Bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

class LxepReceiveBuffer {
 public:
  enum class Result {
    kMessage,     // a whole message was taken out
    kNeedMore,    // what is held is the start of a message; read on
    kWrongId,     // word 0 is not the protocol id: everything held was dropped
    kBadLength,   // the length word is below the header or above the bound: everything held was dropped
  };

  LxepReceiveBuffer(std::uint32_t protocolId, std::uint32_t maxMessageBytes)
      : m_protocolId(protocolId), m_maxMessageBytes(maxMessageBytes) {}

  void Feed(std::span<const std::uint8_t> bytes);
  // The next message into `message` when the result is kMessage.
  Result Next(std::vector<std::uint8_t>& message);
  std::size_t Held() const { return m_bytes.size() - m_start; }
  // The length word of the last kBadLength.
  std::uint32_t BadLength() const { return m_badLength; }
  // What Next dropped of what it was fed, in bytes.
  std::uint64_t DroppedBytes() const { return m_dropped; }

 private:
  std::uint32_t WordAtStart(std::size_t i) const;
  void DropAll();

  const std::uint32_t m_protocolId;
  const std::uint32_t m_maxMessageBytes;
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_start = 0;  // handled bytes before it are removed on the next Feed
  std::uint64_t m_dropped = 0;
  std::uint32_t m_badLength = 0;
};

}  // namespace lx::lxep
