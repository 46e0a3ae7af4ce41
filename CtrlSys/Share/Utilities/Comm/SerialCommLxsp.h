// LXSP serial framing on a SerialComm: FF, receiver (2), sender (2), length n, code, n-1 data
// bytes, checksum (sum of bytes 1 to 5+n modulo 256). Sends a command and waits for the reply
// of an expected kind, retries a busy peer, and lets the line go idle after a bad frame.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Utilities/Comm/SerialComm.h"
#include "Utilities/Core/VersionListEntry.h"

namespace lx::lxsp {

inline constexpr std::uint8_t kStart = 0xFF;
inline constexpr std::size_t kReplyBufferBytes = 248;
inline constexpr std::uint8_t kAck = 0x04;
inline constexpr std::uint8_t kCode7E = 0x7E;
inline constexpr std::uint8_t kErrorMessage = 0x80;
inline constexpr std::uint8_t kSequenceError = 0x81;
inline constexpr std::uint8_t kAsciiError = 0x8F;
inline constexpr std::uint8_t kBusyErrorNumber = 10;
inline constexpr std::size_t kMaxMemoryChunk = 200;
inline constexpr std::uint8_t kMaxLength = 241;  // largest n a 248-byte reply buffer holds

using Address = std::array<std::uint8_t, 4>;  // receiver and sender, two bytes each

enum Status : int {
  kSuccess = 0,
  kUnknownFailure = 1,
  kTransmitFailure = 3,
  kResponseTimeout = 4,
  kByteCountTooBig = 5,
  kInvalidChecksum = 6,
  kInvalidData = 7,
  kErrorUndefined = 8,
  kErrorInvalidData = 9,
  kErrorUnknownCommand = 12,
  kErrorCountError = 14,
  kErrorCommandNotSupported = 17,
  kErrorBusy = 18,
  kErrorSequence = 19,
  kErrorAscii = 20,
  // A peer kept announcing more replies past kMaxSeriesReplies or kSeriesTimeLimit.
  kReplySeriesTooLong = 29,
};

// Bounds of a read of several replies (a series), so that a peer whose more flag sticks
// cannot hold the caller.
inline constexpr std::size_t kMaxSeriesReplies = 256;
inline constexpr std::chrono::milliseconds kSeriesTimeLimit{20000};

// A frame of 7 + n bytes with the checksum set.
std::vector<std::uint8_t> MakeFrame(const std::array<std::uint8_t, 4>& address, std::uint8_t code,
                                    std::span<const std::uint8_t> data);

// Time record of command 0x03; the year travels as century and year within the century.
struct TimeRecord {
  std::uint8_t first = 0, second = 0;
  std::uint16_t year = 0;
  std::uint8_t third = 0, fourth = 0, fifth = 0;
  bool operator==(const TimeRecord&) const = default;
};

// Module record of command 0x11.
struct ModuleRecord {
  std::uint8_t position[2]{};  // device code, application flag
  std::uint16_t number = 0;
  std::uint8_t version[3]{};
  bool operator==(const ModuleRecord&) const = default;
};

// Status record of command 0x12.
struct StatusRecord {
  std::array<bool, 5> firstList{};
  std::array<bool, 3> secondList{};
  std::uint8_t value = 0;
  std::uint8_t twoBitValue = 0;
  std::array<bool, 4> flags{};  // bits 3, 5, 6 and 7 of reply byte 10
  std::uint16_t word = 0;
  // Per entry: 0xFFFF absent, 1 or 2; the second value 1 or 3 (0 when the reply is short).
  std::array<std::uint16_t, 8> entries{};
  std::array<std::uint8_t, 8> entrySeconds{};
  std::array<bool, 7> numberedFlags{};  // flags 1 to 7 at indexes 0 to 6
  bool operator==(const StatusRecord&) const = default;
};

// Reply of command 0x13; absent values are -1.
struct ValueRecord {
  std::int32_t value = -1;
  std::array<std::int32_t, 3> extra{-1, -1, -1};
  bool operator==(const ValueRecord&) const = default;
};

// Reply of command 0x45 with sub-command 0.
struct SettingsRecord {
  std::uint8_t first = 0;
  bool firstFlag = false;
  std::uint8_t second = 0;
  bool bit0Set = false;
  bool bit1Clear = false;
  bool secondFlag = false;
  std::uint8_t third = 0;
  bool operator==(const SettingsRecord&) const = default;
};

// Entry of command 0x45 with sub-commands 2 and 3.
struct SettingsEntry {
  std::uint8_t first = 0, second = 0;
  std::array<std::uint8_t, 8> bytes{};
  bool operator==(const SettingsEntry&) const = default;
};

// The caller's values of the 0x45 settings write.
struct SettingsWrite {
  std::uint8_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
  bool firstFlag = false, secondFlag = false;
};

}  // namespace lx::lxsp

