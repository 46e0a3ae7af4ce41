// The requests of the router configuration tool (settings, tables, downloads).
#include <algorithm>

#include "Utilities/LxspRouter/LxspFrameFields.h"
#include "Utilities/LxspRouter/SerialCommLxspRtr.h"

using namespace lx::lxsp;
using namespace lx::lxsprtr;
using namespace lx::lxsprtr::fields;

namespace {

// Requests here build a data block and send it under a command code by one of three routes.
// Request brings back one reply for the caller to check and decode, Acknowledged needs no reply
// data, and ReadFrames hands the frames of a longer answer to a lambda. Download cuts long data
// into frames and passes them to Acknowledged one after the other. Results are status codes,
// kSuccess when all went well. The fixed indices rely on the frame layout: address in bytes 1 to
// 4, length in byte 5, code in byte 6, data from byte 7.
constexpr std::uint32_t kToolTimeoutMs = 500;
// A reply code is its request code with the top bit set: 0x12 is answered by 0x92, 0x47 by 0xC7.
constexpr std::uint8_t kStatus = 0x12, kStatusReply = 0x92;
constexpr std::uint8_t kConfig = 0x47, kConfigReply = 0xC7;
constexpr std::uint8_t kTable = 0x48, kTableReply = 0xC8;
// The reply 0xC9 also answers sub-command 6 of 0x12 and the whole of 0x4B, so it is not tied to
// 0x49.
constexpr std::uint8_t kMcSetting = 0x49, kSettingReply = 0xC9;
constexpr std::uint8_t kMcWords = 0x4A, kMcWordsReply = 0xCA;
constexpr std::uint8_t kCommand4B = 0x4B;
constexpr std::uint8_t kUnit = 0x4F, kUnitReply = 0xCF;
constexpr std::uint8_t kCommand5C = 0x5C;
constexpr std::size_t kConfigRecordBytes = 16;

// Whether the data from byte 7 begin with `echo`.
bool Echoes(const std::uint8_t* frame, std::span<const std::uint8_t> echo) {
  // The length test must come first: it keeps std::equal from comparing bytes beyond the received
  // frame.
  return Has(frame, kData, echo.size()) && std::equal(echo.begin(), echo.end(), frame + kData);
}

// Builds the sub-command byte followed by the values as 16-bit words, so four values give 1 + 4 *
// 2 = 9 data bytes.
template <std::size_t N>
std::vector<std::uint8_t> SubAndValues(std::uint8_t sub, const std::array<std::uint16_t, N>& values) {
  std::vector<std::uint8_t> data{sub};
  for (std::uint16_t v : values) Put(data, v);
  return data;
}

}  // namespace

int CSerialCommLxspRtr::Request(const Address& address, std::uint8_t code,
                                std::span<const std::uint8_t> data, std::uint8_t expected,
                                std::uint32_t timeoutMs, Reply& reply) {
  // The length byte counts the code as well as the data, hence the + 1. Data that are too long are
  // refused before anything is sent.
  if (data.size() + 1 > kMaxLength) return kUnknownFailure;
  const auto frame = MakeFrame(address, code, data);
  return TransactFrame(frame, reply.data(), reply.size(), expected, timeoutMs, kRetries, kDelayMs);
}

// For commands whose answer carries nothing to decode: no reply buffer or expected code is passed,
// and TransactDefault judges the answer.
int CSerialCommLxspRtr::Acknowledged(const Address& address, std::uint8_t code,
                                     std::span<const std::uint8_t> data, std::uint32_t timeoutMs) {
  if (data.size() + 1 > kMaxLength) return kUnknownFailure;
  return TransactDefault(MakeFrame(address, code, data), timeoutMs, kRetries, kDelayMs);
}

