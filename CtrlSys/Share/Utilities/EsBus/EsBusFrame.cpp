/*
 * Builds, reads and answers checksummed frames over a Line. ReadFrame hunts for a start byte, then
 * hands over to ReadFrameBody, which collects the rest, checks it and writes the one-byte answer.
 * Both spend the same attempt counter, passed by reference, so noise, silence and damaged frames
 * draw on one budget.
 */
#include "EsBusFrame.h"

#include <algorithm>

#include "Utilities/Comm/SerialComm.h"

namespace lx::esbus {

bool SerialLine::Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t timeoutMs) {
  return m_port.ReceiveWithTimeout(buffer, count, received, timeoutMs, true);
}

bool SerialLine::Write(const std::uint8_t* bytes, std::size_t count) { return m_port.Send(bytes, count); }

// The two's complement of the byte sum: 03+10+20+30 hex gives 63, so the checksum is 9D, and all
// five add up to 100, which is 0 in a byte.
std::uint8_t Checksum(std::span<const std::uint8_t> countAndData) {
  std::uint8_t sum = 0;
  for (const std::uint8_t b : countAndData) sum = static_cast<std::uint8_t>(sum + b);
  return static_cast<std::uint8_t>(0 - sum);
}

std::vector<std::uint8_t> BuildFrame(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> frame(data.size() + 3);
  frame[0] = kStx;
  frame[1] = static_cast<std::uint8_t>(data.size());
  std::copy(data.begin(), data.end(), frame.begin() + 2);
  frame.back() = Checksum(std::span<const std::uint8_t>(frame.data() + 1, data.size() + 1));
  return frame;
}

namespace {

enum class Step { kFrame, kNone, kFailed };

// One read of at most `count` bytes; kNone when nothing came.
Step ReadSome(Line& line, std::uint8_t* at, std::size_t count, std::uint32_t timeoutMs, std::size_t& got) {
  got = 0;
  if (!line.Read(at, count, got, timeoutMs)) return Step::kFailed;
  return got == 0 ? Step::kNone : Step::kFrame;
}

}  // namespace

BodyRead ReadFrameBody(Line& line, Frame& frame, int& attempts, std::uint32_t timeoutMs) {
  std::size_t got = 0;
  if (ReadSome(line, &frame[1], 1, timeoutMs, got) != Step::kFrame) {
    --attempts;
    return BodyRead::kIncomplete;
  }
  // The count plus STX, the count byte itself and the checksum: a count of 255 gives 258, exactly
  // the size of Frame, so no count can lead to a write past its end.
  const std::size_t size = frame[1] + 3u;
  std::size_t at = 2;
  while (at < size) {
    // Asks for no more than the missing bytes, so the start of a following frame stays on the line
    // for the next read.
    const Step step = ReadSome(line, &frame[at], size - at, timeoutMs, got);
    if (step == Step::kFailed) return BodyRead::kFailed;
    if (step == Step::kNone) {
      if (--attempts <= 0) return BodyRead::kIncomplete;
      continue;
    }
    ++attempts;
    at += got;
  }
  const std::uint8_t expected = Checksum(std::span<const std::uint8_t>(&frame[1], frame[1] + 1u));
  // A frame longer than 256 bytes, or one without data (no keyword to act on), is refused like a
  // damaged one.
  const bool good = expected == frame[size - 1] && frame[1] >= 1 && frame[1] <= kMaxData;
  const std::uint8_t answer = good ? kAck : kNak;
  line.Write(&answer, 1);
  return good ? BodyRead::kAccepted : BodyRead::kRefused;
}

bool ReadFrame(Line& line, Frame& frame, int attempts, std::uint32_t timeoutMs) {
  for (;;) {
    std::size_t got = 0;
    const Step start = ReadSome(line, &frame[0], 1, timeoutMs, got);
    if (start == Step::kFailed) return false;
    if (start == Step::kNone || frame[0] != kStx) {
      if (--attempts <= 0) return false;
      continue;
    }
    // Kept for the refused case: a body that raised 10 attempts to 11 still leaves 9, while one
    // whose silences lowered them to 8 leaves 7.
    const int before = attempts;
    switch (ReadFrameBody(line, frame, attempts, timeoutMs)) {
      case BodyRead::kAccepted:
        return true;
      case BodyRead::kFailed:
        return false;
      case BodyRead::kRefused:
        // A refused frame costs an attempt, and keeps none its pieces gave back: a line of
        // damaged frames ends the read like a silent one.
        attempts = std::min(attempts, before) - 1;
        if (attempts <= 0) return false;
        break;
      // The hunt for STX resumes with what is left of the budget; late bytes of the broken-off
      // frame are then judged as possible starts.
      case BodyRead::kIncomplete:
        if (attempts <= 0) return false;
        break;
    }
  }
}

bool SendFrame(Line& line, std::span<const std::uint8_t> frame) {
  for (int i = 0; i < kWriteAttempts; ++i) {
    if (line.Write(frame.data(), frame.size())) return true;
  }
  return false;
}

}  // namespace lx::esbus
