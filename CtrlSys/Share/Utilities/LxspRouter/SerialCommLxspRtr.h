// The router side of the serial protocol LXSP: one request builder per router request, each
// filling one frame (header byte 1 the router type addressed, byte 2 the level, bytes 3-4 the
// user for takes, chops and lock/protect requests), performing the exchange and checking and
// decoding the reply. Replies are outside input: every echo, count and length is checked
// against the bytes received; a reply that fails a check is status 7 (invalid data) and the
// line is left to go idle before the next request.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "Utilities/Comm/SerialCommLxsp.h"
#include "Utilities/LxspRouter/LxspFrameFields.h"

namespace lx::lxsprtr {

inline constexpr std::uint8_t kAnyRouter = 0xFE;

// Link statuses this class adds to those of SerialCommLxsp.
enum Status : int {
  kSourceLocked = 21,
  kSourceProtected = 22,
  kDestLocked = 23,
  kDestProtected = 24,
};

// Requests per message.
inline constexpr std::size_t kMaxBlockInputs = 64;
inline constexpr std::size_t kMaxBlockStatus = 128;
inline constexpr std::size_t kMaxMcWords = 64;
inline constexpr std::size_t kMaxMcTakeBytes = 240;

// Reply of the level query (0x01): the raw values and the first ports in system numbering.
struct LevelInfo {
  std::uint8_t routerType = 0;
  std::uint8_t signalType = 0;
  std::uint16_t firstInput = 0, lastInput = 0;    // A, B
  std::int16_t inputBase = 0;                     // X
  std::uint16_t firstOutput = 0, lastOutput = 0;  // C, D
  std::int16_t outputBase = 0;                    // Y
  std::int32_t systemFirstInput = 0;              // A + X - 1
  std::int32_t systemFirstOutput = 0;             // C + Y - 1
};

// One output of the block read with status (0x68): block type 1 fills input and status only.
struct StatusEntry {
  std::uint16_t input = 0, status = 0;
  std::uint8_t lockCode = 0;
  std::uint16_t userId = 0;
};

enum class BlockType : std::uint8_t { kCrosspoints = 1, kWithLocks = 2 };

// The lock state of one port (0x66, 0x65).
enum class LockState { kFree, kLocked, kProtected };

// Lock/protect requests on one output (or one input).
enum class LprRequest { kRelease, kLock, kProtect };

// One record of the machine-control take returning changes (0x67).
struct McTake {
  std::uint16_t firstPort = 0, secondPort = 0;
  std::uint8_t broadcast = 0;
};

struct ChangedPort {
  std::uint16_t port = 0, status = 0;
  bool operator==(const ChangedPort&) const = default;
};

// Configuration records and values of the router configuration tool's requests.
using ConfigRecord = std::array<std::uint8_t, 16>;
inline constexpr std::size_t kMaxConfigRecords = 8;
inline constexpr std::size_t kMaxDownloadFrame = 128;
inline constexpr std::size_t kMaxMcPairs = 32;

// Reply of 0x4F sub-code 0x10.
struct UnitSettings {
  std::uint8_t first = 0, second = 0;
  std::array<std::uint16_t, 4> values{};
  std::uint8_t last = 0;
};

// One flag byte of 0x4F sub-code 0x12, bits 0, 1, 4, 5 and 6.
struct PortFlags {
  bool bit0 = false, bit1 = false, bit4 = false, bit5 = false, bit6 = false;
  bool operator==(const PortFlags&) const = default;
};

}  // namespace lx::lxsprtr

class CSerialCommLxspRtr : public SerialCommLxsp {
 public:
  static constexpr std::uint32_t kLprTimeoutMs = 100;
  static constexpr std::uint32_t kReverseFlagTimeoutMs = 500;

