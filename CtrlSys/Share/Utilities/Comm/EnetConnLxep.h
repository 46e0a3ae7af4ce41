// The client end of an LXEP link: sends requests, waits for the matching reply (stale replies
// dropped, busy peers retried, UDP failures retried), reports in a CEnetConnLxepStatus, and
// offers the typed requests used towards routers, master-control processors and peer control
// systems. One request at a time per connection.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Utilities/Comm/EnetConnection.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Core/VersionListEntry.h"

struct LxepRecord {
  std::uint32_t key = 0;
  std::vector<std::uint32_t> values;
  bool operator==(const LxepRecord&) const = default;
};

using LxepQuad = std::array<std::uint8_t, 4>;  // a byte quadruple, first byte most significant

// One record of the list query (0x0008).
struct LxepListRecord {
  std::uint32_t value = 0;
  LxepQuad first{}, second{}, third{};
  bool operator==(const LxepListRecord&) const = default;
};

// One entry of the table read and write (0x0501, 0x0502).
struct LxepTableEntry {
  std::uint32_t first = 0, second = 0;
  LxepQuad third{}, fourth{};
  bool operator==(const LxepTableEntry&) const = default;
};

using LxepEntry24 = std::array<std::uint8_t, 24>;  // caller's entry of the entry write (0x0007)

class CEnetConnLxep : public CEnetConnection {
 public:
  static constexpr int kTypedRetries = 3;
  static constexpr std::uint32_t kTypedDelayMs = 10;
  static constexpr std::size_t kMaxRecordsPerRequest = 255;
  static constexpr std::size_t kMaxPairsPerRequest = 255;

  ~CEnetConnLxep() override = default;

  void SetAutoReconnect(bool on) { m_autoReconnect = on; }
  bool GetAutoReconnect() const { return m_autoReconnect; }
  void SetConnected(bool on) { m_connected = on; }
  bool GetConnected() const { return m_connected; }
  void SetSourceId(std::int32_t id) { m_sourceId = id; }
  std::int32_t GetSourceId() const { return m_sourceId; }

  // The status code an error reply's error code stands for.
  static std::int32_t MapErrorReplyCode(std::uint32_t errorCode);
  // The status of an error reply (code 0x80000000) with `errorCode`: never success, so that an
  // error reply with code 0, or one too short to carry a code, is a failure.
  static std::int32_t ErrorReplyStatus(std::uint32_t errorCode);
  // "E<n>,<address>[,[T]<time-out>]" or a bare address; address out in network order.
  static bool ParseInitString(const std::string& text, std::uint32_t& address,
                              std::uint32_t& timeoutMs);
  // "E...,...,H..<port>": the port from the last field's fourth character.
  static bool ParseCustomPort(const std::string& text, std::uint16_t& port);

  // Builds a request: header (the source identifier set on the connection, the next sequence
  // number, total length, code) and the body words, all in network order.
  std::vector<std::uint32_t> BuildRequest(std::uint32_t code,
                                          std::span<const std::uint32_t> body);

  // Sends one request (network order) and leaves the matching reply in `reply` with its first
  // five words still in network order. True on status 0.
  bool SendAndReceive(std::span<const std::uint32_t> request, std::span<std::uint32_t> reply,
                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs, int retries,
                      std::uint32_t delayMs);
  // SendAndReceive, then the sequence check and the reply code; the first five words are
  // converted to host order.
  bool Transact(std::span<const std::uint32_t> request, std::uint32_t expectedCode,
                std::span<std::uint32_t> reply, CEnetConnLxepStatus& status,
                std::uint32_t timeoutMs, int retries, std::uint32_t delayMs);
  // As Transact into a reply buffer of 8192 bytes, resized to the reply's length in words.
  bool Transact(std::span<const std::uint32_t> request, std::uint32_t expectedCode,
                std::vector<std::uint32_t>& reply, CEnetConnLxepStatus& status,
                std::uint32_t timeoutMs, int retries, std::uint32_t delayMs);
  bool TransactExpectAck(std::span<const std::uint32_t> request, CEnetConnLxepStatus& status,
                         std::uint32_t timeoutMs, int retries, std::uint32_t delayMs);
  // Expects 0x80000002; words 5, 6 and the values are converted to host order.
  bool ValuesTransact(std::span<const std::uint32_t> request, std::vector<std::uint32_t>& reply,
                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs, int retries,
                      std::uint32_t delayMs);
  // Also returns the result word and appends the values.
  bool ValuesTransact(std::span<const std::uint32_t> request, std::uint32_t& result,
                      std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                      std::uint32_t timeoutMs, int retries, std::uint32_t delayMs);
  // As above, failing (error ID 1) when the reply's count is not `expectedCount`.
  bool ValuesTransact(std::span<const std::uint32_t> request, std::size_t expectedCount,
                      std::uint32_t& result, std::vector<std::uint32_t>& values,
                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs, int retries,
                      std::uint32_t delayMs);
  // Expects 0x80000003 with as many records as keys were sent.
  bool RecordsTransact(std::span<const std::uint32_t> request, std::size_t keysSent,
                       std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                       std::uint32_t timeoutMs);

