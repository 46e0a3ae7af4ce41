/*
 * Moves whole tables between the card and vectors over one LXEP connection. Crosspoint ranges go
 * through ReadRange, which asks chunk by chunk and checks each reply. The switch-point, audio and
 * machine-control tables share ReadTable and WriteTableRecords, so the public functions only
 * choose the table number and convert values. The level table comes in a single reply with its own
 * count. Failures are reported through the caller's status object, and a write can succeed as a
 * request while single records are refused.
 */
#include "OmniConfig/Core/BulkReads.h"

#include <arpa/inet.h>

#include <algorithm>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

// A reply carries the request's code with the top bit set: 146 is 0x92, so its reply is
// 0x80000092. The level table pair below follows the same rule.
constexpr std::uint32_t kReplyCode = 0x80000000u | kCrosspointRangeCode;
constexpr std::uint32_t kTableGroup = 0x20FF;
constexpr std::uint32_t kSwitchPointTable = 0x2004;
constexpr std::uint32_t kInputPolarity = 0x2000, kInputGain = 0x2001, kOutputMix = 0x2003;
constexpr std::uint32_t kMachineControlTable = 0x2002;
constexpr std::uint32_t kLevelTableCode = 89, kLevelTableReply = 0x80000059u;

// The values of entries first .. first + count - 1 of a table; exactly `count` or a failure.
bool ReadTable(CEnetConnLxep& conn, std::uint32_t table, std::uint32_t first,
               std::uint32_t count, std::vector<std::uint32_t>& values,
               CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  values.clear();
  if (conn.QueryPairRun(kTableGroup, table, first, count, values, status, timeoutMs) &&
      values.size() == count) {
    return true;
  }
  // A run that came back with the wrong number of values may still carry a success status, so it
  // is turned into invalid data here. A more specific failure status is left as it is.
  if (status.m_status == lx::lxep::kStatusSuccess) status.m_status = lx::lxep::kStatusInvalidData;
  values.clear();
  return false;
}

// Records (table, 2, index, value) in one multi-record write; the indexes the card refused.
bool WriteTableRecords(CEnetConnLxep& conn, const std::vector<LxepRecord>& records,
                       CEnetConnLxepStatus& status, std::uint32_t& overall,
                       std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> results;
  refused.clear();
  if (!conn.WriteRecords(kTableGroup, records, overall, results, status, timeoutMs)) {
    return false;
  }
  // Results are matched to records by position, and the entry index is the first value of the
  // record. The loop stops at the shorter list, so a result without a record is ignored.
  for (std::size_t i = 0; i < results.size() && i < records.size(); ++i) {
    if (results[i] != 0) refused.push_back(records[i].values[0]);
  }
  return true;
}
// Words 5 to 8 of a reply echo the request's four body words, so the records start at word 9.
constexpr std::size_t kFirstRecordWord = 9;

// Words is the record length belonging to the format number, and perChunk must keep nine words
// plus the records within the reply limit. For four words, 9 + 509 x 4 is 2045 words or 8180
// bytes; one record more would need 8196. For five words, 407 records take 8176 bytes.
template <std::size_t Words>
bool ReadRange(CEnetConnLxep& conn, std::uint32_t format, std::size_t perChunk,
               std::uint32_t first, std::uint32_t total, std::uint32_t selector,
               std::vector<std::array<std::uint32_t, Words>>& records,
               CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  records.clear();
  records.reserve(total);
  // The number of records already held is also the offset of the next request. With first 1 and
  // total 1000, the requests are 1 with 509 records, then 510 with 491. A total of 0 sends nothing
  // and returns true with the status untouched.
  while (records.size() < total) {
    const auto got = static_cast<std::uint32_t>(records.size());
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(total - got, perChunk));
    const std::uint32_t body[] = {format, selector, first + got, n};
    std::vector<std::uint32_t> reply;
    if (!conn.Transact(conn.BuildRequest(kCrosspointRangeCode, body), kReplyCode, reply, status,
                       timeoutMs, CEnetConnLxep::kTypedRetries, CEnetConnLxep::kTypedDelayMs)) {
      return false;
    }
    // Only the words from 5 on are converted here, and this has to happen before the echo is
    // compared with host-order values.
    for (std::size_t i = 5; i < reply.size(); ++i) reply[i] = ntohl(reply[i]);
    // The size test comes first because it guards the indexing of words 5 to 8 and the copying
    // below. Words beyond the last expected record are tolerated.
    const bool echoes = reply.size() >= kFirstRecordWord + std::size_t{n} * Words &&
                        reply[5] == format && reply[6] == selector && reply[7] == first + got &&
                        reply[8] == n;
    if (!echoes) {
      status.m_status = lx::lxep::kStatusInvalidData;
      return false;
    }
    // Records are added only after the whole chunk has passed the check, so the vector never holds
    // part of a chunk.
    for (std::uint32_t r = 0; r < n; ++r) {
      std::array<std::uint32_t, Words> record{};
      std::copy_n(reply.begin() + kFirstRecordWord + r * Words, Words, record.begin());
      records.push_back(record);
    }
  }
  return true;
}

}  // namespace

