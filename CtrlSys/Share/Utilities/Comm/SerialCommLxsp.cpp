#include "Utilities/Comm/SerialCommLxsp.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <thread>

using namespace lx::lxsp;

namespace {

constexpr std::array<const char*, 30> kStatusNames{
    "success",
    "unknownFailure",
    "noCommChannel",
    "transmitFailure",
    "responseTimeout",
    "receivedByteCountGreaterThanMax",
    "invalidChecksum",
    "invalidDataInResponse",
    "errorMessage_undefined",
    "errorMessage_invalidData",
    "errorMessage_cannotExecute",
    "errorMessage_Checksum",
    "errorMessage_UnknownCommand",
    "errorMessage_CommPortOverrun",
    "errorMessage_CountError",
    "errorMessage_Unmapped",
    "errorMessage_Parity",
    "errorMessage_CommandNotSupported",
    "errorMessage_Busy",
    "errorMessage_SequenceError",
    "errorMessage_AsciiErrorMsg",
    "sourceLockedError",
    "sourceProtectedError",
    "destLockedError",
    "destProtectedError",
    "invalidSTX",
    "exceptionThrown",
    "bufferTooSmallForMessage",
    "unknownRecvError",
    "replySeriesTooLong",
};

constexpr std::uint8_t kMemoryCommand = 0x08;
constexpr std::uint8_t kMemoryReadReply = 0x88;

}  // namespace

namespace lx::lxsp {

std::vector<std::uint8_t> MakeFrame(const std::array<std::uint8_t, 4>& address, std::uint8_t code,
                                    std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> frame{kStart, address[0], address[1], address[2], address[3],
                                  static_cast<std::uint8_t>(data.size() + 1), code};
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(0);
  SerialCommLxsp::SetChecksum(frame.data());
  return frame;
}

}  // namespace lx::lxsp

SerialCommLxsp::SerialCommLxsp() { SetStartByte(true, kStart); }

namespace {
// Bytes 1 to 5 + n: address, length, code and data, not the start byte.
std::uint8_t FrameSum(const std::uint8_t* frame) {
  std::uint8_t sum = 0;
  for (std::size_t i = 1; i <= 5u + frame[5]; ++i) sum = static_cast<std::uint8_t>(sum + frame[i]);
  return sum;
}
}  // namespace

void SerialCommLxsp::SetChecksum(std::uint8_t* frame) { frame[6 + frame[5]] = FrameSum(frame); }

bool SerialCommLxsp::VerifyChecksum(const std::uint8_t* frame) {
  return frame[6 + frame[5]] == FrameSum(frame);
}

int SerialCommLxsp::SendFrame(std::span<const std::uint8_t> frame) {
  if (frame.size() < 7 || frame.size() < 7u + frame[5]) return kTransmitFailure;
  return Send(frame.data(), 7u + frame[5]) ? kSuccess : kTransmitFailure;
}

std::uint32_t SerialCommLxsp::IdleWaitMs(std::uint32_t baud) {
  return baud == 0 ? 100 : 4761600 / baud + 100;
}

void SerialCommLxsp::WaitIdle() {
  std::this_thread::sleep_for(std::chrono::milliseconds(IdleWaitMs(GetBaud())));
  DiscardInput(0);
}

int SerialCommLxsp::ReceiveOne(std::uint8_t* buffer, std::size_t size, std::uint32_t timeoutMs) {
  const int frame = ReceiveFrameStatus(buffer, size, timeoutMs);
  if (frame != kFrameOk) {
    if (frame != kFrameShort) WaitIdle();
    return MapFrameStatus(frame);
  }
  // The length counts the code byte, so a length of 0 is no frame at all.
  if (size < 7 || buffer[5] == 0 || buffer[5] > size - 7) {
    WaitIdle();
    return kByteCountTooBig;
  }
  if (!VerifyChecksum(buffer)) {
    WaitIdle();
    return kInvalidChecksum;
  }
  return kSuccess;
}

int SerialCommLxsp::ReceiveExpect(std::uint8_t* buffer, std::size_t size,
                                  const std::uint8_t* expectedCodes, std::size_t codeCount,
                                  std::uint32_t timeoutMs) {
  // Frames of other kinds are dropped, but they do not stretch the wait.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (std::uint32_t wait = timeoutMs;;) {
    if (int status = ReceiveOne(buffer, size, wait); status != kSuccess) return status;
    const std::uint8_t code = buffer[6];
    if (std::find(expectedCodes, expectedCodes + codeCount, code) != expectedCodes + codeCount) {
      return kSuccess;
    }
    if (IsErrorFrame(buffer)) {
      WaitIdle();
      return MapErrorFrame(buffer);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return kResponseTimeout;
    wait = static_cast<std::uint32_t>(left.count());
  }
}

