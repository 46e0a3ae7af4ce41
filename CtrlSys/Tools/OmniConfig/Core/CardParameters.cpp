#include "OmniConfig/Core/CardParameters.h"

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
  std::vector<std::uint32_t> body{group, 1, id, static_cast<std::uint32_t>(values.size())};
  body.insert(body.end(), values.begin(), values.end());
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  if (!conn.ValuesTransact(conn.BuildRequest(kRecordWrite, body), overall, results, status,
                           timeoutMs, kRetries, kRetryDelayMs)) {
    return false;
  }
  if (overall != 0 || results.size() != 1 || results[0] != 0) return InvalidData(status);
  return true;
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
    return status.m_status == lx::lxep::kStatusSuccess ? InvalidData(status) : false;
  }
  if (seconds.size() != 1) return InvalidData(status);
  value = seconds[0];
  return true;
}

std::uint32_t AddressWord(const AddressBytes& bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
         std::uint32_t{bytes[2]} << 8 | bytes[3];
}

AddressBytes AddressOf(std::uint32_t word) {
  return {static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
          static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
}

}  // namespace lx::omniconfig
