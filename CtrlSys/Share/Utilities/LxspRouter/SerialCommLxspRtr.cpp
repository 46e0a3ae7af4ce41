/*
 * Carries out router requests on the LXSP line: takes, lock and protect changes, block reads and
 * machine-control exchanges. Each method packs its values as big-endian words, builds a frame and
 * passes it either to a transact call, which gets a retry count, or to ReadFrames, which sends the
 * request once and hands each answer frame to a lambda. A non-zero status from the exchange is
 * returned as it is; a reply that arrives but does not match the request goes through Invalid.
 * Ranges longer than one request allows are read in a loop that stops at the first failure, so
 * output vectors may then be partly filled.
 */
#include "Utilities/LxspRouter/SerialCommLxspRtr.h"

#include "Utilities/LxspRouter/LxspFrameFields.h"

#include <algorithm>

using namespace lx::lxsp;
using namespace lx::lxsprtr;
using namespace lx::lxsprtr::fields;

namespace {


// Most replies are the request code with bit 7 set, such as 0x5D answered by 0xDD. The level query
// does not follow this: 0x01 is answered by 0xD9.
constexpr std::uint8_t kLevelQuery = 0x01, kLevelReply = 0xD9;
constexpr std::uint8_t kTake = 0x50, kDone = 0xD0;
// Has no reply code of its own; GetOutputInput expects kDone, the same code that confirms a take.
constexpr std::uint8_t kOutputInput = 0x51;
constexpr std::uint8_t kBlockInputs = 0x5D, kBlockInputsReply = 0xDD;
constexpr std::uint8_t kBlockStatus = 0x68, kBlockStatusReply = 0xE8;
constexpr std::uint8_t kChop = 0x69;
constexpr std::uint8_t kMcChanges = 0x67, kMcChangesReply = 0xE7;
constexpr std::uint8_t kMcBroadcast = 0x49, kMcBroadcastReply = 0xC9;
constexpr std::uint8_t kMcWords = 0x4A, kMcWordsReply = 0xCA;
constexpr std::uint8_t kReverseFlag = 0x48, kReverseFlagReply = 0xC8;

// The codes of a port's lock/protect requests and states, for outputs and for inputs.
struct PortCodes {
  // The tables below are filled by position, so the order of these fields must match them. A query
  // has no reply of its own: it is answered by one of the three state codes.
  std::uint8_t release, lock, protect, query;     // requests
  std::uint8_t freeReply, locked, protectedReply;  // replies
};
constexpr PortCodes kOutputCodes{0x58, 0x55, 0x56, 0x66, 0xD8, 0xD5, 0xD6};
constexpr PortCodes kInputCodes{0x57, 0x53, 0x54, 0x65, 0xD7, 0xD3, 0xD4};

// Take replies and the status each stands for.
constexpr std::uint8_t kTakeReplies[] = {kDone, 0xD3, 0xD4, 0xD5, 0xD6};
// Runs parallel to kTakeReplies and is indexed by position, so the two must be changed together. A
// take answered by 0xD5 is found at index 3 and gives kDestLocked.
constexpr int kTakeReplyStatus[] = {kSuccess, kSourceLocked, kSourceProtected, kDestLocked,
                                    kDestProtected};

}  // namespace

// Also returned from the ReadFrames lambdas, where the non-zero status ends the reading of further
// frames.
int CSerialCommLxspRtr::Invalid() {
  WaitIdle();
  return kInvalidData;
}