int SerialCommLxsp::ReceiveExpect(std::uint8_t* buffer, std::size_t size,
                                  std::uint8_t expectedCode, std::uint32_t timeoutMs) {
  return ReceiveExpect(buffer, size, &expectedCode, 1, timeoutMs);
}

int SerialCommLxsp::ReceiveAck(std::uint32_t timeoutMs) {
  std::array<std::uint8_t, kReplyBufferBytes> reply{};
  return ReceiveExpect(reply.data(), reply.size(), kAck, timeoutMs);
}

int SerialCommLxsp::TransactFrameAny(std::span<const std::uint8_t> frame, std::uint8_t* reply,
                                     std::size_t replySize, const std::uint8_t* expectedCodes,
                                     std::size_t codeCount, std::uint32_t timeoutMs,
                                     int retries, std::uint32_t delayMs) {
  DiscardInput(0);
  int status = kUnknownFailure;
  for (int attempt = 0;;) {
    if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    status = SendFrame(frame);
    if (status == kSuccess) {
      status = ReceiveExpect(reply, replySize, expectedCodes, codeCount, timeoutMs);
    }
    ++attempt;
    if (status != kErrorBusy || attempt > retries) return status;
  }
}

int SerialCommLxsp::TransactFrame(std::span<const std::uint8_t> frame, std::uint8_t* reply,
                                  std::size_t replySize, std::uint8_t expectedCode,
                                  std::uint32_t timeoutMs, int retries, std::uint32_t delayMs) {
  return TransactFrameAny(frame, reply, replySize, &expectedCode, 1, timeoutMs, retries, delayMs);
}

int SerialCommLxsp::TransactDefault(std::span<const std::uint8_t> frame, std::uint32_t timeoutMs,
                                    int retries, std::uint32_t delayMs) {
  DiscardInput(0);
  std::array<std::uint8_t, kReplyBufferBytes> reply{};
  return TransactFrame(frame, reply.data(), reply.size(), kAck, timeoutMs, retries, delayMs);
}

bool SerialCommLxsp::IsErrorFrame(const std::uint8_t* frame) {
  return frame[6] == kErrorMessage || frame[6] == kSequenceError || frame[6] == kAsciiError;
}

bool SerialCommLxsp::IsBusyError(const std::uint8_t* frame) {
  return frame[6] == kErrorMessage && frame[5] >= 2 && frame[7] == kBusyErrorNumber;
}

int SerialCommLxsp::MapErrorFrame(const std::uint8_t* frame) {
  switch (frame[6]) {
    case kErrorMessage: {
      const std::uint8_t number = frame[5] >= 2 ? frame[7] : 0;
      return number >= 1 && number <= 10 ? 8 + number : kErrorUndefined;
    }
    case kSequenceError: return kErrorSequence;
    case kAsciiError: return kErrorAscii;
    default: return kUnknownFailure;
  }
}

int SerialCommLxsp::MapFrameStatus(int s) {
  switch (s) {
    case 0: case 2: case 3: case 5: case 6: case 7: return s;
    case 4: case 8: case 9: return kResponseTimeout;
    case 10: return 26;
    case 29: return 25;
    case 30: return 27;
    case 31: return 28;
    case kFrameTailShort: return kInvalidChecksum;  // the checksum the frame lacks
    default: return s >= 11 && s <= 27 ? s - 3 : kUnknownFailure;
  }
}

const char* SerialCommLxsp::SerialStatusName(int status) {
  return status >= 0 && static_cast<std::size_t>(status) < kStatusNames.size()
             ? kStatusNames[static_cast<std::size_t>(status)]
             : "";
}

int SerialCommLxsp::ReadMemoryChunk(const std::array<std::uint8_t, 4>& address,
                                    std::uint32_t start, std::uint8_t count,
                                    std::vector<std::uint8_t>& data, std::uint32_t timeoutMs) {
  if (count < 1 || count > kMaxMemoryChunk) return kUnknownFailure;
  const std::uint8_t body[] = {0,
                               static_cast<std::uint8_t>(start >> 24),
                               static_cast<std::uint8_t>(start >> 16),
                               static_cast<std::uint8_t>(start >> 8),
                               static_cast<std::uint8_t>(start),
                               count};
  Reply reply{};
  const int status = Command(address, kMemoryCommand, body, kMemoryReadReply, timeoutMs, reply);
  if (status != kSuccess) return status;
  // Byte 12 echoes the count; the data follow from byte 13 within the frame's own length.
  if (reply[5] < 7 || reply[12] != count || 6u + reply[5] < 13u + count) return kInvalidData;
  data.insert(data.end(), reply.begin() + 13, reply.begin() + 13 + count);
  return kSuccess;
}

