// One message of the Lawo router's TCP protocol: an 8-byte header (type, header word, link
// byte, sub-type, total length; big-endian) and a body, read and written through checked
// offsets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLogFileManager2;

namespace lawo {
constexpr std::size_t kHeaderSize = 8;
constexpr std::uint16_t kKeepAlive = 0xFE62;
constexpr std::uint8_t kKeepAliveSub = 2;
constexpr std::uint16_t kInitialisation = 0xF2A2;
constexpr std::uint8_t kInitialisationRequest = 2;
constexpr std::uint8_t kInitialisationReply = 1;
constexpr std::size_t kLinkByteOffset = 37;  // in the body of an initialisation reply
constexpr std::uint16_t kCrosspoints = 0xFE21;
constexpr std::uint8_t kSetCrosspoint = 2;
constexpr std::uint8_t kQuery = 5;
constexpr std::uint8_t kQueryAnswer = 6;
constexpr std::uint8_t kQueryFailed = 7;
constexpr std::uint32_t kOutputBit = 0x80000000;
}  // namespace lawo

class CLawoMessage {
 public:
  // Checks are logged to `log` (not owned; may be null).
  explicit CLawoMessage(CLogFileManager2* log) : m_log(log) {}

  void SetMessageType(std::uint16_t type) { PutWord(0, type); }
  void SetHeaderWord(std::uint16_t word) { PutWord(2, word); }
  void SetLinkByte(std::uint8_t link) { m_header[4] = link; }
  void SetSubType(std::uint8_t subType) { m_header[5] = subType; }
  // Stores the total length and gives the message a zero-filled buffer of it.
  void SetLength(std::uint16_t length);

  std::uint16_t GetMessageType() const { return Word(0); }
  std::uint8_t GetSubType() const { return m_header[5]; }
  // The total length, header included, as a signed number.
  std::int16_t GetHeader_l() const { return static_cast<std::int16_t>(Word(6)); }
  bool IsMessage(std::uint16_t type, std::uint8_t subType) const {
    return GetMessageType() == type && GetSubType() == subType;
  }

  // A buffer of the total length, when it is above 0; else "bad buffer size" and the old one.
  void AllocateDataBuffer();
  void CopyHeaderToData();
  bool HasBuffer() const { return !m_data.empty(); }

  std::uint8_t* Header() { return m_header; }
  // The whole message as it travels.
  std::vector<std::uint8_t>& Data() { return m_data; }

  std::uint8_t GetBodyByte(std::size_t offset) const;
  std::uint16_t GetBodyShort(std::size_t offset) const;
  std::uint32_t GetBodyLong(std::size_t offset) const;
  void SetBodyByte(std::size_t offset, std::uint8_t value);
  void SetBodyShort(std::size_t offset, std::uint16_t value);
  void SetBodyLong(std::size_t offset, std::uint32_t value);

 private:
  // Whether `size` bytes from `offset` (counted from the start of the message) lie in the body.
  bool IsValidOffset(std::size_t offset, std::size_t size) const;
  std::uint16_t Word(std::size_t at) const { return static_cast<std::uint16_t>((m_header[at] << 8) | m_header[at + 1]); }
  void PutWord(std::size_t at, std::uint16_t v) {
    m_header[at] = static_cast<std::uint8_t>(v >> 8);
    m_header[at + 1] = static_cast<std::uint8_t>(v);
  }
  std::uint64_t Get(std::size_t offset, std::size_t size) const;
  void Put(std::size_t offset, std::size_t size, std::uint64_t value);

  CLogFileManager2* m_log;
  std::uint8_t m_header[lawo::kHeaderSize] = {};
  std::vector<std::uint8_t> m_data;
};