bool ReadCrosspointRange(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t total,
                         std::uint32_t selector, std::vector<CrosspointRecord>& records,
                         CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  return ReadRange<4>(conn, 2, kMaxRecordsPerChunk, first, total, selector, records, status,
                      timeoutMs);
}

bool ReadCrosspointRangeExt(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t total,
                            std::uint32_t selector, std::vector<CrosspointRecordExt>& records,
                            CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  return ReadRange<5>(conn, 3, kMaxExtRecordsPerChunk, first, total, selector, records, status,
                      timeoutMs);
}

SwitchPointEntry SwitchPointEntryOf(std::uint32_t raw) {
  const std::uint32_t b = raw & 0xFF;
  const auto bit = [b](int n) { return (b >> n) & 1u; };
  // Raw 0x61 has bits 0, 5 and 6 set and becomes {0x61, 1, 1, 1, 0, 0}. Higher bytes of the raw
  // value are dropped.
  return {b, bit(5), bit(6), bit(0), bit(1), bit(4)};
}

bool ReadSwitchPointEntries(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                            std::vector<SwitchPointEntry>& entries, CEnetConnLxepStatus& status,
                            std::uint32_t timeoutMs) {
  entries.clear();
  std::vector<std::uint32_t> values;
  if (!ReadTable(conn, kSwitchPointTable, first, count, values, status, timeoutMs)) return false;
  entries.reserve(count);
  for (std::uint32_t v : values) entries.push_back(SwitchPointEntryOf(v));
  return true;
}

bool WriteSwitchPointEntries(CEnetConnLxep& conn, std::uint32_t first,
                             const std::vector<SwitchPointEntry>& entries,
                             CEnetConnLxepStatus& status, std::uint32_t& overall,
                             std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  records.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Only element 0 is sent. The separate bits in elements 1 to 5 are not folded back, so a
    // changed flag has to be set in the raw byte to reach the card.
    records.push_back({kSwitchPointTable,
                       {first + static_cast<std::uint32_t>(i), entries[i][0] & 0xFF}});
  }
  return WriteTableRecords(conn, records, status, overall, refused, timeoutMs);
}

bool ReadAudioInputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                     std::vector<std::uint32_t>& gains, std::vector<bool>& inverted,
                     CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  inverted.clear();
  std::vector<std::uint32_t> polarity;
  // Gains are read first, and polarity is not asked for when that fails. If only the polarity read
  // fails, the gains stay filled while the inverted list is empty, so the two lists match in
  // length only after a true result.
  if (!ReadTable(conn, kInputGain, first, count, gains, status, timeoutMs) ||
      !ReadTable(conn, kInputPolarity, first, count, polarity, status, timeoutMs)) {
    return false;
  }
  for (std::uint32_t p : polarity) inverted.push_back(p != 0);
  return true;
}

bool ReadAudioOutputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                      std::vector<bool>& mixOn, CEnetConnLxepStatus& status,
                      std::uint32_t timeoutMs) {
  mixOn.clear();
  std::vector<std::uint32_t> values;
  if (!ReadTable(conn, kOutputMix, first, count, values, status, timeoutMs)) return false;
  for (std::uint32_t v : values) mixOn.push_back(v != 0);
  return true;
}