int SerialCommLxsp::ReadMemory(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                               std::size_t count, std::vector<std::uint8_t>& data,
                               std::uint32_t timeoutMs) {
  if (count == 0) return kUnknownFailure;
  for (std::size_t done = 0; done < count;) {
    const auto chunk = static_cast<std::uint8_t>(std::min(kMaxMemoryChunk, count - done));
    const int status = ReadMemoryChunk(address, start + static_cast<std::uint32_t>(done), chunk,
                                       data, timeoutMs);
    if (status != kSuccess) return status;
    done += chunk;
  }
  return kSuccess;
}

int SerialCommLxsp::WriteMemory(const std::array<std::uint8_t, 4>& address, std::uint32_t start,
                                std::span<const std::uint8_t> data, std::uint32_t timeoutMs) {
  if (data.empty()) return kUnknownFailure;
  for (std::size_t done = 0; done < data.size();) {
    const std::size_t chunk = std::min(kMaxMemoryChunk, data.size() - done);
    const std::uint32_t at = start + static_cast<std::uint32_t>(done);
    std::vector<std::uint8_t> body{1, static_cast<std::uint8_t>(at >> 24),
                                   static_cast<std::uint8_t>(at >> 16),
                                   static_cast<std::uint8_t>(at >> 8),
                                   static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(chunk)};
    body.insert(body.end(), data.begin() + static_cast<std::ptrdiff_t>(done),
                data.begin() + static_cast<std::ptrdiff_t>(done + chunk));
    const int status = Command(address, kMemoryCommand, body, kAck, timeoutMs);
    if (status != kSuccess) return status;
    done += chunk;
  }
  return kSuccess;
}

int SerialCommLxsp::ReadMemoryWords(const std::array<std::uint8_t, 4>& address,
                                    std::uint32_t start, std::size_t count,
                                    std::vector<std::uint32_t>& words, std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> bytes;
  if (int status = ReadMemory(address, start, count * 4, bytes, timeoutMs); status != kSuccess) {
    return status;
  }
  if (bytes.size() < count * 4) return kUnknownFailure;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* b = bytes.data() + 4 * i;
    words.push_back((std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) |
                    (std::uint32_t{b[2]} << 8) | b[3]);
  }
  return kSuccess;
}

int SerialCommLxsp::WriteMemoryWords(const std::array<std::uint8_t, 4>& address,
                                     std::uint32_t start, std::span<const std::uint32_t> words,
                                     std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  }
  return WriteMemory(address, start, bytes, timeoutMs);
}

bool SerialCommLxsp::IsListedType(std::uint32_t type) {
  constexpr std::uint32_t kTypes[] = {263, 353, 374, 529, 666, 833};
  return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

int SerialCommLxsp::ReceiveExpect7E(std::uint8_t* buffer, std::size_t size,
                                    std::uint32_t timeoutMs) {
  return ReceiveExpect(buffer, size, kCode7E, timeoutMs);
}

// ---- typed commands -------------------------------------------------------------------

int SerialCommLxsp::Command(const Address& address, std::uint8_t code,
                            std::span<const std::uint8_t> data, std::uint8_t expected,
                            std::uint32_t timeoutMs, Reply& reply, int retries,
                            std::uint32_t delayMs) {
  if (data.size() + 1 > kMaxLength) return kUnknownFailure;
  const auto frame = MakeFrame(address, code, data);
  if (expected == kAck) return TransactDefault(frame, timeoutMs, retries, delayMs);
  return TransactFrame(frame, reply.data(), reply.size(), expected, timeoutMs, retries, delayMs);
}

int SerialCommLxsp::Command(const Address& address, std::uint8_t code,
                            std::span<const std::uint8_t> data, std::uint8_t expected,
                            std::uint32_t timeoutMs) {
  Reply reply{};
  return Command(address, code, data, expected, timeoutMs, reply);
}

int SerialCommLxsp::ReadTime(const Address& address, TimeRecord& time, std::uint32_t timeoutMs) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (int status = Command(address, 0x03, data, 0x0C, timeoutMs, r); status != kSuccess) {
    return status;
  }
  if (r[5] < 8) return kInvalidData;
  time = {r[7], r[8], static_cast<std::uint16_t>(r[9] * 100 + r[10]), r[11], r[12], r[13]};
  return kSuccess;
}

