// A reply of the LXEP server under construction: 32-bit words in network order in a buffer that
// grows as the reply does. Replies have a 20-byte header: protocol id, the connection's reply
// number, total length, code, and the sequence number of the request answered. The builders
// keep the length word up to date, so a finished reply can be sent as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lx::lxep {

inline constexpr std::uint32_t kReplyHeaderBytes = 20;

class LxepReply {
 public:
  // Starts a header-only reply (length 20). `answeredRaw` is the request's word 1 as received.
  void Begin(std::uint32_t protocolId, std::uint32_t sequence, std::uint32_t code, std::uint32_t answeredRaw);
  // Code 0x80000001, length 20.
  void MakeAck(std::uint32_t protocolId, std::uint32_t sequence, std::uint32_t answeredRaw);
  // Turns the begun reply into an error reply: code 0x80000000, word 5 = value, length 24
  // (whatever had been appended after the header is dropped).
  void MakeError(std::uint32_t value);
  // Whether a reply was begun (and not yet taken).
  bool Begun() const { return m_bytes.size() >= kReplyHeaderBytes; }
  // Appends one word (host order given).
  void AppendWord(std::uint32_t value);
  // Appends bytes already in wire form (a body encoded elsewhere).
  void Append(std::span<const std::uint8_t> bytes);
  // Appends a count word and the values.
  void AppendIntList(std::span<const std::uint32_t> values);
  // Appends n as a count word, then n words of value 2.
  void FillStatusList(std::uint32_t n);
  // Appends a text as a 32-bit count of UTF-16 code units and the units, big-endian, after
  // dropping everything up to and including its last backslash.
  void AppendWideString(const std::string& utf8);
  // The same without the backslash rule.
  void PutWideString(const std::string& utf8);

  // Word i in host order (0 beyond the reply); SetWord writes an existing word.
  std::uint32_t Word(std::size_t i) const;
  void SetWord(std::size_t i, std::uint32_t value);
  std::size_t Size() const { return m_bytes.size(); }
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }
  // Moves the bytes out and leaves the reply empty.
  std::vector<std::uint8_t> Take();

 private:
  void UpdateLength();
  void AppendUnits(const std::u16string& units);

  std::vector<std::uint8_t> m_bytes;
};

}  // namespace lx::lxep
