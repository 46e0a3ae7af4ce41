// Blocking message I/O on a connected TCP socket: exactly n bytes in or out, each wait bounded by
// a time-out, every outcome a numeric status with a fixed text for log lines. The binary message
// classes of the S-Bus interface build on it. It holds no state and does not log.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx::sbus {

// Status codes of the message I/O: 0 is success, every other code a failure.
enum TcpIoStatus : std::uint32_t {
  kIoOk = 0,
  kIoTimedOut = 2,
  kIoClosed = 3,
  kIoReadError = 4,
  kIoWriteError = 5,
  kIoOsError = 6,
  kIoBufferTooSmall = 7,
  kIoBufferEmpty = 9,
  kIoBadHeader = 10,
  kIoBadParameter = 14,
};

inline constexpr int kInvalidSocket = -1;

class CTcpIOBase {
 public:
  // Reads exactly `length` bytes. The time-out (whole seconds, 0 = no limit) bounds each wait
  // for data, not the whole transfer. A negative socket is no socket.
  static std::uint32_t ReadAll(int socket, void* buffer, std::int32_t length, std::uint32_t timeoutSeconds);
  // Sends exactly `length` bytes, with the same time-out rule.
  static std::uint32_t SendAll(int socket, const void* buffer, std::int32_t length, std::uint32_t timeoutSeconds);
  // The text of a status. A code outside the table gets "Unknown status <code>" in one of 16
  // rotating buffers, valid until 16 more unknown codes have been formatted.
  static const char* StatusText(std::uint32_t code);
};

}  // namespace lx::sbus