int SerialCommLxsp::WriteTime(const Address& address, const TimeRecord& time,
                              std::uint32_t timeoutMs) {
  Reply r{};
  const std::uint8_t data[] = {1,
                               time.first,
                               time.second,
                               static_cast<std::uint8_t>(time.year / 100),
                               static_cast<std::uint8_t>(time.year % 100),
                               time.third,
                               time.fourth,
                               time.fifth};
  return Command(address, 0x03, data, 0x0C, timeoutMs, r);
}

int SerialCommLxsp::Command06(const Address& address, std::uint8_t value) {
  const std::uint8_t data[] = {value};
  return Command(address, 0x06, data, kAck, 200);
}

int SerialCommLxsp::Command40(const Address& address, std::uint8_t value) {
  const std::uint8_t data[] = {value};
  return Command(address, 0x40, data, kAck, 5000);
}

int SerialCommLxsp::Command41(const Address& address, std::uint8_t value,
                              const std::string& text) {
  std::vector<std::uint8_t> data{value};
  data.insert(data.end(), text.begin(), text.end());
  Reply r{};
  return Command(address, 0x41, data, kAck, 2000, r, 15, 200);
}

int SerialCommLxsp::Command42(const Address& address, std::uint8_t value,
                              std::uint32_t timeoutMs) {
  const std::uint8_t data[] = {value};
  return Command(address, 0x42, data, kAck, timeoutMs);
}

int SerialCommLxsp::Command43(const Address& address, std::uint8_t value) {
  const std::uint8_t data[] = {value};
  return Command(address, 0x43, data, kAck, 500);
}

int SerialCommLxsp::Read10(const Address& address, std::uint8_t& first, std::uint8_t& second) {
  Reply r{};
  if (int status = Command(address, 0x10, {}, 0x90, 100, r); status != kSuccess) return status;
  if (r[5] < 3) return kInvalidData;
  first = r[7];
  second = r[8];
  return kSuccess;
}

int SerialCommLxsp::ReadModules(const Address& address, std::vector<ModuleRecord>& modules) {
  Reply r{};
  if (int status = Command(address, 0x11, {}, 0x91, 500, r); status != kSuccess) return status;
  const std::size_t count = r[5] > 0 ? (r[5] - 1u) / 7 : 0;
  for (std::size_t i = 0, at = 7; i < count; ++i, at += 7) {
    modules.push_back({{r[at], r[at + 1]},
                       static_cast<std::uint16_t>(r[at + 2] << 8 | r[at + 3]),
                       {r[at + 4], r[at + 5], r[at + 6]}});
  }
  return kSuccess;
}

int SerialCommLxsp::ReadStatusRecord(const Address& address, StatusRecord& record) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (int status = Command(address, 0x12, data, 0x92, 200, r); status != kSuccess) return status;
  if (r[5] < 10) return kInvalidData;
  StatusRecord s;
  const auto bit = [](std::uint8_t byte, int k) { return (byte >> k & 1) != 0; };
  for (int k = 0; k < 5; ++k) s.firstList[k] = bit(r[8], k);
  for (int k = 0; k < 3; ++k) s.secondList[k] = bit(r[8], 5 + k);
  s.value = r[9];
  s.twoBitValue = r[10] & 3;
  s.flags = {bit(r[10], 3), bit(r[10], 5), bit(r[10], 6), bit(r[10], 7)};
  s.word = static_cast<std::uint16_t>(r[11] << 8 | r[12]);
  for (int k = 0; k < 8; ++k) {
    s.entries[k] = r[15] != 0 && !bit(r[15], k) ? 0xFFFF : bit(r[13], k) ? 1 : 2;
  }
  if (r[5] > 11) {
    for (int k = 0; k < 7; ++k) s.numberedFlags[k] = bit(r[16], k);
    for (int k = 0; k < 8; ++k) s.entrySeconds[k] = bit(r[17], k) ? 1 : 3;
  }
  record = s;
  return kSuccess;
}

