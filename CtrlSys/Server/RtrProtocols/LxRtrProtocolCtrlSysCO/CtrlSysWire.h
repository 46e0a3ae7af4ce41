// The bytes of the router-level messages this plug-in sends to a peer control system's client
// protocol port, and the reading of their replies. Words are 32-bit, most significant byte
// first; names are one byte per character.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Utilities/Comm/EnetConnLxep.h"

namespace lx::ctrlsys {

inline constexpr std::uint32_t kProtocolId = 14;
inline constexpr std::uint8_t kListEnd = 0x04;

enum Code : std::uint32_t {
  kRtrTake = 0x3001,
  kSetRtrLPR = 0x3003,
  kRtrXPTStatus = 0x3007,
  kRtrLPRStatus = 0x3009,
  kGetPhysLevelDims = 0x3014,
  kTakeByName = 0x3200,
  kStatusByName = 0x3201,
  kSetLPRByName = 0x3202,
  kLPRByName = 0x3203,
};
constexpr std::uint32_t ReplyTo(std::uint32_t code) { return code | 0x80000000u; }

inline constexpr std::size_t kUserNameWidth = 16;
inline constexpr std::size_t kMnemonicWidth = 8;

// A request body under construction.
class Body {
 public:
  Body& Word(std::uint32_t v);
  Body& Text(const std::string& text);
  // The text in a field of `width` bytes, padded with zero bytes.
  Body& Field(const std::string& text, std::size_t width);
  // Names each followed by "," and the last "," replaced by 0x04.
  Body& NameList(std::span<const std::string> names);
  const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

 private:
  std::vector<std::uint8_t> m_bytes;
};

// The whole request (header from the connection: its source ID and next sequence number), in
// network order, with the exact byte length in its header.
std::vector<std::uint32_t> BuildRequest(CEnetConnLxep& conn, std::uint32_t code, const Body& body);

// The fields of a reply after the answered sequence number.
class ReplyFields {
 public:
  ReplyFields() = default;
  explicit ReplyFields(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
  std::size_t Size() const { return m_bytes.size(); }
  // Word at byte offset `at`; false when it runs past the reply.
  bool WordAt(std::size_t at, std::uint32_t& value) const;
  // The text of a fixed field, up to its first zero byte; empty past the reply.
  std::string FieldAt(std::size_t at, std::size_t width) const;
  // The bytes from `at` up to the first 0x04 (or the end).
  std::string TextFrom(std::size_t at) const;

 private:
  std::vector<std::uint8_t> m_bytes;
};

// Entries "<first>,<second>;" of a pair text, the last ended by 0x04 or by the text's end.
std::vector<std::pair<std::string, std::string>> SplitPairText(const std::string& text);

}  // namespace lx::ctrlsys
