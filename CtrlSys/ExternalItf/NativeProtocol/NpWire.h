// The native protocol's frames: two ASCII command letters and TAB-opened fields between SOH and
// EOT, with an 8-bit checksum in two hexadecimal digits before the EOT. The reply builder, the
// frame check, and the reader that cuts a TCP byte stream into frames whatever the reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <deque>
#include <vector>

namespace lx::np {

inline constexpr char kSoh = 0x01;
inline constexpr char kEot = 0x04;
inline constexpr char kTab = 0x09;
inline constexpr char kProtocol = 'N';
inline constexpr std::size_t kMinFrame = 8;
inline constexpr std::size_t kMaxFrame = 116;
// The most bytes before the checksum, SOH included.
inline constexpr std::size_t kMaxBody = 113;

// A command as the service handles it: first letter + 256 x second letter.
constexpr std::uint16_t CommandKey(char first, char second) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(first) + 256 * static_cast<unsigned char>(second));
}
constexpr std::uint16_t CommandKey(const char (&letters)[3]) { return CommandKey(letters[0], letters[1]); }

// The two's complement of the 8-bit sum of `bytes`.
std::uint8_t Checksum(std::string_view bytes);

// A candidate frame from SOH through EOT: its command key when it is 8 to 116 bytes, starts
// with SOH and "N", has an address byte 0x21 to 0x7E and ends with EOT; 0 otherwise. The
// checksum is not compared: peers are known to send wrong ones.
std::uint16_t CheckFrame(std::string_view frame);

// The request parameter of a checked frame: after the command (and the TAB that opens the first
// field) up to the checksum.
std::string_view RequestParameter(std::string_view frame);

// The text up to the first TAB of `slice` (or its end), and the offset past that TAB.
struct Field {
  std::string text;
  std::size_t next = 0;
};
Field ReadField(std::string_view slice);
// All fields of a parameter, split at its TABs.
std::vector<std::string> SplitFields(std::string_view parameter);

// Leading hexadecimal (or decimal) digits; no digits read as 0, a value too large saturates.
std::uint32_t ParseHexPrefix(std::string_view text);
std::uint32_t ParseDecimalPrefix(std::string_view text);
// Exactly `width` lowercase (or, for bitmaps, uppercase) hexadecimal digits.
std::string Hex(std::uint32_t value, int width);
std::string HexUpper(std::uint32_t value, int width);

// One reply under construction. Additions that would take it past 113 bytes are refused and
// missing from it; Finish refuses a message without its two command letters, with a bad
// address byte or too long.
class NpMessage {
 public:
  bool SetCommand(std::string_view command);
  bool AddField(std::string_view text);
  bool AddBitmap(std::uint32_t bitmap);
  bool AddClosingTabs(int count);
  void SetAddress(char address) { m_address = address; }
  // Room left for fields before the closing tabs that the message must still take.
  std::size_t Room(int closingTabs) const;
  // The finished frame, or nothing.
  std::optional<std::string> Finish() const;

 private:
  void OpenFields();
  std::string m_body = std::string(3, '\0');  // SOH, "N" and the address are written by Finish
  char m_address = '0';
};

// What a frame that grew past 116 bytes before its EOT comes as: its first five bytes (SOH, "N",
// the address and the command) and the EOT, so that its request can be refused.
inline constexpr std::size_t kTooLongHead = 5;
bool IsTooLongFrame(std::string_view frame);

// Cuts a byte stream into candidate frames. SOH begins a frame (whatever was held is dropped),
// EOT ends it; bytes outside frames are dropped and counted, and so are the bytes of a frame that
// grows past 116 bytes but its head, which comes (IsTooLongFrame) once its EOT arrives. In the NUL-padding mode of some peers a NUL byte reads as 0x1A; otherwise a NUL
// drops the frame it falls in.
class NpFrameReader {
 public:
  explicit NpFrameReader(bool nulAsSubstitute = false) : m_nulAsSubstitute(nulAsSubstitute) {}

  void Feed(std::string_view bytes);
  // The next complete candidate (SOH through EOT), in order.
  std::optional<std::string> Next();
  std::uint64_t DroppedBytes() const { return m_dropped; }

 private:
  void Drop();

  bool m_nulAsSubstitute;
  bool m_inFrame = false;
  bool m_tooLong = false;  // the frame grew past the longest: its bytes are skipped up to its EOT
  std::string m_frame;
  std::deque<std::string> m_ready;
  std::uint64_t m_dropped = 0;
};

}  // namespace lx::np