class SerialCommLxsp : public SerialComm {
 public:
  static constexpr int kRetries = 3;
  static constexpr std::uint32_t kDelayMs = 100;

  SerialCommLxsp();
  ~SerialCommLxsp() override = default;

  virtual int TransactFrame(std::span<const std::uint8_t> frame, std::uint8_t* reply,
                            std::size_t replySize, std::uint8_t expectedCode,
                            std::uint32_t timeoutMs, int retries, std::uint32_t delayMs);
  virtual int TransactFrameAny(std::span<const std::uint8_t> frame, std::uint8_t* reply,
                               std::size_t replySize, const std::uint8_t* expectedCodes,
                               std::size_t codeCount, std::uint32_t timeoutMs, int retries,
                               std::uint32_t delayMs);
  // Sleeps (4761600 / baud) + 100 ms, then drops what came.
  virtual void WaitIdle();

  static void SetChecksum(std::uint8_t* frame);
  static bool VerifyChecksum(const std::uint8_t* frame);
  int SendFrame(std::span<const std::uint8_t> frame);
  int ReceiveOne(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs);
  int ReceiveExpect(std::uint8_t* buffer, std::size_t size, const std::uint8_t* expectedCodes,
                    std::size_t codeCount, std::uint32_t timeoutMs);
  int ReceiveExpect(std::uint8_t* buffer, std::size_t size, std::uint8_t expectedCode,
                    std::uint32_t timeoutMs);
  int ReceiveAck(std::uint32_t timeoutMs);
  // Waits for a frame of code 0x7E into the caller's buffer.
  int ReceiveExpect7E(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs);
  int TransactDefault(std::span<const std::uint8_t> frame, std::uint32_t timeoutMs, int retries,
                      std::uint32_t delayMs);
  // The replies of `expected` to a command sent once, read one by one, each within timeoutMs,
  // while `onReply(reply, more)` answers 0 and sets `more`. A failed reception or a failure of
  // onReply ends it with that result; a series past its bounds ends with kReplySeriesTooLong
  // after the line has gone idle.
  template <typename OnReply>
  int ReceiveSeries(std::uint8_t expected, std::uint32_t timeoutMs, OnReply onReply);

  static bool IsErrorFrame(const std::uint8_t* frame);
  static bool IsBusyError(const std::uint8_t* frame);
  static int MapErrorFrame(const std::uint8_t* frame);
  static int MapFrameStatus(int frameStatus);
  static const char* SerialStatusName(int status);
  // The idle wait in milliseconds for a baud rate.
  static std::uint32_t IdleWaitMs(std::uint32_t baud);

  // Tests of a 32-bit type number.
  static bool IsType353(std::uint32_t type) { return type == 353; }
  static bool IsType666(std::uint32_t type) { return type == 666; }
  static bool IsType833(std::uint32_t type) { return type == 833; }
  static bool IsType666Or833(std::uint32_t type) { return type == 666 || type == 833; }
  // Any of 263, 353, 374, 529, 666 and 833.
  static bool IsListedType(std::uint32_t type);