int SerialCommLxsp::Read13(const Address& address, ValueRecord& record) {
  Reply r{};
  if (int status = Command(address, 0x13, {}, 0x93, 500, r); status != kSuccess) return status;
  const std::uint8_t n = r[5];
  if (n < 3) {
    WaitIdle();
    return kInvalidData;
  }
  ValueRecord v;
  v.value = r[7] * 256 + r[8];
  for (std::size_t i = 0; i < 3; ++i) {
    if (n > 3 + i) v.extra[i] = r[9 + i];
  }
  record = v;
  return kSuccess;
}

namespace {

// A text of a fixed field, ending at its first zero byte.
std::string FieldText(const std::uint8_t* p, std::size_t size) {
  const auto* begin = reinterpret_cast<const char*>(p);
  return std::string(begin, std::find(begin, begin + size, '\0'));
}

// The kind and number of a version record or module record: its device code and application
// flag.
CVersionListEntry EntryAt(const std::uint8_t* position, CVersionListEntry entry) {
  entry.SetKindFromCode(position[0], position[1] != 0);
  return entry;
}

// Version records of one 0x15 part: the device code and the application flag, with flag 1 the
// in-use byte, a 16-byte name, a 4-byte revision text, four 16-bit version numbers and a
// zero-terminated description.
void ParseVersionRecords(const std::uint8_t* p, std::size_t size, bool withActive,
                         std::vector<CVersionListEntry>& entries) {
  const std::size_t fixed = withActive ? 31 : 30;
  std::size_t at = 0;
  while (size - at >= fixed) {
    const std::uint8_t* rec = p + at;
    const std::uint8_t active = withActive ? rec[2] : 0;
    const std::uint8_t* name = rec + (withActive ? 3 : 2);
    const std::uint8_t* numbers = name + 20;
    const auto number = [&](int i) { return std::uint32_t{numbers[2 * i]} << 8 | numbers[2 * i + 1]; };
    at += fixed;
    std::string description = FieldText(p + at, size - at);
    at = std::min(size, at + description.size() + 1);
    entries.push_back(EntryAt(rec, {0, 0, number(0), number(1), number(2), number(3), active,
                                    FieldText(name, 16), FieldText(name + 16, 4),
                                    std::move(description)}));
  }
}

// Whether an entry stands for the module record at `position` (device code, application flag):
// the same kind and number.
bool HasPosition(const std::vector<CVersionListEntry>& entries, const std::uint8_t* position) {
  const CVersionListEntry module = EntryAt(position, {});
  return std::any_of(entries.begin(), entries.end(), [&](const CVersionListEntry& e) {
    return e.GetKind() == module.GetKind() && e.GetNumber() == module.GetNumber();
  });
}

}  // namespace

int SerialCommLxsp::ReadVersionRecords(const Address& address, std::uint8_t flag,
                                       std::vector<CVersionListEntry>& entries) {
  DiscardInput(0);
  const std::uint8_t data[] = {flag};
  if (int status = SendFrame(MakeFrame(address, 0x15, data)); status != kSuccess) return status;
  return ReceiveSeries(0x95, 500, [&](const std::uint8_t* r, bool& more) {
    const std::uint8_t n = r[5];
    if (n < 3 || r[8] != flag) return static_cast<int>(kInvalidData);
    ParseVersionRecords(r + 9, n - 3u, flag == 1, entries);
    more = r[7] != 0;
    return static_cast<int>(kSuccess);
  });
}

int SerialCommLxsp::ReadVersionList(const Address& address,
                                    std::vector<CVersionListEntry>& entries) {
  std::vector<CVersionListEntry> found;
  int status = ReadVersionRecords(address, 1, found);
  if (status == kErrorInvalidData) {
    // Older cards know only the form without the active byte.
    found.clear();
    status = ReadVersionRecords(address, 0, found);
  }
  if (status != kSuccess && status != kResponseTimeout && status != kErrorUnknownCommand &&
      status != kErrorCommandNotSupported) {
    return status;
  }
  std::vector<ModuleRecord> modules;
  const int moduleStatus = ReadModules(address, modules);
  for (const ModuleRecord& m : modules) {
    if (HasPosition(found, m.position)) continue;
    char name[32];
    std::snprintf(name, sizeof name, "SV%04u-%02u%02u%02u", unsigned{m.number},
                  unsigned{m.version[0]}, unsigned{m.version[1]}, unsigned{m.version[2]});
    found.push_back(
        EntryAt(m.position, {0, 0, m.version[0], m.version[1], m.version[2], 0, 0, name, "", ""}));
  }
  entries.insert(entries.end(), found.begin(), found.end());
  return status == kSuccess || moduleStatus == kSuccess ? kSuccess : moduleStatus;
}

