// ES-Bus frames: STX (0x02), count c, c data bytes (the first is the message type), checksum
// (count + data + checksum add up to 0 modulo 256). The receiver of a whole frame answers one
// byte: ACK (0x04) when its checksum is right, NAK (0x05) when not.
//
// The reader works with a budget of read attempts, each waiting at most a time-out: a read that
// brings nothing, or a byte that cannot start a frame, costs one attempt; a read that brings
// part of a frame gives one back. A frame refused for its checksum or count costs one attempt and
// keeps none of those its pieces gave back, so a line of damaged frames ends the read too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class SerialComm;

namespace lx::esbus {

inline constexpr std::uint8_t kStx = 0x02;
inline constexpr std::uint8_t kAck = 0x04;
inline constexpr std::uint8_t kNak = 0x05;
// The most data bytes a frame carries: a frame is read into 256 bytes.
inline constexpr std::size_t kMaxData = 253;
inline constexpr int kWriteAttempts = 7;

// Room for the longest frame a count byte can announce, so that one whose count is past
// kMaxData is still read to its end (and refused) rather than left half-read on the line.
using Frame = std::array<std::uint8_t, 255 + 3>;

// The line the frames travel on.
class Line {
 public:
  virtual ~Line() = default;
  // Up to `count` bytes within `timeoutMs`; false only when the read itself failed.
  virtual bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t timeoutMs) = 0;
  // True when every byte was written.
  virtual bool Write(const std::uint8_t* bytes, std::size_t count) = 0;
};

// A serial port as a line.
class SerialLine : public Line {
 public:
  explicit SerialLine(SerialComm& port) : m_port(port) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t timeoutMs) override;
  bool Write(const std::uint8_t* bytes, std::size_t count) override;

 private:
  SerialComm& m_port;
};

std::uint8_t Checksum(std::span<const std::uint8_t> countAndData);
// STX, count, data, checksum; at most kMaxData data bytes.
std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> data);

// How the rest of a frame whose STX has been read went.
enum class BodyRead {
  kAccepted,    // answered ACK
  kRefused,     // a bad checksum, a count of 0 or one past kMaxData: answered NAK
  kIncomplete,  // the attempts ran out before the frame's end: not answered
  kFailed,      // the line failed
};

// Reads the rest of a frame whose STX is in frame[0] and answers it. Spends `attempts` as
// ReadFrame does.
BodyRead ReadFrameBody(Line& line, Frame& frame, int& attempts, std::uint32_t timeoutMs);
// Reads one frame into `frame` (from offset 0) and acknowledges it. True when a frame with a
// right checksum and 1 to kMaxData data bytes is there; false when the attempts ran out or
// the line failed.
bool ReadFrame(Line& line, Frame& frame, int attempts, std::uint32_t timeoutMs);
// Writes a built frame, again at once when a write fails, up to 7 writes.
bool SendFrame(Line& line, std::span<const std::uint8_t> frame);

}  // namespace lx::esbus