// Sends the frames strictly in order and stops at the first one that fails. Frames acknowledged
// before that are not taken back, so after an error the unit may hold part of the data.
template <typename FrameData>
int CSerialCommLxspRtr::Download(const Address& address, std::uint8_t code,
                                 std::span<const std::uint8_t> bytes, FrameData frameData) {
  // Rounds up: 300 bytes in frames of 128 give (300 + 127) / 128 = 3. The minimum of 1 means that
  // empty input still sends one frame, with an empty chunk.
  const std::size_t frames = std::max<std::size_t>(1, (bytes.size() + kMaxDownloadFrame - 1) / kMaxDownloadFrame);
  // The frames-remaining counter is a single byte. The limit also keeps the offsets, at most 254 *
  // 128 = 32512, within the 16 bits the callers put them in.
  if (frames > 0xFF) return kUnknownFailure;
  for (std::size_t i = 0; i < frames; ++i) {
    // The last chunk takes what is left, for 300 bytes 300 - 256 = 44.
    const auto chunk = bytes.subspan(i * kMaxDownloadFrame,
                                     std::min(kMaxDownloadFrame, bytes.size() - i * kMaxDownloadFrame));
    // The counter runs down to 0 on the last frame; three frames carry 2, 1, 0.
    const auto data = frameData(static_cast<std::uint8_t>(frames - 1 - i), i * kMaxDownloadFrame, chunk);
    if (const int status = Acknowledged(address, code, data, kToolTimeoutMs); status != kSuccess) {
      return status;
    }
  }
  return kSuccess;
}

int CSerialCommLxspRtr::ReadByteList(const Address& address, std::vector<std::uint8_t>& list,
                                     std::uint32_t timeoutMs) {
  const std::uint8_t data[] = {7};
  Reply r{};
  if (const int status = Request(address, kStatus, data, kStatusReply, timeoutMs, r); status != kSuccess) {
    return status;
  }
  // The order matters: byte 8 must be known to be in the frame before its value is used as the
  // length of the list. The caller's list is untouched if any check fails.
  if (!Echoes(r.data(), data) || !Has(r.data(), 8, 1) || !Has(r.data(), 9, r[8])) return Invalid();
  list.assign(r.begin() + 9, r.begin() + 9 + r[8]);
  return kSuccess;
}

// Sent under the status code 0x12 but answered with 0xC9, not 0x92. The reply repeats the six data
// bytes at 7 to 12, and the two result bytes follow at 13 and 14.
int CSerialCommLxspRtr::WriteFiveValues(const Address& address, const std::array<std::uint8_t, 5>& values,
                                        std::array<std::uint8_t, 2>& result, std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data{6};
  data.insert(data.end(), values.begin(), values.end());
  Reply r{};
  if (const int status = Request(address, kStatus, data, kSettingReply, timeoutMs, r); status != kSuccess) {
    return status;
  }
  if (!Echoes(r.data(), data) || !Has(r.data(), 13, 2)) return Invalid();
  result = {r[13], r[14]};
  return kSuccess;
}

// An empty data block asks for the records, whereas WriteConfigRecords starts its data with 1
// under the same code. The outputs are set after all checks have passed.
int CSerialCommLxspRtr::ReadConfigRecords(const Address& address, bool& first, bool& second,
                                          std::vector<ConfigRecord>& records) {
  Reply r{};
  if (const int status = Request(address, kConfig, {}, kConfigReply, kToolTimeoutMs, r); status != kSuccess) {
    return status;
  }
  // The count is bounded before it sizes anything. Two records, for example, need 2 * 16 = 32
  // bytes from byte 10.
  if (!Has(r.data(), kData, 3) || r[9] > kMaxConfigRecords || !Has(r.data(), 10, r[9] * kConfigRecordBytes)) {
    return Invalid();
  }
  first = r[7] != 0;
  second = r[8] != 0;
  records.resize(r[9]);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy_n(r.begin() + 10 + static_cast<long>(i * kConfigRecordBytes), kConfigRecordBytes, records[i].begin());
  }
  return kSuccess;
}

int CSerialCommLxspRtr::WriteConfigRecords(const Address& address, std::uint8_t first, std::uint8_t second,
                                           const std::vector<ConfigRecord>& records) {
  if (records.size() > kMaxConfigRecords) return kUnknownFailure;
  // Four leading bytes, then 16 for each record: three records make 4 + 48 = 52 data bytes.
  std::vector<std::uint8_t> data{1, first, second, static_cast<std::uint8_t>(records.size())};
  for (const ConfigRecord& record : records) data.insert(data.end(), record.begin(), record.end());
  return Acknowledged(address, kConfig, data, kToolTimeoutMs);
}