bool WriteAudioInputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                      std::uint32_t gain, bool inverted, CEnetConnLxepStatus& status,
                      std::uint32_t& overall, std::vector<std::uint32_t>& refused,
                      std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  // Each input takes two records, gain then polarity: first 3 and count 2 write gain 3, polarity
  // 3, gain 4, polarity 4. The card answers for each record, so an input refused for both appears
  // twice in the refused list.
  for (std::uint32_t i = first; i < first + count; ++i) {
    records.push_back({kInputGain, {i, gain}});
    records.push_back({kInputPolarity, {i, inverted ? 1u : 0u}});
  }
  return WriteTableRecords(conn, records, status, overall, refused, timeoutMs);
}

bool WriteAudioOutputs(CEnetConnLxep& conn, std::uint32_t first, std::uint32_t count,
                       std::uint32_t value, CEnetConnLxepStatus& status, std::uint32_t& overall,
                       std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  // The value goes out unchanged, whereas ReadAudioOutputs takes any nonzero value as on.
  for (std::uint32_t i = first; i < first + count; ++i) records.push_back({kOutputMix, {i, value}});
  return WriteTableRecords(conn, records, status, overall, refused, timeoutMs);
}

bool ReadMachineControlModes(CEnetConnLxep& conn, std::uint32_t count,
                             std::vector<std::uint32_t>& modes, CEnetConnLxepStatus& status,
                             std::uint32_t timeoutMs) {
  // Ports count from 1, so element 0 of the modes is port 1; WriteMachineControlModes adds 1 to
  // the vector index for the same reason.
  constexpr std::uint32_t kFirstPort = 1;
  return ReadTable(conn, kMachineControlTable, kFirstPort, count, modes, status, timeoutMs);
}

bool WriteMachineControlModes(CEnetConnLxep& conn, const std::vector<std::uint32_t>& modes,
                              CEnetConnLxepStatus& status, std::uint32_t& overall,
                              std::vector<std::uint32_t>& refused, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  for (std::size_t i = 0; i < modes.size(); ++i) {
    records.push_back({kMachineControlTable, {static_cast<std::uint32_t>(i + 1), modes[i]}});
  }
  return WriteTableRecords(conn, records, status, overall, refused, timeoutMs);
}

// Sends one request without a body and takes the count from word 5 and the eight-word records
// after it. Since records are appended, a caller that reads again has to empty the vector first to
// avoid duplicates.
bool ReadLevelTable(CEnetConnLxep& conn, std::vector<LevelRecord>& records,
                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  constexpr std::size_t kCountWord = 5, kFirstLevelWord = 6;
  std::vector<std::uint32_t> reply;
  if (!conn.Transact(conn.BuildRequest(kLevelTableCode, {}), kLevelTableReply, reply, status,
                     timeoutMs, CEnetConnLxep::kTypedRetries, CEnetConnLxep::kTypedDelayMs)) {
    return false;
  }
  for (std::size_t i = kCountWord; i < reply.size(); ++i) reply[i] = ntohl(reply[i]);
  const std::size_t count = reply.size() > kCountWord ? reply[kCountWord] : 0;
  // Whole records the reply has space for: 22 words leave 16 after the first six, so room is 2 and
  // a count of 3 is refused. The size test avoids an unsigned underflow on a short reply.
  const std::size_t room = reply.size() > kFirstLevelWord
                               ? (reply.size() - kFirstLevelWord) / std::tuple_size_v<LevelRecord>
                               : 0;
  // A reply without a count word would otherwise look like a count of 0, so its length is tested
  // separately to make it a failure rather than an empty table.
  if (reply.size() <= kCountWord || count > kMaxLevelRecords || count > room) {
    status.m_status = lx::lxep::kStatusInvalidData;
    return false;
  }
  for (std::size_t r = 0; r < count; ++r) {
    LevelRecord record{};
    std::copy_n(reply.begin() + static_cast<std::ptrdiff_t>(kFirstLevelWord + r * record.size()),
                record.size(), record.begin());
    records.push_back(record);
  }
  return true;
}

}  // namespace lx::omniconfig