// `info` is written only after the exchange and the length check have succeeded, so a failed query
// leaves the caller's values as they were.
int CSerialCommLxspRtr::GetLevelInfo(std::uint8_t level, LevelInfo& info, std::uint32_t timeoutMs) {
  const auto frame = MakeFrame(Header(kAnyRouter, level), kLevelQuery, {});
  Reply r{};
  const int status = TransactFrame(frame, r.data(), r.size(), kLevelReply, timeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  // Fifteen data bytes are bytes 7 to 21, which covers the last word read below, at byte 20.
  if (!Has(r.data(), kData, 15)) return Invalid();
  info.routerType = r[3];
  info.signalType = r[7];
  info.firstInput = Word(r.data(), 8);
  info.lastInput = Word(r.data(), 10);
  // The bases are signed: 0xFFFF on the line is -1.
  info.inputBase = static_cast<std::int16_t>(Word(r.data(), 12));
  info.firstOutput = Word(r.data(), 16);
  info.lastOutput = Word(r.data(), 18);
  info.outputBase = static_cast<std::int16_t>(Word(r.data(), 20));
  // Computed as int, so a negative base cannot wrap. With first input 1 and base 17, the system
  // number is 1 + 17 - 1 = 17.
  info.systemFirstInput = info.firstInput + info.inputBase - 1;
  info.systemFirstOutput = info.firstOutput + info.outputBase - 1;
  return kSuccess;
}

int CSerialCommLxspRtr::Take(std::uint8_t level, std::uint16_t userId, std::uint16_t input,
                             std::uint16_t output, std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data;
  Put(data, input);
  Put(data, output);
  const auto frame = MakeFrame(Header(kAnyRouter, level, userId), kTake, data);
  Reply r{};
  const int status = TransactFrameAny(frame, r.data(), r.size(), kTakeReplies, std::size(kTakeReplies),
                                      timeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  const auto at = std::find(std::begin(kTakeReplies), std::end(kTakeReplies), r[6]);
  // A refusal is decided by the reply code alone; only a confirmed take goes on to the echo check.
  if (r[6] != kDone) return kTakeReplyStatus[at - std::begin(kTakeReplies)];
  // Input 5 to output 300 is sent as 00 05 01 2C, and the same four bytes must come back at bytes
  // 7 to 10.
  const bool echoed = Has(r.data(), kData, 4) && std::equal(data.begin(), data.end(), r.begin() + kData);
  return echoed ? kSuccess : Invalid();
}

int CSerialCommLxspRtr::GetLockState(std::uint8_t level, std::uint16_t port, bool input,
                                     LockState& lock, std::uint16_t& owner, std::uint32_t timeoutMs) {
  const PortCodes& codes = input ? kInputCodes : kOutputCodes;
  std::vector<std::uint8_t> data;
  Put(data, port);
  const auto frame = MakeFrame(Header(kAnyRouter, level), codes.query, data);
  const std::uint8_t expected[] = {codes.locked, codes.protectedReply, codes.freeReply};
  Reply r{};
  const int status = TransactFrameAny(frame, r.data(), r.size(), expected, 3, timeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  // The port must be echoed, so that a late answer about another port is not taken for this one.
  if (r[5] <= 2 || !Has(r.data(), kData, 2) || Word(r.data(), kData) != port) return Invalid();
  lock = r[6] == codes.locked ? LockState::kLocked
         : r[6] == codes.protectedReply ? LockState::kProtected : LockState::kFree;
  // The owner is optional in the reply. Code, port and user together make a count of 5, so a
  // shorter frame gives owner 0, as does a free port whatever follows its number.
  owner = lock != LockState::kFree && r[5] > 4 && Has(r.data(), 9, 2) ? Word(r.data(), 9) : 0;
  return kSuccess;
}

int CSerialCommLxspRtr::GetOutputInput(std::uint8_t level, std::uint16_t output, std::uint16_t& input,
                                       LockState& lock, std::uint16_t& owner, std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data;
  Put(data, output);
  const auto frame = MakeFrame(Header(kAnyRouter, level), kOutputInput, data);
  Reply r{};
  const int status = TransactFrame(frame, r.data(), r.size(), kDone, timeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  // The reply holds the input first and the output second, the reverse of the order in a take, so
  // the echo to compare is at byte 9.
  if (!Has(r.data(), kData, 4) || Word(r.data(), 9) != output) return Invalid();
  input = Word(r.data(), kData);
  lock = LockState::kFree;
  owner = 0;
  constexpr std::uint8_t kLockFlags = 0x0C;  // bits 2 and 3 of the flag byte
  // The flag byte may be absent; a reply without it counts as free. The flags only say that some
  // lock or protect exists, so its kind and owner need a second exchange. If that one fails, its
  // status is returned although `input` is already set.
  if (r[5] > 5 && Has(r.data(), 11, 1) && (r[11] & kLockFlags) != 0) {
    return GetLockState(level, output, false, lock, owner, timeoutMs);
  }
  return kSuccess;
}

int CSerialCommLxspRtr::GetBlockInputs(std::uint8_t level, std::uint16_t first, std::uint16_t count,
                                       std::vector<std::uint16_t>& inputs, std::uint32_t timeoutMs) {
  inputs.assign(count, 0);
  // A count of 150 becomes requests for 64, 64 and 22 outputs. A count of 0 sends nothing and
  // succeeds with an empty vector.
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(kMaxBlockInputs, count - done));
    const auto start = static_cast<std::uint16_t>(first + done);
    std::vector<std::uint8_t> data;
    Put(data, start);
    Put(data, n);
    const auto frame = MakeFrame(Header(kAnyRouter, level), kBlockInputs, data);
    // `next` is the output the coming frame must start with. It and `end` are 32 bits wide so that
    // a block finishing at output 65535 has end 65536 and not 0.
    std::uint32_t next = start;
    const std::uint32_t end = std::uint32_t{start} + n;
    int status = ReadFrames(frame, kBlockInputsReply, timeoutMs, true, kData, [&](const std::uint8_t* f) {
      // Byte 7 is the more-follows flag, bytes 8-9 the frame's first output, byte 10 its count,
      // and the inputs start at byte 11. The first test must come first, since it proves that the
      // count byte was received before it is used.
      if (!Has(f, 8, 3) || Word(f, 8) != next || !Has(f, 11, 2 * std::size_t{f[10]})) return Invalid();
      for (std::size_t i = 0; i < f[10]; ++i, ++next) {
        // Entries beyond the request are dropped, which keeps the write inside `inputs`, but they
        // still advance `next`.
        if (next < end) inputs[next - first] = Word(f, 11 + 2 * i);
      }
      return static_cast<int>(kSuccess);
    });
    // The router said that no more frames follow, yet part of the block never came.
    if (status == kSuccess && next < end) status = Invalid();
    if (status != kSuccess) return status;
    done += n;
  }
  return kSuccess;
}

int CSerialCommLxspRtr::GetBlockStatus(BlockType type, std::uint8_t level, std::uint16_t first,
                                       std::uint16_t count, std::vector<StatusEntry>& entries,
                                       std::uint32_t timeoutMs) {
  // Bytes per entry: input and status make 4; a lock code and a user id add 3.
  const std::size_t size = type == BlockType::kWithLocks ? 7 : 4;
  entries.assign(count, StatusEntry{});
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint8_t>(std::min<std::size_t>(kMaxBlockStatus, count - done));
    const auto start = static_cast<std::uint16_t>(first + done);
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(type)};
    Put(data, start);
    data.push_back(n);
    const auto frame = MakeFrame(Header(kAnyRouter, level), kBlockStatus, data);
    std::uint32_t next = start;
    const std::uint32_t end = std::uint32_t{start} + n;
    // The more-follows flag is at byte 8 here, one byte later than in the other framed replies.
    int status = ReadFrames(frame, kBlockStatusReply, timeoutMs, true, 8, [&](const std::uint8_t* f) {
      // The count must cover the code, bytes 7 to 11 and the entries, hence 6 + entries * size. As
      // it is a single byte, a frame holds at most 35 entries of 7 bytes, so 128 outputs with
      // locks need at least four frames.
      if (!Has(f, 9, 3) || Word(f, 9) != next || f[5] < 6 + f[11] * size) return Invalid();
      for (std::size_t i = 0; i < f[11]; ++i, ++next) {
        const std::uint8_t* e = f + 12 + i * size;
        if (next >= end) continue;
        StatusEntry& entry = entries[next - first];
        entry.input = Word(e, 0);
        entry.status = Word(e, 2);
        // For the short entries lockCode and userId keep the zeros set by the assign above.
        if (size == 7) {
          entry.lockCode = e[4];
          entry.userId = Word(e, 5);
        }
      }
      return static_cast<int>(kSuccess);
    });
    if (status == kSuccess && next < end) status = Invalid();
    if (status != kSuccess) return status;
    done += n;
  }
  return kSuccess;
}

