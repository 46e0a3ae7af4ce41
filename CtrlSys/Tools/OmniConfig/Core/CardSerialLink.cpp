/*
 * Builds the card's crosspoint and status requests as LXSP frames, sends them and checks the
 * replies before any data is handed out. Multi-byte values travel high byte first, written by Put
 * and read by WordAt. Takes are checked against the echo of their own data, chops only by the
 * acknowledgement, and source reads by length and first output. Long source reads are split into
 * several requests and delivered only when all of them succeeded. A reply that fails its check
 * goes through Invalid, which lets the line settle before the error is returned.
 */
#include "OmniConfig/Core/CardSerialLink.h"

#include <algorithm>
#include <array>

namespace lx::omniconfig {

namespace {

// In each of these three pairs the reply code is the request code with its top bit set: 0x49 is
// answered by 0xC9.
constexpr std::uint8_t kTake = 0x49, kTakeReply = 0xC9;
constexpr std::uint8_t kSources = 0x4A, kSourcesReply = 0xCA;
constexpr std::uint8_t kStatus = 0x12, kStatusReply = 0x92;
// Offsets in a whole frame: the length is at 5, the command at 6 and the data from 7 on.
constexpr std::size_t kLengthByte = 5, kData = 7;
constexpr std::uint32_t kReadTimeoutMs = 500;
constexpr std::uint8_t kOneStopBit = 0, kNoParity = 0;
// Frame head: start byte, four address bytes, length N; N + 1 bytes follow (command, data,
// checksum).
constexpr std::uint32_t kHeadLength = 6, kLengthIndex = 5;
constexpr std::int32_t kAfterLength = 1;

void Put(std::vector<std::uint8_t>& bytes, std::uint16_t v) {
  bytes.push_back(static_cast<std::uint8_t>(v >> 8));
  bytes.push_back(static_cast<std::uint8_t>(v));
}

// Reads two bytes, so the caller must have made sure that at + 1 still lies in the frame.
std::uint16_t WordAt(const std::uint8_t* frame, std::size_t at) {
  return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

}  // namespace

bool CardSerialLink::OpenDevice(const std::string& path, std::uint32_t baud) {
  return OpenFullDevice(path, 1, baud, kReadTimeoutMs, 8, kOneStopBit, kNoParity, kHeadLength,
                        kLengthIndex, kAfterLength);
}

// The wait comes first so that the rest of a bad reply is not still arriving when the next request
// goes out.
int CardSerialLink::Invalid() {
  WaitIdle();
  return lx::lxsp::kInvalidData;
}

// Kind 1 from 258 to 3 makes the data bytes 01 01 02 00 03, and the same five must come back.
int CardSerialLink::Take(std::uint8_t kind, std::uint16_t first, std::uint16_t second,
                         std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data{kind};
  Put(data, first);
  Put(data, second);
  return TakeRequest(data, timeoutMs);
}

int CardSerialLink::MonoTake(std::uint16_t inputPort, std::uint16_t inputChannel,
                             std::uint16_t outputPort, std::uint16_t outputChannel,
                             std::uint32_t timeoutMs) {
  constexpr std::uint8_t kMonoTake = 3;
  std::vector<std::uint8_t> data{kMonoTake};
  for (std::uint16_t v : {inputPort, inputChannel, outputPort, outputChannel}) Put(data, v);
  return TakeRequest(data, timeoutMs);
}

int CardSerialLink::TakeRequest(const std::vector<std::uint8_t>& data, std::uint32_t timeoutMs) {
  std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
  const int status = TransactFrame(lx::lxsp::MakeFrame(kCardAddress, kTake, data), reply.data(),
                                   reply.size(), kTakeReply, timeoutMs, kRetries, kDelayMs);
  if (status != lx::lxsp::kSuccess) return status;
  // The length byte counts the command too, hence the + 1: a mono take has 9 data bytes and needs
  // a length of at least 10. Without this test, a short reply would be compared against buffer
  // bytes it never filled. Bytes after the echo are ignored.
  const bool echoed = reply[kLengthByte] >= data.size() + 1 &&
                      std::equal(data.begin(), data.end(), reply.begin() + kData);
  return echoed ? lx::lxsp::kSuccess : Invalid();
}

// A count of 150 goes out as requests for 64, 64 and 22 outputs, each starting where the last one
// ended. A count of 0 sends nothing and succeeds.
int CardSerialLink::ReadSources(std::uint8_t subCommand, std::uint16_t first, std::uint16_t count,
                                std::vector<std::uint16_t>& inputs, std::uint32_t timeoutMs) {
  std::vector<std::uint16_t> read;
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(kMaxSourcesPerRequest, count - done));
    const auto start = static_cast<std::uint16_t>(first + done);
    std::vector<std::uint8_t> data{subCommand};
    Put(data, start);
    Put(data, n);
    std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
    const int status = TransactFrame(lx::lxsp::MakeFrame(kCardAddress, kSources, data), reply.data(),
                                     reply.size(), kSourcesReply, timeoutMs, kRetries, kDelayMs);
    if (status != lx::lxsp::kSuccess) return status;
    // Sub-command, first output, a count byte, then one 16-bit input per output.
    const std::size_t length = reply[kLengthByte];
    // The 5 is the command, the sub-command, two bytes of first output and the count byte, so 64
    // outputs give a length of 133. Testing for less than 5 first keeps the unsigned subtraction
    // from wrapping.
    if (length < 5 || (length - 5) / 2 != n || WordAt(reply.data(), kData + 1) != start) {
      return Invalid();
    }
    for (std::size_t i = 0; i < n; ++i) read.push_back(WordAt(reply.data(), kData + 4 + 2 * i));
    done += n;
  }
  // Results are appended, not replaced, and only after the last request, so a failure part way
  // leaves the caller's list untouched.
  inputs.insert(inputs.end(), read.begin(), read.end());
  return lx::lxsp::kSuccess;
}