  // Typed commands; each returns its status. Unless said otherwise: 3 retries, 100 ms apart.
  // 0x03: the time record.
  int ReadTime(const lx::lxsp::Address& address, lx::lxsp::TimeRecord& time,
               std::uint32_t timeoutMs);
  int WriteTime(const lx::lxsp::Address& address, const lx::lxsp::TimeRecord& time,
                std::uint32_t timeoutMs);
  // Commands of one value byte answered by the acknowledgement: 0x06 (200 ms), 0x40 (5000 ms),
  // 0x42 (the caller's time-out), 0x43 (500 ms).
  int Command06(const lx::lxsp::Address& address, std::uint8_t value);
  int Command40(const lx::lxsp::Address& address, std::uint8_t value);
  int Command42(const lx::lxsp::Address& address, std::uint8_t value, std::uint32_t timeoutMs);
  int Command43(const lx::lxsp::Address& address, std::uint8_t value);
  // 0x41: a value and a text of at most 239 bytes; 15 retries, 200 ms apart.
  int Command41(const lx::lxsp::Address& address, std::uint8_t value, const std::string& text);
  // 0x10: two result bytes.
  int Read10(const lx::lxsp::Address& address, std::uint8_t& first, std::uint8_t& second);
  // 0x11: the module records.
  int ReadModules(const lx::lxsp::Address& address, std::vector<lx::lxsp::ModuleRecord>& modules);
  // 0x12: the status record.
  int ReadStatusRecord(const lx::lxsp::Address& address, lx::lxsp::StatusRecord& record);
  // 0x13.
  int Read13(const lx::lxsp::Address& address, lx::lxsp::ValueRecord& record);
  // 0x15 with flag 1 or 0, in as many parts as the peer sends; sent once, without retries.
  // A record's first two bytes, device code and application flag, give its kind and number
  // (number = code & 0x0F; below 16 APP with the flag, else BOOT; from 16 on PLD or CPLD).
  int ReadVersionRecords(const lx::lxsp::Address& address, std::uint8_t flag,
                         std::vector<CVersionListEntry>& entries);
  // 0x15 (flag 1, else flag 0), then 0x11 for the modules that reported no version record.
  int ReadVersionList(const lx::lxsp::Address& address, std::vector<CVersionListEntry>& entries);
  // 0x44: read and write of one value.
  int Read44(const lx::lxsp::Address& address, std::uint8_t& value);
  int Write44(const lx::lxsp::Address& address, std::uint8_t value);
  // 0x45 sub-commands 0 (read), 2 (read entries), 3 (write entries) and 1 (write settings).
  int Read45(const lx::lxsp::Address& address, lx::lxsp::SettingsRecord& record,
             std::uint32_t timeoutMs);
  int Read45Entries(const lx::lxsp::Address& address, std::vector<lx::lxsp::SettingsEntry>& entries,
                    std::uint32_t timeoutMs);
  int Write45Entries(const lx::lxsp::Address& address,
                     std::span<const lx::lxsp::SettingsEntry> entries, std::uint32_t timeoutMs);
  int Write45Settings(const lx::lxsp::Address& address, const lx::lxsp::SettingsWrite& settings,
                      std::uint32_t timeoutMs);
  // 0x4C, answered by 0x93; status only.
  int Command4C(const lx::lxsp::Address& address, std::uint8_t value);
  // 0x4E.
  int Command4E(const lx::lxsp::Address& address);
  // 0x4F sub-command 20: kind 1 sends the value, kind 2 also the second value; any other kind
  // gives 9 without sending.
  int Set4F(const lx::lxsp::Address& address, int kind, std::uint8_t value, std::uint8_t second,
            std::uint32_t timeoutMs);
  // 0x4F sub-command 21: the value in reply byte 9.
  int Read4F(const lx::lxsp::Address& address, std::uint8_t selector, std::uint8_t& value,
             std::uint32_t timeoutMs);
  // 0x4F sub-command 22: the data byte goes out only for kinds 1 and 3.
  int Command4F22(const lx::lxsp::Address& address, std::uint8_t kind, std::uint8_t data);

  // Memory access (command 0x08): reads and writes split into chunks of at most 200 bytes.
  int ReadMemory(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                 std::size_t count, std::vector<std::uint8_t>& data, std::uint32_t timeoutMs);
  int WriteMemory(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                  std::span<const std::uint8_t> data, std::uint32_t timeoutMs);
  // Words assembled most significant byte first.
  int ReadMemoryWords(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                      std::size_t count, std::vector<std::uint32_t>& words,
                      std::uint32_t timeoutMs);
  int WriteMemoryWords(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                       std::span<const std::uint32_t> words, std::uint32_t timeoutMs);

 private:
  using Reply = std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes>;

  // Builds and sends one typed command: through TransactDefault when the acknowledgement is
  // awaited, else through TransactFrame into `reply`. Data that make n exceed 241 give 1
  // without sending.
  int Command(const lx::lxsp::Address& address, std::uint8_t code,
              std::span<const std::uint8_t> data, std::uint8_t expected, std::uint32_t timeoutMs,
              Reply& reply, int retries = kRetries, std::uint32_t delayMs = kDelayMs);
  int Command(const lx::lxsp::Address& address, std::uint8_t code,
              std::span<const std::uint8_t> data, std::uint8_t expected, std::uint32_t timeoutMs);
  int ReadMemoryChunk(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                      std::uint8_t count, std::vector<std::uint8_t>& data,
                      std::uint32_t timeoutMs);
};

template <typename OnReply>
int SerialCommLxsp::ReceiveSeries(std::uint8_t expected, std::uint32_t timeoutMs,
                                  OnReply onReply) {
  const auto deadline = std::chrono::steady_clock::now() + lx::lxsp::kSeriesTimeLimit;
  for (std::size_t count = 0;; ++count) {
    if (count == lx::lxsp::kMaxSeriesReplies || std::chrono::steady_clock::now() >= deadline) {
      WaitIdle();
      return lx::lxsp::kReplySeriesTooLong;
    }
    std::array<std::uint8_t, lx::lxsp::kReplyBufferBytes> reply{};
    if (int status = ReceiveExpect(reply.data(), reply.size(), expected, timeoutMs);
        status != lx::lxsp::kSuccess) {
      return status;
    }
    bool more = false;
    if (int status = onReply(reply.data(), more); status != lx::lxsp::kSuccess || !more) {
      return status;
    }
  }
}
