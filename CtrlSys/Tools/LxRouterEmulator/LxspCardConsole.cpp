// The card's console and its flash loader on the serial line. The console sends its lines as
// frames of code 126, each line ended by a carriage return: the lines typed at it are echoed,
// a soft reset is followed by the start-up messages, and a change of the frame's fault by a
// status message. The flash loader takes one component's image: enter flash write mode (64),
// S-records in the form that carries the component first (65), leave flash write mode (66),
// which writes the image; a record that is not sound, or one outside flash write mode, is
// refused.
#include <algorithm>

#include "LxRouterEmulator/LxspCardResponder.h"
#include "Utilities/Comm/SRecords.h"

namespace lx::emulator {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLength = 5, kData = 7;
constexpr std::uint8_t kConsoleCode = 126, kAck = 0x04;
constexpr std::uint8_t kErrInvalidData = 1, kErrCannotExecute = 2;
// The text one console frame carries at most.
constexpr std::size_t kConsoleChunk = 64;
// The start and address bytes of the frames the card sends unasked: those the diagnostic tool
// addresses it with, as its replies carry them.
constexpr std::uint8_t kUnaskedHead[] = {0xFF, 0xFC, 0xFC, 0xFD, 0xFD};
constexpr std::uint8_t kComponents[] = {0, 1, 2, 16, 17, 18};

std::string Printable(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (const std::uint8_t b : bytes) {
    if (b >= 32 && b <= 126) text += static_cast<char>(b);
  }
  return text;
}

}  // namespace

// The text in frames of at most kConsoleChunk bytes, as the card's console sends it.
Bytes CLxspCardResponder::ConsoleFrames(const std::string& text) {
  Bytes frames;
  for (std::size_t at = 0; at < text.size(); at += kConsoleChunk) {
    const std::string chunk = text.substr(at, kConsoleChunk);
    const Bytes frame = Reply(kUnaskedHead, kConsoleCode, Bytes(chunk.begin(), chunk.end()));
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  return frames;
}

Bytes CLxspCardResponder::FaultMessage(bool raised) const {
  return ConsoleFrames(raised ? "STATUS: fault raised, power supply 2 missing\r"
                              : "STATUS: fault cleared\r");
}

// A typed line comes back as the console echoes it.
Bytes CLxspCardResponder::Console(std::span<const std::uint8_t> frame) {
  const auto text = std::span(frame).subspan(kData, frame[kLength] - 1u);
  if (m_trace) m_trace("Console " + Printable(text));
  return ConsoleFrames(std::string(text.begin(), text.end()));
}

Bytes CLxspCardResponder::SoftReset(std::span<const std::uint8_t> frame) {
  if (frame[kLength] != 2 || frame[kData] != 0) return Refuse(frame, kErrInvalidData);
  m_flashComponent = -1;
  Bytes answer = Acknowledge(frame, "Soft reset");
  const Bytes startUp = ConsoleFrames(
      "Control card restarting\rLevels configured: " + std::to_string(m_router.Levels().size()) +
      "\rReady\r");
  answer.insert(answer.end(), startUp.begin(), startUp.end());
  return answer;
}

Bytes CLxspCardResponder::EnterFlash(std::span<const std::uint8_t> frame) {
  if (frame[kLength] != 2 || std::ranges::find(kComponents, frame[kData]) == std::end(kComponents)) {
    return Refuse(frame, kErrInvalidData);
  }
  m_flashComponent = frame[kData];
  m_flashRecords = 0;
  return Acknowledge(frame, "Flash write mode " + std::to_string(m_flashComponent));
}

// The component, then the record's text without a line end.
Bytes CLxspCardResponder::FlashRecord(std::span<const std::uint8_t> frame) {
  if (m_flashComponent < 0) return Refuse(frame, kErrCannotExecute);
  if (frame[kLength] < 2 || frame[kData] != m_flashComponent) return Refuse(frame, kErrInvalidData);
  const auto text = std::span(frame).subspan(kData + 1, frame[kLength] - 2u);
  if (!lx::SRecordFault(std::string(text.begin(), text.end())).empty()) {
    return Refuse(frame, kErrInvalidData);
  }
  ++m_flashRecords;
  return Reply(frame, kAck, {});
}

// Leaving writes the image, which needs at least one record.
Bytes CLxspCardResponder::LeaveFlash(std::span<const std::uint8_t> frame) {
  if (frame[kLength] != 2) return Refuse(frame, kErrInvalidData);
  if (frame[kData] != m_flashComponent || m_flashRecords == 0) {
    return Refuse(frame, kErrCannotExecute);
  }
  m_flashComponent = -1;
  return Acknowledge(frame, "Flash " + std::to_string(frame[kData]) + " written, " +
                                std::to_string(m_flashRecords) + " records");
}

}  // namespace lx::emulator