int CardSerialLink::StatusRequest(std::uint8_t subCommand, std::vector<std::uint8_t>& bytes,
                                  std::uint8_t& length, std::uint32_t timeoutMs) {
  std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
  const std::uint8_t data[] = {subCommand};
  const int status = TransactFrame(lx::lxsp::MakeFrame(kCardAddress, kStatus, data), reply.data(),
                                   reply.size(), kStatusReply, timeoutMs, kRetries, kDelayMs);
  if (status != lx::lxsp::kSuccess) return status;
  // The length byte counts the command, the sub-command and the data.
  length = reply[kLengthByte];
  // At least 2 is needed for the command and sub-command, which also keeps length - 2 below from
  // going negative. A length of 10 ends the data at offset 7 + 10 - 1 = 16, which must lie within
  // the buffer; the remaining 8 bytes are the answer.
  if (length < 2 || kData + length - 1 > reply.size() || reply[kData] != subCommand) return Invalid();
  bytes.assign(reply.begin() + kData + 1, reply.begin() + kData + 1 + (length - 2));
  return lx::lxsp::kSuccess;
}

// The caller gets exactly 8 or 10 bytes: a length of 10 or 11 yields 8, one of 12 or more yields
// 10, and anything beyond is dropped. The length is set even when the reply is then refused for
// being too short.
int CardSerialLink::ReadStatus(std::vector<std::uint8_t>& bytes, std::uint8_t& length,
                               std::uint32_t timeoutMs) {
  constexpr std::size_t kBytes = 8, kLongBytes = 10;
  constexpr std::uint8_t kLongReply = 12;
  std::vector<std::uint8_t> read;
  const int status = StatusRequest(0, read, length, timeoutMs);
  if (status != lx::lxsp::kSuccess) return status;
  const std::size_t needed = length >= kLongReply ? kLongBytes : kBytes;
  if (read.size() < needed) return Invalid();
  bytes.assign(read.begin(), read.begin() + static_cast<std::ptrdiff_t>(needed));
  return lx::lxsp::kSuccess;
}

