// The frames of the LXSP interface as an outside controller sees it: a request received into a
// 256-byte buffer, the reply built in the same buffer, the error frame, the external level maps
// of "!ELS={...}" and the hex dump of the serial traffic echo.
//
// Request: FF, unit address, level, sender (2, the user ID), n, command, n-1 data bytes,
// checksum. Reply: FF, the sender, the unit address and level (or 'C' and the external level in
// level-mapping mode), n, reply code, data, checksum.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace lx::lxsp_ext {

inline constexpr std::size_t kFrameBytes = 256;
// The largest n whose frame (7 + n bytes) fits the buffer.
inline constexpr std::uint8_t kMaxLength = kFrameBytes - 7;

using Frame = std::array<std::uint8_t, kFrameBytes>;

// Reply codes.
inline constexpr std::uint8_t kAck = 0x04;
inline constexpr std::uint8_t kError = 0x80;

// Error bytes of the error frame.
enum class ErrorByte : std::uint8_t {
  kAcceptedNone = 0,  // the 0x6A refusal
  kInvalidData = 1,
  kCannotExecute = 2,
  kChecksum = 3,
  kUnknownCommand = 4,
  kCountError = 6,
  kUnmapped = 7,
  kParity = 8,
  kNotSupported = 9,
};

inline std::uint8_t Length(const Frame& f) { return f[5]; }
inline std::uint8_t Command(const Frame& f) { return f[6]; }
inline std::uint8_t Level(const Frame& f) { return f[2]; }
// The sender bytes as a 16-bit number: the user ID of takes and lock operations.
inline std::int32_t Sender(const Frame& f) { return (f[3] << 8) | f[4]; }
// The 16-bit value at data offset `i` (byte 7 + i).
inline std::uint16_t Data16(const Frame& f, std::size_t i) {
  return static_cast<std::uint16_t>((f[7 + i] << 8) | f[8 + i]);
}
inline void Put16(Frame& f, std::size_t byte, std::uint32_t value) {
  f[byte] = static_cast<std::uint8_t>(value >> 8);
  f[byte + 1] = static_cast<std::uint8_t>(value);
}

// The external level maps of level-mapping mode: external level 0..31 to internal level, and
// internal level 0..47 back. Entries the list does not set map to nothing.
class LevelMaps {
 public:
  static constexpr std::size_t kExternalLevels = 32;
  static constexpr std::size_t kInternalLevels = 48;

  // Reads the decimal list after "!ELS={" up to the last "}" in the setup parameters. Values
  // that are not numbers or not below 48, and values past the 32nd, set nothing; they are
  // returned in `rejected` as the text of the list entry. False when there is no list.
  bool Parse(std::string_view setup, std::string* rejected);
  std::optional<std::uint8_t> Internal(std::uint8_t external) const;
  std::optional<std::uint8_t> External(std::uint8_t internal) const;

 private:
  std::array<std::optional<std::uint8_t>, kExternalLevels> m_forward{};
  std::array<std::optional<std::uint8_t>, kInternalLevels> m_inverse{};
};

// The reply header: bytes 1-2 take request bytes 3-4 and bytes 3-4 request bytes 1-2; in
// level-mapping mode bytes 3-4 are 'C' and `externalLevel`.
void SwapHeaders(Frame& f, std::optional<std::uint8_t> externalLevel);
// Sets n = 1 + dataBytes and the code, then the checksum.
void FinishReply(Frame& f, std::uint8_t code, std::size_t dataBytes);
// FF, a, b, FE, FF, 2, 80, error, checksum.
Frame ErrorFrame(std::uint8_t a, std::uint8_t b, ErrorByte error);
inline std::size_t FrameSize(const Frame& f) { return 7u + f[5]; }

// "<title>\r\n" then every byte as two lower-case hex digits and a blank, one more blank before
// bytes 5, 10 and 15 of each group of 20, a line break before bytes 20, 40, ...
std::string TrafficDump(std::string_view title, const std::uint8_t* bytes, std::size_t count);

// A log line from a printf format (at most 255 characters).
template <class... Args>
std::string Format(const char* format, Args... args) {
  char text[256];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

}  // namespace lx::lxsp_ext