int CSerialCommLxspRtr::SetLpr(LprRequest request, bool input, std::uint8_t level,
                               std::uint16_t userId, std::uint16_t port) {
  const PortCodes& codes = input ? kInputCodes : kOutputCodes;
  const std::uint8_t code = request == LprRequest::kRelease ? codes.release
                            : request == LprRequest::kLock  ? codes.lock
                                                            : codes.protect;
  std::vector<std::uint8_t> data;
  Put(data, port);
  const Address header = Header(kAnyRouter, level, userId);
  const auto frame = MakeFrame(header, code, data);
  // The answer reports a state of the port, which need not be the one asked for, so all three
  // codes are accepted here and judged below.
  const std::uint8_t expected[] = {codes.locked, codes.protectedReply, codes.freeReply};
  Reply r{};
  const int status = TransactFrameAny(frame, r.data(), r.size(), expected, 3, kLprTimeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  if (!Has(r.data(), kData, 2) || Word(r.data(), kData) != port) return Invalid();
  // Bytes 3-4 of the reply header name a user. A port already locked by someone else also answers
  // with the locked code, and only this comparison tells that from a lock granted to `userId`.
  const bool userEchoed = r[5] > 3 && r[3] == header[2] && r[4] == header[3];
  switch (request) {
    case LprRequest::kRelease: return r[6] == codes.freeReply ? kSuccess : kUnknownFailure;
    case LprRequest::kLock:
      return r[6] == codes.locked && userEchoed ? int{kSuccess} : int{kSourceLocked};
    case LprRequest::kProtect:
      return r[6] == codes.protectedReply && userEchoed ? int{kSuccess} : int{kSourceProtected};
  }
  return kUnknownFailure;
}

int CSerialCommLxspRtr::Chop(std::uint8_t level, std::uint16_t userId, std::uint16_t input1,
                             std::uint16_t input2, std::uint16_t output, std::uint16_t interval,
                             std::uint32_t timeoutMs) {
  std::vector<std::uint8_t> data;
  // The order of the list is the order on the line: eight data bytes, with the interval last.
  for (std::uint16_t v : {input1, input2, output, interval}) Put(data, v);
  return TransactDefault(MakeFrame(Header(kAnyRouter, level, userId), kChop, data), timeoutMs,
                         kRetries, kDelayMs);
}

int CSerialCommLxspRtr::McTakeWithChanges(std::uint8_t level, const std::vector<McTake>& takes,
                                          std::vector<std::uint16_t>& takeStatuses,
                                          std::vector<ChangedPort>& changed, std::uint32_t timeoutMs) {
  takeStatuses.clear();
  changed.clear();
  // Each take needs 5 bytes, plus one for the count and one for the code. 47 takes make 237 and
  // are sent; 48 make 242 and are refused, with both result lists already cleared.
  if (5 * takes.size() + 2 > kMaxMcTakeBytes) return kUnknownFailure;
  std::vector<std::uint8_t> data{static_cast<std::uint8_t>(takes.size())};
  for (const McTake& t : takes) {
    Put(data, t.firstPort);
    Put(data, t.secondPort);
    data.push_back(t.broadcast);
  }
  const auto frame = MakeFrame(Header(kAnyRouter, level), kMcChanges, data);
  // Results are appended frame by frame, so a failure in a later frame leaves those of the earlier
  // ones in both lists.
  return ReadFrames(frame, kMcChangesReply, timeoutMs, true, kData, [&](const std::uint8_t* f) {
    if (!Has(f, 8, 1)) return Invalid();
    const std::size_t s = f[8];
    // The second count follows a list of variable length: with 3 statuses it is at byte 9 + 6 =
    // 15. It is read only once that byte is known to be within the frame.
    const std::size_t countAt = 9 + 2 * s;
    if (!Has(f, 9, 2 * s) || !Has(f, countAt, 1) || !Has(f, countAt + 1, 4 * std::size_t{f[countAt]})) {
      return Invalid();
    }
    for (std::size_t i = 0; i < s; ++i) takeStatuses.push_back(Word(f, 9 + 2 * i));
    for (std::size_t i = 0; i < f[countAt]; ++i) {
      changed.push_back({Word(f, countAt + 1 + 4 * i), Word(f, countAt + 3 + 4 * i)});
    }
    return static_cast<int>(kSuccess);
  });
}

int CSerialCommLxspRtr::McBroadcastTake(std::uint8_t routerType, std::uint8_t level,
                                        std::uint16_t userId, std::uint16_t input,
                                        std::uint16_t output, std::uint32_t timeoutMs) {
  // The leading 0 is the sub-code; it is part of the echo, which is therefore five bytes long.
  std::vector<std::uint8_t> data{0};
  Put(data, input);
  Put(data, output);
  const auto frame = MakeFrame(Header(routerType, level, userId), kMcBroadcast, data);
  Reply r{};
  const int status = TransactFrame(frame, r.data(), r.size(), kMcBroadcastReply, timeoutMs, kRetries, kDelayMs);
  if (status != kSuccess) return status;
  const bool echoed = Has(r.data(), kData, 5) && std::equal(data.begin(), data.end(), r.begin() + kData);
  return echoed ? kSuccess : Invalid();
}

int CSerialCommLxspRtr::GetMcWords(std::uint8_t routerType, std::uint8_t level, std::uint16_t first,
                                   std::uint16_t count, std::vector<std::uint16_t>& words,
                                   std::uint32_t timeoutMs) {
  return McWords(0, routerType, level, first, count, words, timeoutMs);
}

int CSerialCommLxspRtr::GetMcWords1(std::uint8_t routerType, std::uint8_t level, std::uint16_t first,
                                    std::uint16_t count, std::vector<std::uint16_t>& words,
                                    std::uint32_t timeoutMs) {
  return McWords(1, routerType, level, first, count, words, timeoutMs);
}

int CSerialCommLxspRtr::McWords(std::uint8_t subCode, std::uint8_t routerType, std::uint8_t level,
                                std::uint16_t first, std::uint16_t count,
                                std::vector<std::uint16_t>& words, std::uint32_t timeoutMs) {
  // Marks words not yet filled, and so cannot be told from a received word of 0xFFFF.
  constexpr std::uint16_t kUnset = 0xFFFF;
  words.assign(count, kUnset);
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::size_t>(kMaxMcWords, count - done));
    const auto start = static_cast<std::uint16_t>(first + done);
    std::vector<std::uint8_t> data{subCode};
    Put(data, start);
    Put(data, n);
    Reply r{};
    const int status = TransactFrame(MakeFrame(Header(routerType, level), kMcWords, data), r.data(),
                                     r.size(), kMcWordsReply, timeoutMs, kRetries, kDelayMs);
    if (status != kSuccess) return status;
    // Code, byte 7, the first port and byte 10 make 5, and the rest are words, so 64 words give a
    // count of 133. The test for less than 5 keeps the subtraction from going negative.
    if (r[5] < 5 || !Has(r.data(), 8, 2) || Word(r.data(), 8) != start || (r[5] - 5) / 2 != n ||
        !Has(r.data(), 11, 2 * std::size_t{n})) {
      return Invalid();
    }
    for (std::size_t i = 0; i < n; ++i) words[done + i] = Word(r.data(), 11 + 2 * i);
    done += n;
  }
  // By now each request has filled all its words, so a match here is a received 0xFFFF; one such
  // word makes the whole read invalid.
  if (std::find(words.begin(), words.end(), kUnset) != words.end()) return Invalid();
  return kSuccess;
}

int CSerialCommLxspRtr::GetReverseFlag(std::uint8_t routerType, std::uint8_t level, bool& reversed) {
  const std::uint8_t data[] = {0};
  const auto frame = MakeFrame(Header(routerType, level), kReverseFlag, data);
  // Unlike the other framed reads, this one does not discard pending input before sending.
  return ReadFrames(frame, kReverseFlagReply, kReverseFlagTimeoutMs, false, kData,
                    [&](const std::uint8_t* f) {
                      if (!Has(f, 8, 1)) return Invalid();
                      // Overwritten by each frame, so the last one received decides.
                      reversed = f[8] != 0;
                      return static_cast<int>(kSuccess);
                    });
}