// Entries are appended frame by frame, so the list is cleared first. After an error it can still
// hold entries of the frames accepted so far; value is that of the latest accepted frame.
int CSerialCommLxspRtr::ReadTableList(const Address& address, std::uint8_t& value,
                                      std::vector<std::uint8_t>& list) {
  list.clear();
  const std::uint8_t data[] = {0};
  return ReadFrames(MakeFrame(address, kTable, data), kTableReply, kToolTimeoutMs, false, kData,
                    [&](const std::uint8_t* f) {
                      // Byte 12 is the number of entries in this frame and must be checked for
                      // presence before it is used as a length.
                      if (!Has(f, 9, 1) || !Has(f, 12, 1) || !Has(f, 13, f[12])) return Invalid();
                      value = f[9];
                      list.insert(list.end(), f + 13, f + 13 + f[12]);
                      return static_cast<int>(kSuccess);
                    });
}

int CSerialCommLxspRtr::DownloadTable(const Address& address, std::uint8_t table,
                                      std::span<const std::uint8_t> values) {
  return Download(address, kTable, values, [&](std::uint8_t remaining, std::size_t offset, auto chunk) {
    std::vector<std::uint8_t> data{1, remaining, 0, table};
    // Positions in the table count from 1: the frames of a 300-byte table start at 1, 129 and 257.
    Put(data, static_cast<std::uint16_t>(offset + 1));
    data.push_back(static_cast<std::uint8_t>(chunk.size()));
    data.insert(data.end(), chunk.begin(), chunk.end());
    return data;
  });
}

// Succeeds only if the reply repeats the sub-command and all four values, unlike McSetting7 and
// McSetting8, which are content with an acknowledgement.
int CSerialCommLxspRtr::McSetting3(const Address& address, const std::array<std::uint16_t, 4>& values,
                                   std::uint32_t timeoutMs) {
  const auto data = SubAndValues(3, values);
  Reply r{};
  if (const int status = Request(address, kMcSetting, data, kSettingReply, timeoutMs, r); status != kSuccess) {
    return status;
  }
  return Echoes(r.data(), data) ? kSuccess : Invalid();
}

int CSerialCommLxspRtr::McSetting7(const Address& address, const std::array<std::uint16_t, 4>& values,
                                   std::uint32_t timeoutMs) {
  return Acknowledged(address, kMcSetting, SubAndValues(7, values), timeoutMs);
}

int CSerialCommLxspRtr::McSetting8(const Address& address, const std::array<std::uint16_t, 7>& values,
                                   std::uint32_t timeoutMs) {
  return Acknowledged(address, kMcSetting, SubAndValues(8, values), timeoutMs);
}

int CSerialCommLxspRtr::GetMcPairs(const Address& address, std::uint16_t first, std::uint16_t second,
                                   std::uint16_t count,
                                   std::vector<std::pair<std::uint16_t, std::uint16_t>>& pairs,
                                   std::uint32_t timeoutMs) {
  // Bounds the request so that the pairs, four bytes each, can come back in a single reply.
  if (count > kMaxMcPairs) return kUnknownFailure;
  std::vector<std::uint8_t> data{3};
  for (std::uint16_t v : {first, second, count}) Put(data, v);
  Reply r{};
  if (const int status = Request(address, kMcWords, data, kMcWordsReply, timeoutMs, r); status != kSuccess) {
    return status;
  }
  // The expected size follows from the requested count. Checking it before clearing leaves the
  // caller's pairs as they were when the reply is too short.
  if (!Has(r.data(), 11, 4 * std::size_t{count})) return Invalid();
  pairs.clear();
  // Pair i has its words at 11 + 4i and 13 + 4i, so the second pair is read from bytes 15 and 17.
  for (std::size_t i = 0; i < count; ++i) pairs.emplace_back(Word(r.data(), 11 + 4 * i), Word(r.data(), 13 + 4 * i));
  return kSuccess;
}

int CSerialCommLxspRtr::Command4B(const Address& address, std::uint8_t value,
                                  const std::array<std::uint8_t, 4>& bytes, std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data{value};
  data.insert(data.end(), bytes.begin(), bytes.end());
  Reply r{};
  // The reply buffer is needed for the transaction, but its contents are not passed on; the status
  // is the whole result.
  return Request(address, kCommand4B, data, kSettingReply, timeoutMs, r);
}