  // 0x01 for any router (header byte 1 0xFE).
  int GetLevelInfo(std::uint8_t level, lx::lxsprtr::LevelInfo& info, std::uint32_t timeoutMs);
  // 0x50.
  int Take(std::uint8_t level, std::uint16_t userId, std::uint16_t input, std::uint16_t output,
           std::uint32_t timeoutMs);
  // 0x51, then 0x66 when the reply flags a lock or protect; `lock` stays free otherwise.
  int GetOutputInput(std::uint8_t level, std::uint16_t output, std::uint16_t& input,
                     lx::lxsprtr::LockState& lock, std::uint16_t& owner, std::uint32_t timeoutMs);
  // 0x66 (outputs) or 0x65 (inputs).
  int GetLockState(std::uint8_t level, std::uint16_t port, bool input, lx::lxsprtr::LockState& lock,
                   std::uint16_t& owner, std::uint32_t timeoutMs);
  // 0x5D in requests of at most 64 outputs: the inputs of [first, first + count).
  int GetBlockInputs(std::uint8_t level, std::uint16_t first, std::uint16_t count,
                     std::vector<std::uint16_t>& inputs, std::uint32_t timeoutMs);
  // 0x68 in requests of at most 128 outputs.
  int GetBlockStatus(lx::lxsprtr::BlockType type, std::uint8_t level, std::uint16_t first,
                     std::uint16_t count, std::vector<lx::lxsprtr::StatusEntry>& entries,
                     std::uint32_t timeoutMs);
  // 0x58, 0x55, 0x56 on an output, or 0x57, 0x53, 0x54 on an input; user 0 releases
  // regardless of the owner. Response time-out 100 ms.
  int SetLpr(lx::lxsprtr::LprRequest request, bool input, std::uint8_t level,
             std::uint16_t userId, std::uint16_t port);
  // 0x69, acknowledged.
  int Chop(std::uint8_t level, std::uint16_t userId, std::uint16_t input1, std::uint16_t input2,
           std::uint16_t output, std::uint16_t interval, std::uint32_t timeoutMs);
  // 0x67: the take statuses and the changed ports; more than 240 request bytes gives 1 and
  // nothing is sent.
  int McTakeWithChanges(std::uint8_t level, const std::vector<lx::lxsprtr::McTake>& takes,
                        std::vector<std::uint16_t>& takeStatuses,
                        std::vector<lx::lxsprtr::ChangedPort>& changed, std::uint32_t timeoutMs);
  // 0x49 sub-code 0 to the router type of the level.
  int McBroadcastTake(std::uint8_t routerType, std::uint8_t level, std::uint16_t userId,
                      std::uint16_t input, std::uint16_t output, std::uint32_t timeoutMs);
  // 0x4A sub-code 0 in requests of at most 64 ports.
  int GetMcWords(std::uint8_t routerType, std::uint8_t level, std::uint16_t first,
                 std::uint16_t count, std::vector<std::uint16_t>& words, std::uint32_t timeoutMs);
  // 0x48 sub-code 0, 500 ms per frame.
  int GetReverseFlag(std::uint8_t routerType, std::uint8_t level, bool& reversed);

  // The requests of the router configuration tool, addressed by the caller's header.
  // 0x12 sub-code 7: a list of bytes.
  int ReadByteList(const lx::lxsp::Address& address, std::vector<std::uint8_t>& list,
                   std::uint32_t timeoutMs);
  // 0x12 sub-code 6: five values out, two result bytes back.
  int WriteFiveValues(const lx::lxsp::Address& address, const std::array<std::uint8_t, 5>& values,
                      std::array<std::uint8_t, 2>& result, std::uint32_t timeoutMs);
  // 0x47: two flags and at most 8 records (500 ms).
  int ReadConfigRecords(const lx::lxsp::Address& address, bool& first, bool& second,
                        std::vector<lx::lxsprtr::ConfigRecord>& records);
  // 0x47 sub-code 1: two parameters and the records, acknowledged (500 ms).
  int WriteConfigRecords(const lx::lxsp::Address& address, std::uint8_t first, std::uint8_t second,
                         const std::vector<lx::lxsprtr::ConfigRecord>& records);
  // 0x48 sub-code 0 in its list form (500 ms per frame): the value of byte 9 and the list.
  int ReadTableList(const lx::lxsp::Address& address, std::uint8_t& value,
                    std::vector<std::uint8_t>& list);
  // 0x48 sub-code 1: a table in frames of at most 128 values, each acknowledged (500 ms); a
  // failure ends the download.
  int DownloadTable(const lx::lxsp::Address& address, std::uint8_t table,
                    std::span<const std::uint8_t> values);
  // 0x49 sub-codes 3 (answered with an echo), 7 and 8 (acknowledged).
  int McSetting3(const lx::lxsp::Address& address, const std::array<std::uint16_t, 4>& values,
                 std::uint32_t timeoutMs);
  int McSetting7(const lx::lxsp::Address& address, const std::array<std::uint16_t, 4>& values,
                 std::uint32_t timeoutMs);
  int McSetting8(const lx::lxsp::Address& address, const std::array<std::uint16_t, 7>& values,
                 std::uint32_t timeoutMs);
  // 0x4A sub-code 1, as sub-code 0.
  int GetMcWords1(std::uint8_t routerType, std::uint8_t level, std::uint16_t first,
                  std::uint16_t count, std::vector<std::uint16_t>& words, std::uint32_t timeoutMs);
  // 0x4A sub-code 3: at most 32 pairs in one request.
  int GetMcPairs(const lx::lxsp::Address& address, std::uint16_t first, std::uint16_t second,
                 std::uint16_t count, std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs,
                 std::uint32_t timeoutMs);
  // 0x4B: a value and four bytes, answered by 0xC9.
  int Command4B(const lx::lxsp::Address& address, std::uint8_t value,
                const std::array<std::uint8_t, 4>& bytes, std::uint32_t timeoutMs);
  // 0x4F sub-codes 0x10 (read), 0x11 (write), 0x12 (port flags), 0x13 (download).
  int ReadUnitSettings(const lx::lxsp::Address& address, lx::lxsprtr::UnitSettings& settings,
                       std::uint32_t timeoutMs);
  int WriteUnitSettings(const lx::lxsp::Address& address, const std::array<std::uint16_t, 5>& values,
                        std::uint8_t byte, std::uint32_t timeoutMs);
  int ReadPortFlags(const lx::lxsp::Address& address, std::uint16_t first, std::uint16_t second,
                    std::vector<lx::lxsprtr::PortFlags>& flags);
  int DownloadUnitData(const lx::lxsp::Address& address, std::span<const std::uint8_t> bytes);
  // 0x5C, acknowledged.
  int Command5C(const lx::lxsp::Address& address, std::uint32_t timeoutMs);

