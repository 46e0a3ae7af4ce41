// One frame of the control system's two-letter protocol: SOH, the form letter, a header, a
// two-character command with TAB-separated fields, a two-digit checksum and EOT. The native form
// ('N') has a one-byte header; the RCL form ('R') carries a session code and a sequence number.
// The buffer is fixed, so building and parsing a frame never allocates.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace lx::tessel {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;

class CNPMessage {
 public:
  static constexpr std::size_t kMaxFrame = 1026;

  explicit CNPMessage(bool rclForm = false) { Reset(rclForm); }

  // Selects the form and clears the buffer.
  void Reset(bool rclForm);
  // Empty buffer, cursor on the first field, address '0'.
  void Clear();

  // Building. Each answers false, and writes nothing, when the text does not fit.
  bool SetCommand(std::string_view text);
  bool AddField(std::string_view text);
  bool AddHexField(std::uint32_t value);  // TAB and exactly 8 uppercase hex digits
  void SetSession(std::string_view code);  // RCL form; shorter than 2 characters is ignored
  void SetSequence(std::int32_t counter);  // RCL form; 0 and 65535 go out as 1
  // Header, checksum and EOT; false, with nothing changed, unless a command is present.
  bool Seal();

  // Receiving: bytes are appended one by one, then the frame is checked.
  bool Append(std::uint8_t byte);  // false when the form's longest frame is reached
  bool Validate();

  bool IsRclForm() const { return m_rcl; }
  bool Empty() const { return m_length == 0; }
  std::span<const std::uint8_t> Frame() const { return {m_frame.data(), m_length}; }
  std::size_t Length() const { return m_length; }
  // Received frames: the native form's address byte; in the RCL form '0' when the control
  // system says it has nothing more to send.
  char StatusChar() const { return m_status; }

  std::string_view Payload() const;
  bool PayloadStartsWith(std::string_view text) const { return Payload().substr(0, text.size()) == text; }
  std::string_view Command() const { return Payload().substr(0, 2); }
  // ER replies: the code (0-255), or -1 when the payload is no ER reply; the command answered;
  // the argument after it (RCL form only, native form answers true with nothing written).
  int GetErrorCode() const;
  std::string_view ErrorCommand() const;
  bool GetErrorArgument(std::string& argument) const;

  // Field readers from the cursor; each moves it past the field and its TAB.
  void RewindFields();
  bool NextField(std::string_view& field);
  char GetFieldChar();
  std::uint32_t GetFieldHex();
  std::uint32_t GetFieldHex8();
  bool GetFieldText(std::string& text);

  // The log form: from offset 2 to the end of the payload, TABs shown as ','.
  std::string ToText() const;

 private:
  std::size_t HeaderLength() const { return m_rcl ? 16 : 3; }
  std::size_t FirstFieldOffset() const { return HeaderLength() + 3; }
  std::size_t PayloadEnd() const { return m_sealed ? m_length - 3 : m_length; }
  bool Fits(std::size_t more) const { return m_length + more + 3 <= LongestFrame(); }
  std::size_t LongestFrame() const { return m_rcl ? kMaxFrame : 116; }
  std::uint8_t Checksum(std::size_t end) const;

  bool m_rcl = false;
  bool m_sealed = false;  // checksum and EOT are in the buffer (sealed or received)
  char m_status = '0';
  char m_session[2] = {'0', '0'};
  std::int32_t m_sequence = 1;
  std::size_t m_length = 0;
  std::size_t m_cursor = 0;
  std::array<std::uint8_t, kMaxFrame> m_frame{};
};

// A number as the control system reads it in text fields: lowercase hex, no leading zeros.
std::string HexText(std::int32_t value);

// The words of an ER code the control system sends, "" for one it does not define.
std::string_view ErrorCodeText(int code);

}  // namespace lx::tessel