  // Typed requests (3 retries, 10 ms apart, the caller's time-out).
  // 0x0002: records of at most two values; the list form splits into several requests.
  bool WriteRecords(std::uint32_t param, std::span<const LxepRecord> records,
                    std::uint32_t& result, std::vector<std::uint32_t>& values,
                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0002 records (key, 2, first + i, second) for i in [0, count).
  bool WriteRecordRun(std::uint32_t param, std::uint32_t key, std::uint32_t firstStart,
                      std::uint32_t count, std::uint32_t second, std::uint32_t& result,
                      std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                      std::uint32_t timeoutMs);
  // 0x0002 one record of six values; success only on result 0 and one value 0.
  bool WriteRecordSix(std::uint32_t param, std::uint32_t key,
                      const std::array<std::uint32_t, 6>& six, CEnetConnLxepStatus& status,
                      std::uint32_t timeoutMs);
  // 0x0003: one record per key.
  bool QueryRecords(std::uint32_t param, std::span<const std::uint32_t> keys,
                    std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
  bool QueryRecordSix(std::uint32_t param, std::uint32_t key, std::array<std::uint32_t, 6>& six,
                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0004: all records.
  bool QueryAllRecords(std::uint32_t param, std::vector<LxepRecord>& records, bool convert,
                       CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0004 with param 256: every record must carry exactly two values.
  bool QueryAllPairs(std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                     std::uint32_t timeoutMs);
  // 0x0006: one record per pair, at most 255 pairs per request.
  bool QueryPairs(std::uint32_t param,
                  std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                  std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                  std::uint32_t timeoutMs);
  // 0x0006 pairs (first, secondStart + i); each answer must echo its pair and carry two
  // values; returns the second values.
  bool QueryPairRun(std::uint32_t param, std::uint32_t first, std::uint32_t secondStart,
                    std::uint32_t count, std::vector<std::uint32_t>& seconds,
                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0007: 1 to 511 entries.
  bool WriteEntries(std::span<const LxepEntry24> entries, std::uint32_t& result,
                    std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
  // 0x0008.
  bool QueryList(std::vector<LxepListRecord>& records, CEnetConnLxepStatus& status,
                 std::uint32_t timeoutMs);
  // 0x0500: the device's version list, one entry per reported item.
  bool ReadVersionList(std::vector<CVersionListEntry>& entries, CEnetConnLxepStatus& status,
                       std::uint32_t timeoutMs);
  // 0x0500: the active application entry (the last one when several are active); false
  // when there is none.
  bool ReadActiveApplication(CVersionListEntry& entry, CEnetConnLxepStatus& status,
                             std::uint32_t timeoutMs);
  // 0x0501 and 0x0502.
  bool ReadTable(std::vector<LxepTableEntry>& entries, CEnetConnLxepStatus& status,
                 std::uint32_t timeoutMs);
  bool WriteTable(std::span<const LxepTableEntry> entries, CEnetConnLxepStatus& status,
                  std::uint32_t timeoutMs);
  // 0x0700: the reply's result word; non-zero gives status 40.
  bool SendTextCommand(std::uint32_t p1, std::uint32_t p2, std::uint32_t p3, bool flag,
                       const std::string& text, std::uint32_t& result,
                       CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0701.
  bool Select(std::uint32_t param, CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0702 and 0x0703.
  bool ReadValues(std::uint32_t param, std::uint32_t count, std::vector<std::uint32_t>& values,
                  CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  bool WriteValues(std::uint32_t param, std::span<const std::uint32_t> values,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  // 0x0704, in as many parts as the peer sends; encoding 1 appends UTF-16 units.
  bool ReadText(std::uint32_t param, std::u16string& text, CEnetConnLxepStatus& status,
                std::uint32_t timeoutMs);
  // 0x0705.
  bool WritePair(std::uint32_t p1, std::uint32_t p2, CEnetConnLxepStatus& status,
                 std::uint32_t timeoutMs);
  // 0x1000 and 0x4000 return the status code.
  std::int32_t ReadStatusWords(std::vector<std::uint32_t>& values, std::uint32_t timeoutMs);
  std::int32_t DetectRouter(std::uint32_t timeoutMs);
  // 0x5000: at most 2043 values; a longer reply (up to 64 KiB) is cut to them.
  bool QueryValues(std::uint32_t param, std::vector<std::uint32_t>& values,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs);
  bool QueryFirstValue(std::uint32_t& value, CEnetConnLxepStatus& status,
                       std::uint32_t timeoutMs);

 protected:
  // Reads one reply into `reply` (first 20 bytes, then the rest over TCP).
  bool ReceiveReply(std::span<std::uint32_t> reply, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs);
  // The next part of a multi-part reply (TCP only).
  bool ReceiveNextReply(std::span<std::uint32_t> reply, std::uint32_t expectedCode,
                        CEnetConnLxepStatus& status, std::uint32_t timeoutMs);

 private:
  std::uint32_t NextSequence() { return ++m_sequence; }
  std::vector<std::uint32_t> BuildRequestAs(std::uint32_t source, std::uint32_t sequence,
                                            std::uint32_t code,
                                            std::span<const std::uint32_t> body);
  bool SendRequest(std::span<const std::uint32_t> request, CEnetConnLxepStatus& status);
  bool ReplyTextPart(std::span<const std::uint32_t> reply, std::uint32_t requestParam,
                     std::u16string& text, bool& more, CEnetConnLxepStatus& status);
  std::int32_t SimpleExchange(std::uint32_t code, std::uint32_t expectedCode,
                              std::size_t replyBytes, std::vector<std::uint32_t>* values,
                              std::uint32_t timeoutMs);

  bool m_autoReconnect = false;
  bool m_connected = false;
  std::int32_t m_sourceId = 0;
  std::uint32_t m_sequence = 0;  // wraps; unsigned so that the wrap is defined
};