 private:
  using Reply = std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes>;

  // A check that failed: the line is left to go idle, and the status is 7.
  int Invalid();
  int McWords(std::uint8_t subCode, std::uint8_t routerType, std::uint8_t level, std::uint16_t first,
              std::uint16_t count, std::vector<std::uint16_t>& words, std::uint32_t timeoutMs);
  // A request and its reply of the expected code into `reply`.
  int Request(const lx::lxsp::Address& address, std::uint8_t code, std::span<const std::uint8_t> data,
              std::uint8_t expected, std::uint32_t timeoutMs, Reply& reply);
  // A request answered by the acknowledgement.
  int Acknowledged(const lx::lxsp::Address& address, std::uint8_t code,
                   std::span<const std::uint8_t> data, std::uint32_t timeoutMs);
  // A download cut into frames of at most 128 bytes, each acknowledged; `frame(remaining,
  // offset, chunk)` builds a frame's data.
  template <typename FrameData>
  int Download(const lx::lxsp::Address& address, std::uint8_t code, std::span<const std::uint8_t> bytes,
               FrameData frameData);
  // Sends a request whose answer comes in frames and reads them until one says no more
  // follow; `frame` sees each and answers its status (0 to go on).
  template <typename OnFrame>
  int ReadFrames(std::span<const std::uint8_t> request, std::uint8_t expected,
                 std::uint32_t timeoutMs, bool discardFirst, std::size_t moreFlagAt,
                 OnFrame onFrame);
};

template <typename OnFrame>
inline int CSerialCommLxspRtr::ReadFrames(std::span<const std::uint8_t> request, std::uint8_t expected,
                                   std::uint32_t timeoutMs, bool discardFirst,
                                   std::size_t moreFlagAt, OnFrame onFrame) {
  if (discardFirst) DiscardInput(0);
  if (const int sent = SendFrame(request); sent != lx::lxsp::kSuccess) return sent;
  constexpr std::size_t kMaxFrames = 256;  // frames one request may be answered with
  Reply reply{};
  for (std::size_t frames = 0; frames < kMaxFrames; ++frames) {
    if (const int got = ReceiveExpect(reply.data(), reply.size(), expected, timeoutMs);
        got != lx::lxsp::kSuccess) {
      return got;
    }
    if (!lx::lxsprtr::fields::Has(reply.data(), moreFlagAt, 1)) return Invalid();
    if (const int status = onFrame(reply.data()); status != lx::lxsp::kSuccess) return status;
    if (reply[moreFlagAt] == 0) return lx::lxsp::kSuccess;
  }
  return Invalid();  // a router that never says the last frame has come
}