int CardSerialLink::ReadFanStatus(std::vector<std::uint8_t>& fans, std::uint32_t timeoutMs) {
  constexpr std::uint8_t kFans = 7;
  std::vector<std::uint8_t> read;
  std::uint8_t length = 0;
  const int status = StatusRequest(kFans, read, length, timeoutMs);
  if (status != lx::lxsp::kSuccess) return status;
  // The first byte is the number of fans and must not exceed the bytes behind it: {3, 0, 0, 1}
  // gives the fans {0, 0, 1}. The empty test has to come first, as read[0] and size() - 1 depend
  // on it.
  if (read.empty() || read[0] > read.size() - 1) return Invalid();
  fans.assign(read.begin() + 1, read.begin() + 1 + read[0]);
  return lx::lxsp::kSuccess;
}

int CardSerialLink::ReadMonoSources(std::uint16_t first, std::uint16_t level, std::uint16_t count,
                                    std::vector<std::pair<std::uint16_t, std::uint16_t>>& entries,
                                    std::uint32_t timeoutMs) {
  constexpr std::uint8_t kMono = 3;
  std::vector<std::pair<std::uint16_t, std::uint16_t>> read;
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(kMaxMonoSourcesPerRequest, count - done));
    const auto start = static_cast<std::uint16_t>(first + done);
    std::vector<std::uint8_t> data{kMono};
    for (std::uint16_t v : {start, level, n}) Put(data, v);
    std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
    const int status = TransactFrame(lx::lxsp::MakeFrame(kCardAddress, kSources, data), reply.data(),
                                     reply.size(), kSourcesReply, timeoutMs, kRetries, kDelayMs);
    if (status != lx::lxsp::kSuccess) return status;
    // Sub-command, first output, level, a count byte, then port and channel per output.
    const std::size_t length = reply[kLengthByte];
    // Here the fixed part is 7 bytes, as the level adds two, and each output takes 4: 32 outputs
    // give a length of 135. A length that leaves a partial entry is refused.
    if (length < 7 || (length - 7) % 4 != 0 || (length - 7) / 4 != n || reply[kData] != kMono ||
        WordAt(reply.data(), kData + 1) != start) {
      return Invalid();
    }
    for (std::size_t i = 0; i < n; ++i) {
      // The entries begin 6 bytes into the data; for i = 1 the port is at offset 17 and the
      // channel at 19.
      const std::size_t at = kData + 6 + 4 * i;
      read.emplace_back(WordAt(reply.data(), at), WordAt(reply.data(), at + 2));
    }
    done += n;
  }
  entries.insert(entries.end(), read.begin(), read.end());
  return lx::lxsp::kSuccess;
}

// Unlike TakeRequest, this compares no echo: the status of the acknowledged exchange is the whole
// answer.
int CardSerialLink::AcknowledgedTake(std::uint8_t subCommand,
                                     std::initializer_list<std::uint16_t> values,
                                     std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data{subCommand};
  for (std::uint16_t v : values) Put(data, v);
  return TransactDefault(lx::lxsp::MakeFrame(kCardAddress, kTake, data), timeoutMs, kRetries,
                         kDelayMs);
}

int CardSerialLink::Chop(std::uint16_t input1, std::uint16_t input2, std::uint16_t output,
                         std::uint16_t interval, std::uint32_t timeoutMs) {
  constexpr std::uint8_t kStereoChop = 7;
  return AcknowledgedTake(kStereoChop, {input1, input2, output, interval}, timeoutMs);
}

int CardSerialLink::MonoChop(std::uint16_t input1, std::uint16_t channel1, std::uint16_t input2,
                             std::uint16_t channel2, std::uint16_t output,
                             std::uint16_t outputChannel, std::uint16_t interval,
                             std::uint32_t timeoutMs) {
  constexpr std::uint8_t kMonoChop = 8;
  // The order is the wire order: each port is followed directly by its channel, and the interval
  // comes last.
  return AcknowledgedTake(kMonoChop,
                          {input1, channel1, input2, channel2, output, outputChannel, interval},
                          timeoutMs);
}

}  // namespace lx::omniconfig
