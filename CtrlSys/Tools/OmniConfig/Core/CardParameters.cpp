/*
 * Turns the card's settings into LXEP record requests and the replies back into values, refusing a
 * reply that does not match. WriteParameter puts the count word ahead of its values and hands over
 * to WriteParameterRecord, which sends the request. A read assigns the caller's output only after
 * the record has passed its checks, so a failed read leaves that output as it was. The name and
 * address functions are pure conversions between the card's 32-bit words and text or bytes.
 */
#include "OmniConfig/Core/CardParameters.h"

#include <algorithm>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kRecordWrite = 0x0002;
constexpr int kRetries = 3;
constexpr std::uint32_t kRetryDelayMs = 10;

bool InvalidData(CEnetConnLxepStatus& status) {
  status.m_status = lx::lxep::kStatusInvalidData;
  return false;
}

}  // namespace

bool WriteParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                    const std::vector<std::uint32_t>& values, CEnetConnLxepStatus& status,
                    std::uint32_t timeoutMs) {
  // Values {7, 9} go out as the record {2, 7, 9}.
  std::vector<std::uint32_t> record{static_cast<std::uint32_t>(values.size())};
  record.insert(record.end(), values.begin(), values.end());
  return WriteParameterRecord(conn, group, id, record, status, timeoutMs);
}

bool WriteParameterRecord(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                          const std::vector<std::uint32_t>& record, CEnetConnLxepStatus& status,
                          std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> body{group, 1, id};
  body.insert(body.end(), record.begin(), record.end());
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  if (!conn.ValuesTransact(conn.BuildRequest(kRecordWrite, body), overall, results, status,
                           timeoutMs, kRetries, kRetryDelayMs)) {
    return false;
  }
  // The exchange itself went through here, so a refusal by the card must be turned into a failing
  // status before false is returned.
  if (overall != 0 || results.size() != 1 || results[0] != 0) return InvalidData(status);
  return true;
}

bool WriteRecordsAccepted(CEnetConnLxep& conn, std::uint32_t group,
                          const std::vector<LxepRecord>& records, CEnetConnLxepStatus& status,
                          std::uint32_t timeoutMs) {
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  if (!conn.WriteRecords(group, records, overall, results, status, timeoutMs)) return false;
  // The sizes are compared as well because all_of is true for an empty list: a reply without
  // result codes would otherwise count as accepted.
  const bool taken = overall == 0 && results.size() == records.size() &&
                     std::ranges::all_of(results, [](std::uint32_t r) { return r == 0; });
  return taken || InvalidData(status);
}

bool ReadParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                   std::size_t minValues, std::vector<std::uint32_t>& values,
                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<LxepRecord> records;
  const std::uint32_t ids[] = {id};
  if (!conn.QueryRecords(group, ids, records, status, timeoutMs)) {
    // A reply with another record count leaves the status as the transport saw it.
    return status.m_status == lx::lxep::kStatusSuccess ? InvalidData(status) : false;
  }
  if (records.size() != 1 || records[0].key != id || records[0].values.size() < minValues) {
    return InvalidData(status);
  }
  values = records[0].values;
  return true;
}

bool ReadIndexedParameter(CEnetConnLxep& conn, std::uint32_t group, std::uint32_t id,
                          std::uint32_t index, std::uint32_t& value, CEnetConnLxepStatus& status,
                          std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> seconds;
  if (!conn.QueryPairRun(group, id, index, 1, seconds, status, timeoutMs)) {
    // False with a success status means that the exchange worked but the reply did not fit; the
    // caller must not see false beside success.
    return status.m_status == lx::lxep::kStatusSuccess ? InvalidData(status) : false;
  }
  if (seconds.size() != 1) return InvalidData(status);
  value = seconds[0];
  return true;
}

bool DecodeRouterName(const std::vector<std::uint32_t>& values, std::u16string& name) {
  // The longest name the card is given, its terminating zero counted.
  if (values.empty() || values[0] > kMaxRouterNameChars + 1) return false;
  const std::size_t count = values[0];
  // Two characters share a word, so an odd count rounds up: 3 characters need 2 words. The empty
  // test above keeps size() - 1 from wrapping.
  if ((count + 1) / 2 > values.size() - 1) return false;
  std::u16string text;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = values[1 + i / 2];
    const auto c = static_cast<char16_t>(i % 2 == 0 ? word >> 16 : word & 0xFFFF);
    if (c == 0) break;
    text.push_back(c);
  }
  name = std::move(text);
  return true;
}

// "AB" counts 3 characters with its zero, hence 2 words, and becomes {2, 3, 0x00410042, 0}. The
// result already starts with its count word, so it suits WriteParameterRecord; WriteParameter
// would put another count in front.
std::optional<std::vector<std::uint32_t>> EncodeRouterName(const std::u16string& name) {
  if (name.size() > kMaxRouterNameChars) return std::nullopt;
  const auto chars = static_cast<std::uint32_t>(name.size() + 1);  // the terminating zero
  const std::uint32_t words = (chars + 1) / 2;
  std::vector<std::uint32_t> values{words, chars};
  values.resize(2 + words, 0);
  for (std::size_t i = 0; i < name.size(); ++i) {
    // The OR relies on the zeros that resize filled in; they also supply the terminating zero and
    // the padding.
    values[2 + i / 2] |= std::uint32_t{name[i]} << (i % 2 == 0 ? 16 : 0);
  }
  return values;
}

// Bytes {1, 2, 3, 4} give 0x01020304, and AddressOf reverses it. Each byte is widened to unsigned
// before its shift, so a first byte of 128 or more does not reach an int's sign bit.
std::uint32_t AddressWord(const AddressBytes& bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

AddressBytes AddressOf(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace lx::omniconfig
