// One frame of the Panasonic routers' text protocol: STX, a four-letter command, each field
// after a colon, ETX; numbers as decimal text, a one-character field sent with a leading 0. No
// length or checksum. The buffer is fixed: a frame that is built has at most 53 bytes before
// its ETX, a frame that is received at most 56 bytes in all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lx::panasonic {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kEtx = 0x03;

class CPanasonicMsg {
 public:
  static constexpr std::size_t kBufferSize = 56;
  static constexpr std::int32_t kLongestBuilt = 53;

  CPanasonicMsg() { Clear(); }

  void Clear();

  // Building; each answers false when its limit is passed.
  bool SetCommand(std::string_view text);  // 4 to 50 characters (fields may be part of it)
  bool AppendField(std::string_view text);
  bool AppendHex32(std::uint32_t value);
  bool Finalize();

  // Receiving.
  bool PushByte(std::uint8_t byte);
  bool IsValidFrame() const;
  bool IsCommand(std::string_view command) const;
  // The fields from the first on; each read moves past the field and its colon.
  bool NextField(std::string_view& field);
  bool GetFieldString(std::string& text);
  char GetFieldChar();
  std::uint32_t GetFieldHex();
  std::uint32_t GetFieldHex8();
  // EROR frames: the two hex digits of the code; -1 for any other frame.
  int GetErrorCode() const;

  // The bytes between STX and ETX, each TAB shown as a comma; "Message is empty." for none.
  std::string ToText() const;
  std::span<const std::uint8_t> Bytes() const { return {m_buffer.data(), static_cast<std::size_t>(m_length)}; }
  bool Empty() const { return m_length == 0; }

 private:
  static constexpr std::size_t kFirstField = 6;  // after STX, a four-letter command and its colon

  std::array<std::uint8_t, kBufferSize> m_buffer{};
  std::int32_t m_length = 0;
  std::size_t m_cursor = kFirstField;
};

}  // namespace lx::panasonic