int SerialCommLxsp::Read44(const Address& address, std::uint8_t& value) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (int status = Command(address, 0x44, data, 0xC4, 100, r); status != kSuccess) return status;
  if (r[5] < 2) return kInvalidData;
  value = r[7];
  return kSuccess;
}

int SerialCommLxsp::Write44(const Address& address, std::uint8_t value) {
  const std::uint8_t data[] = {1, value};
  return Command(address, 0x44, data, kAck, 100);
}

int SerialCommLxsp::Read45(const Address& address, SettingsRecord& record,
                           std::uint32_t timeoutMs) {
  Reply r{};
  const std::uint8_t data[] = {0};
  if (int status = Command(address, 0x45, data, 0xC5, timeoutMs, r); status != kSuccess) {
    return status;
  }
  if (r[5] < 11) return kInvalidData;
  record = {r[7], r[8] != 0, r[10], (r[11] & 1) != 0, (r[11] & 2) == 0, r[13] != 0, r[16]};
  return kSuccess;
}

int SerialCommLxsp::Read45Entries(const Address& address, std::vector<SettingsEntry>& entries,
                                  std::uint32_t timeoutMs) {
  constexpr std::size_t kEntryBytes = 14;
  Reply r{};
  const std::uint8_t data[] = {2};
  if (int status = Command(address, 0x45, data, 0xC5, timeoutMs, r); status != kSuccess) {
    return status;
  }
  const std::uint8_t n = r[5];
  if (n < 16 || n > 30) return kErrorCountError;
  if (r[7] != 0x83) return kInvalidData;
  for (std::size_t i = 0, at = 8; i < (n - 2u) / kEntryBytes; ++i, at += kEntryBytes) {
    SettingsEntry e{r[at], r[at + 1], {}};
    std::copy_n(r.begin() + static_cast<std::ptrdiff_t>(at + 2), 8, e.bytes.begin());
    entries.push_back(e);
  }
  return kSuccess;
}

int SerialCommLxsp::Write45Entries(const Address& address, std::span<const SettingsEntry> entries,
                                   std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data{3};
  for (const SettingsEntry& e : entries) {
    data.insert(data.end(), {e.first, e.second});
    data.insert(data.end(), e.bytes.begin(), e.bytes.end());
    data.insert(data.end(), 4, 0);
  }
  return Command(address, 0x45, data, kAck, timeoutMs);
}

int SerialCommLxsp::Write45Settings(const Address& address, const SettingsWrite& s,
                                    std::uint32_t timeoutMs) {
  const auto flags = static_cast<std::uint8_t>((s.firstFlag ? 0 : 2) | (s.secondFlag ? 1 : 0));
  const std::uint8_t data[] = {1, s.a, s.c, 0, s.b, flags, 9, s.e, 0, s.d, s.f};
  return Command(address, 0x45, data, kAck, timeoutMs);
}

int SerialCommLxsp::Command4C(const Address& address, std::uint8_t value) {
  Reply r{};
  const std::uint8_t data[] = {value};
  return Command(address, 0x4C, data, 0x93, 500, r);
}

int SerialCommLxsp::Command4E(const Address& address) {
  const std::uint8_t data[] = {0};
  return Command(address, 0x4E, data, kAck, 200);
}

int SerialCommLxsp::Set4F(const Address& address, int kind, std::uint8_t value,
                          std::uint8_t second, std::uint32_t timeoutMs) {
  if (kind != 1 && kind != 2) return kErrorInvalidData;
  const std::uint8_t data[] = {20, value, second};
  return Command(address, 0x4F, std::span(data).first(kind == 1 ? 2 : 3), kAck, timeoutMs);
}

int SerialCommLxsp::Read4F(const Address& address, std::uint8_t selector, std::uint8_t& value,
                           std::uint32_t timeoutMs) {
  Reply r{};
  const std::uint8_t data[] = {21, selector};
  if (int status = Command(address, 0x4F, data, 0xCF, timeoutMs, r); status != kSuccess) {
    return status;
  }
  if (r[7] != 21 || r[8] < 1 || r[8] > 3) return kErrorInvalidData;
  if (r[5] != 4) return kErrorCountError;
  value = r[9];
  return kSuccess;
}

int SerialCommLxsp::Command4F22(const Address& address, std::uint8_t kind, std::uint8_t data) {
  const std::uint8_t bytes[] = {22, kind, data};
  const bool withData = kind == 1 || kind == 3;
  return Command(address, 0x4F, std::span(bytes).first(withData ? 3 : 2), kAck, 500);
}
