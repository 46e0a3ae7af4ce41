// The card's serial link (LXSP) for the crosspoint commands: every request carries the tool's
// four address bytes (0xFC, 0xFC, 0xFD, 0xFD); a reply that does not echo its request is
// status 7 after the line has gone idle. Statuses are those of the serial link (0 success,
// 4 no reply within the time-out).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Utilities/Comm/SerialCommLxsp.h"

namespace lx::omniconfig {

inline constexpr lx::lxsp::Address kCardAddress{0xFC, 0xFC, 0xFD, 0xFD};
inline constexpr std::uint8_t kOwnProductMarker = 0x51;
inline constexpr std::size_t kMaxSourcesPerRequest = 64;
inline constexpr std::size_t kMaxMonoSourcesPerRequest = 32;

class CardSerialLink : public SerialCommLxsp {
 public:
  // Opens the device (a COM port's device or a pseudo-terminal) at `baud`, 8N1, with a read
  // time-out of 500 ms.
  bool OpenDevice(const std::string& path, std::uint32_t baud);
  // 'I': a take of `kind` from `first` to `second`; the reply repeats the three.
  int Take(std::uint8_t kind, std::uint16_t first, std::uint16_t second, std::uint32_t timeoutMs);
  // 'I' sub-command 3: a mono take from an input port and channel to an output port and
  // channel; the reply repeats the sub-command and the four values.
  int MonoTake(std::uint16_t inputPort, std::uint16_t inputChannel, std::uint16_t outputPort,
               std::uint16_t outputChannel, std::uint32_t timeoutMs);
  // 'J' with sub-command 0 (outputs) or 1 (monitors): the inputs of outputs first to
  // first + count - 1, in requests of at most 64.
  int ReadSources(std::uint8_t subCommand, std::uint16_t first, std::uint16_t count,
                  std::vector<std::uint16_t>& inputs, std::uint32_t timeoutMs);
  // 0x12 sub-command 0: the frame's status, the data bytes after the echoed sub-command (8,
  // or 10 when the reply's length byte is 12 or more) and that length byte.
  int ReadStatus(std::vector<std::uint8_t>& bytes, std::uint8_t& length, std::uint32_t timeoutMs);
  // 0x12 sub-command 7: one byte per fan (0: it works).
  int ReadFanStatus(std::vector<std::uint8_t>& fans, std::uint32_t timeoutMs);
  // 'J' sub-command 3: the (port, channel) each of outputs first to first + count - 1 takes on
  // `level`, in requests of at most 32; a reply that does not echo the request's first output
  // or carries another count is status 7.
  int ReadMonoSources(std::uint16_t first, std::uint16_t level, std::uint16_t count,
                      std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries,
                      std::uint32_t timeoutMs);
  // 'I' sub-commands 7 and 8, acknowledged: a stereo chop of two inputs on an output, and a
  // mono chop with the channel of each; the interval in the card's half frames.
  int Chop(std::uint16_t input1, std::uint16_t input2, std::uint16_t output,
           std::uint16_t interval, std::uint32_t timeoutMs);
  int MonoChop(std::uint16_t input1, std::uint16_t channel1, std::uint16_t input2,
               std::uint16_t channel2, std::uint16_t output, std::uint16_t outputChannel,
               std::uint16_t interval, std::uint32_t timeoutMs);

 private:
  int Invalid();
  // An 'I' request and the check that its reply repeats the request's data.
  int TakeRequest(const std::vector<std::uint8_t>& data, std::uint32_t timeoutMs);
  // A status request of `subCommand`; the reply's bytes after its echo of the sub-command.
  int StatusRequest(std::uint8_t subCommand, std::vector<std::uint8_t>& bytes, std::uint8_t& length,
                    std::uint32_t timeoutMs);
  // An 'I' request of 16-bit values after the sub-command, answered by the acknowledgement.
  int AcknowledgedTake(std::uint8_t subCommand, std::initializer_list<std::uint16_t> values,
                       std::uint32_t timeoutMs);
};

}  // namespace lx::omniconfig
