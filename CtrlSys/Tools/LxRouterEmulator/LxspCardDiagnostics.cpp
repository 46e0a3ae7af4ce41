// The card's answers to the diagnostic tool's reads and writes: the short version list, the
// card address, the serial settings and the partitions (the router's levels until written).
#include <algorithm>

#include "LxRouterEmulator/LxspCardResponder.h"

namespace lx::emulator {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLength = 5, kData = 7;
constexpr std::uint8_t kReplyBit = 0x80;
constexpr std::uint8_t kErrInvalidData = 1, kErrUnknownCommand = 4;
constexpr std::uint8_t kModules = 17, kCardAddress = 68, kSerialSettings = 69,
                       kPartitions = 71, kScramble = 70, kPortTypes = 72;
constexpr std::uint8_t kRead = 0, kWrite = 1;
constexpr std::size_t kSerialWriteLength = 12, kPartitionRecordBytes = 16;
// As many records as one reply of at most 241 bytes holds after its flags and count.
constexpr std::size_t kMaxPartitionRecords = 14;

void Put(Bytes& bytes, std::int32_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

Bytes CLxspCardResponder::Diagnostic(std::span<const std::uint8_t> frame) {
  switch (frame[6]) {
    case kModules: return Modules(frame);
    case kCardAddress: return CardAddress(frame);
    case kSerialSettings: return SerialSettings(frame);
    case kPartitions: return Partitions(frame);
    case kScramble: return Scramble(frame);
    case kPortTypes: return PortTypes(frame);
    default: return Refuse(frame, kErrUnknownCommand);
  }
}

// The modules without a version record of their own: none, every component has one (0x15).
Bytes CLxspCardResponder::Modules(std::span<const std::uint8_t> frame) {
  if (frame[kLength] != 1) return Refuse(frame, kErrInvalidData);
  return Reply(frame, kModules | kReplyBit, {});
}

Bytes CLxspCardResponder::CardAddress(std::span<const std::uint8_t> frame) {
  if (frame[kLength] == 2 && frame[kData] == kRead) {
    return Reply(frame, kCardAddress | kReplyBit, {m_cardAddress});
  }
  if (frame[kLength] != 3 || frame[kData] != kWrite) return Refuse(frame, kErrInvalidData);
  m_cardAddress = frame[kData + 1];
  return Acknowledge(frame, "Card address " + std::to_string(m_cardAddress));
}

// The write carries the main port's settings at [8..12] and repeats some of them after a 9.
Bytes CLxspCardResponder::SerialSettings(std::span<const std::uint8_t> frame) {
  if (frame[kLength] == 2 && frame[kData] == kRead) {
    return Reply(frame, kSerialSettings | kReplyBit, m_serialSettings);
  }
  if (frame[kLength] != kSerialWriteLength || frame[kData] != kWrite) {
    return Refuse(frame, kErrInvalidData);
  }
  std::copy(frame.begin() + kData + 1, frame.begin() + kData + 6, m_serialSettings.begin());
  m_serialSettings.back() = frame[kData + 10];
  return Acknowledge(frame, "Serial settings protocol " + std::to_string(m_serialSettings[0]) +
                                " baud index " + std::to_string(m_serialSettings[3]));
}

Bytes CLxspCardResponder::Partitions(std::span<const std::uint8_t> frame) {
  if (frame[kLength] == 2 && frame[kData] == kRead) {
    return Reply(frame, kPartitions | kReplyBit,
                 m_partitions.empty() ? PartitionRecords() : m_partitions);
  }
  const std::size_t length = frame[kLength];
  if (length < 5 || frame[kData] != kWrite ||
      length != kPartitionRecordBytes * frame[kData + 3] + 5) {
    return Refuse(frame, kErrInvalidData);
  }
  m_partitions.assign(frame.begin() + kData + 1, frame.begin() + kData + length - 1);
  return Acknowledge(frame, "Partitions written, " + std::to_string(frame[kData + 3]) + " levels");
}

// Start-up mode 0, scramble map off, then the router's levels; every default input is 1.
Bytes CLxspCardResponder::PartitionRecords() const {
  const std::size_t count = std::min(m_router.Levels().size(), kMaxPartitionRecords);
  Bytes data{0, 0, static_cast<std::uint8_t>(count)};
  for (std::size_t i = 0; i < count; ++i) {
    const EmulatedLevel& level = m_router.Levels()[i];
    data.push_back(static_cast<std::uint8_t>(level.signalType));
    data.push_back(static_cast<std::uint8_t>(level.level));
    for (const std::int32_t value : {level.inStart, level.inEnd, level.controllerInStart, 1,
                                     level.outStart, level.outEnd, level.controllerOutStart}) {
      Put(data, value);
    }
  }
  return data;
}

}  // namespace lx::emulator
