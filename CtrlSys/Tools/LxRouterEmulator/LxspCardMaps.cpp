// The card's scramble tables (70) and port types (72) as the diagnostic tool reads and writes
// them: what a write stores is what the next read answers.
#include <algorithm>

#include "LxRouterEmulator/LxspCardResponder.h"

namespace lx::emulator {

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kLength = 5, kData = 7;
constexpr std::uint8_t kReplyBit = 0x80, kErrInvalidData = 1;
constexpr std::uint8_t kScramble = 70, kPortTypes = 72;
constexpr std::uint8_t kRead = 0, kWrite = 1;
constexpr std::uint8_t kInputsTable = 1, kOutputsTable = 2;
// Entries of one scramble reply, port types of one reply.
constexpr std::size_t kScramblePerReply = 32, kPortTypesPerReply = 128;
constexpr std::uint16_t kUnassigned = 0xFFFF;
// Port types are kept for at most this many ports of the first level.
constexpr std::size_t kMaxPorts = 2048;

std::uint16_t WordAt(std::span<const std::uint8_t> frame, std::size_t at) {
  return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

void PutWord(Bytes& bytes, std::size_t value) {
  bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  bytes.push_back(static_cast<std::uint8_t>(value));
}

}  // namespace

// Every controller port its own number as its first code, no second code.
std::array<CLxspCardResponder::ScrambleTable, 2> CLxspCardResponder::DefaultScramble() {
  ScrambleTable table;
  for (std::size_t k = 0; k < kScrambleSize; ++k) {
    table.a12[k] = static_cast<std::uint16_t>(k + 1);
    table.a34[k] = kUnassigned;
  }
  return {table, table};
}

// Read (sub 0): the inputs' table, then the outputs', 32 entries a reply, each but the last
// saying more follow. Write: one block of a table (table, blocks still to follow, start,
// count, the entries' two codes).
Bytes CLxspCardResponder::Scramble(std::span<const std::uint8_t> frame) {
  const std::size_t length = frame[kLength];
  if (length == 2 && frame[kData] == kRead) {
    Bytes replies;
    for (std::uint8_t table : {kInputsTable, kOutputsTable}) {
      const ScrambleTable& side = m_scramble[table - 1];
      for (std::size_t start = 0; start < kScrambleSize; start += kScramblePerReply) {
        const bool last = table == kOutputsTable && start + kScramblePerReply >= kScrambleSize;
        Bytes data{table, static_cast<std::uint8_t>(last ? 0 : 1)};
        PutWord(data, start);
        data.push_back(static_cast<std::uint8_t>(kScramblePerReply));
        for (std::size_t k = start; k < start + kScramblePerReply; ++k) {
          PutWord(data, side.a12[k]);
          PutWord(data, side.a34[k]);
        }
        const Bytes reply = Reply(frame, kScramble | kReplyBit, data);
        replies.insert(replies.end(), reply.begin(), reply.end());
      }
    }
    return replies;
  }
  if (length < 6) return Refuse(frame, kErrInvalidData);
  const std::uint8_t table = frame[kData];
  const std::size_t start = WordAt(frame, kData + 2), count = frame[kData + 4];
  if ((table != kInputsTable && table != kOutputsTable) || length != 4 * count + 6 ||
      start + count > kScrambleSize) {
    return Refuse(frame, kErrInvalidData);
  }
  ScrambleTable& side = m_scramble[table - 1];
  for (std::size_t k = 0; k < count; ++k) {
    side.a12[start + k] = WordAt(frame, kData + 5 + 4 * k);
    side.a34[start + k] = WordAt(frame, kData + 7 + 4 * k);
  }
  return Acknowledge(frame, "Scramble table " + std::to_string(table) + " entries " +
                                std::to_string(start + 1) + "-" + std::to_string(start + count));
}

std::vector<std::uint8_t>& CLxspCardResponder::PortTypeTable() {
  if (m_portTypes.empty() && !m_router.Levels().empty()) {
    const EmulatedLevel& first = m_router.Levels().front();
    const std::int64_t ports = std::int64_t{first.inEnd} - first.inStart + 1;
    m_portTypes.assign(static_cast<std::size_t>(std::clamp<std::int64_t>(ports, 0, kMaxPorts)), 0);
  }
  return m_portTypes;
}

// Read (sub 0): every port's type of the first level's inputs, 128 a reply after the more
// flag, the reverse flag and the take delay. Write (sub 1): one chunk (chunks still to follow,
// reverse flag, take delay, start, count, the types).
Bytes CLxspCardResponder::PortTypes(std::span<const std::uint8_t> frame) {
  std::vector<std::uint8_t>& types = PortTypeTable();
  const std::size_t length = frame[kLength];
  if (length == 2 && frame[kData] == kRead) {
    Bytes replies;
    std::size_t start = 0;
    do {
      const std::size_t count = std::min(kPortTypesPerReply, types.size() - start);
      Bytes data{static_cast<std::uint8_t>(start + count < types.size() ? 1 : 0),
                 static_cast<std::uint8_t>(m_portReverse ? 1 : 0), m_takeDelay};
      PutWord(data, start);
      data.push_back(static_cast<std::uint8_t>(count));
      data.insert(data.end(), types.begin() + static_cast<std::ptrdiff_t>(start),
                  types.begin() + static_cast<std::ptrdiff_t>(start + count));
      const Bytes reply = Reply(frame, kPortTypes | kReplyBit, data);
      replies.insert(replies.end(), reply.begin(), reply.end());
      start += count;
    } while (start < types.size());
    return replies;
  }
  if (length < 8 || frame[kData] != kWrite) return Refuse(frame, kErrInvalidData);
  const std::size_t start = WordAt(frame, kData + 4), count = frame[kData + 6];
  if (length != count + 8 || start + count > types.size()) return Refuse(frame, kErrInvalidData);
  m_portReverse = frame[kData + 2] != 0;
  m_takeDelay = frame[kData + 3];
  std::copy_n(frame.begin() + kData + 7, count, types.begin() + static_cast<std::ptrdiff_t>(start));
  return Acknowledge(frame, "Port types " + std::to_string(start + 1) + "-" +
                                std::to_string(start + count));
}

}  // namespace lx::emulator