int CSerialCommLxspRtr::ReadUnitSettings(const Address& address, UnitSettings& settings,
                                         std::uint32_t timeoutMs) {
  constexpr std::uint8_t kSub = 0x10;
  constexpr std::uint8_t kReplyLength = 15;
  const std::uint8_t data[] = {kSub};
  Reply r{};
  if (const int status = Request(address, kUnit, data, kUnitReply, timeoutMs, r); status != kSuccess) {
    return status;
  }
  // A length of 15 is the code plus 14 data bytes, 7 to 20. This one test covers all the fixed
  // positions read below, which is why no Has calls follow.
  if (r[5] != kReplyLength) return kErrorCountError;
  if (r[7] != kSub) return Invalid();
  settings.first = r[8];
  settings.second = r[9];
  // The four words occupy bytes 10 to 17, which puts the last setting at byte 18.
  for (std::size_t i = 0; i < 4; ++i) settings.values[i] = Word(r.data(), 10 + 2 * i);
  settings.last = r[18];
  return kSuccess;
}

int CSerialCommLxspRtr::WriteUnitSettings(const Address& address, const std::array<std::uint16_t, 5>& values,
                                          std::uint8_t byte, std::uint32_t timeoutMs) {
  auto data = SubAndValues(0x11, values);
  // With the sub-command and five words this makes 1 + 10 + 3 = 14 data bytes, as many as the read
  // reply has.
  data.insert(data.end(), {byte, 0, 0});
  return Acknowledged(address, kUnit, data, timeoutMs);
}

// Flags are gathered over all frames of the answer, so an error can leave those of earlier frames
// in the list.
int CSerialCommLxspRtr::ReadPortFlags(const Address& address, std::uint16_t first, std::uint16_t second,
                                      std::vector<PortFlags>& flags) {
  constexpr std::uint8_t kSub = 0x12;
  flags.clear();
  std::vector<std::uint8_t> data{kSub};
  Put(data, first);
  Put(data, second);
  return ReadFrames(MakeFrame(address, kUnit, data), kUnitReply, kToolTimeoutMs, false, 8,
                    [&](const std::uint8_t* f) {
                      // A reply to another sub-command gets its own status, kErrorInvalidData,
                      // after the line has been left to go idle. Callers can tell it from the
                      // Invalid() result below.
                      if (f[7] != kSub) {
                        WaitIdle();
                        return static_cast<int>(kErrorInvalidData);
                      }
                      // The count here is a 16-bit word at bytes 11 and 12, with one flag byte per
                      // port from byte 13.
                      if (!Has(f, 11, 2) || !Has(f, 13, Word(f, 11))) return Invalid();
                      for (std::size_t i = 0; i < Word(f, 11); ++i) {
                        const std::uint8_t b = f[13 + i];
                        // Bits 2, 3 and 7 are ignored. For example 0x13 sets the first three
                        // flags, and 0x40 just the fifth.
                        flags.push_back({(b & 0x01) != 0, (b & 0x02) != 0, (b & 0x10) != 0, (b & 0x20) != 0,
                                         (b & 0x40) != 0});
                      }
                      return static_cast<int>(kSuccess);
                    });
}

int CSerialCommLxspRtr::DownloadUnitData(const Address& address, std::span<const std::uint8_t> bytes) {
  return Download(address, kUnit, bytes, [&](std::uint8_t remaining, std::size_t offset, auto chunk) {
    std::vector<std::uint8_t> data{0x13, remaining};
    // The offset counts from 0 here, unlike the position in DownloadTable, which counts from 1.
    Put(data, static_cast<std::uint16_t>(offset));
    data.push_back(0);
    data.push_back(static_cast<std::uint8_t>(chunk.size()));
    data.insert(data.end(), chunk.begin(), chunk.end());
    return data;
  });
}

int CSerialCommLxspRtr::Command5C(const Address& address, std::uint32_t timeoutMs) {
  const std::uint8_t data[] = {0};
  return Acknowledged(address, kCommand5C, data, timeoutMs);
}
