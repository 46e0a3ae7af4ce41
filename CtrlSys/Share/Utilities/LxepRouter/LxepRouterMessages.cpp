#include "Utilities/LxepRouter/LxepRouterMessages.h"

namespace lx::lxeprtr {

namespace {

// Whether `words` words from `from` lie within the reply.
bool Holds(std::span<const std::uint32_t> reply, std::size_t from, std::uint64_t words) {
  return from <= reply.size() && words <= reply.size() - from;
}

template <typename Record>
void AppendRecords(std::vector<std::uint32_t>& body, std::span<const Record> records) {
  for (const Record& r : records) {
    const auto* words = reinterpret_cast<const std::uint32_t*>(&r);
    body.insert(body.end(), words, words + sizeof(Record) / 4);
  }
}

}  // namespace

std::uint32_t ReplyCode(Request request) {
  switch (request) {
#define LXEP_ROUTER_REQUEST(name, code, reply) \
  case Request::name:                          \
    return reply;
#include "Utilities/LxepRouter/LxepRouterCodes.def"
#undef LXEP_ROUTER_REQUEST
  }
  return 0;
}

std::vector<std::uint32_t> RangeBody(std::uint32_t level, std::uint32_t first,
                                     std::uint32_t count) {
  return {level, first, count};
}

std::vector<std::uint32_t> StatusBlockBody(std::uint32_t level, std::uint32_t first,
                                           std::uint32_t count) {
  return {kFourWordRecordForm, level, first, count};
}

std::vector<std::uint32_t> ChangesBody(std::uint32_t level) { return {kFourWordRecordForm, level}; }

std::vector<std::uint32_t> TakeBody(std::span<const TakeRecord> takes) {
  std::vector<std::uint32_t> body{static_cast<std::uint32_t>(takes.size())};
  AppendRecords(body, takes);
  return body;
}

std::vector<std::uint32_t> LprBody(std::span<const LprRecord> records) {
  std::vector<std::uint32_t> body{static_cast<std::uint32_t>(records.size())};
  AppendRecords(body, records);
  return body;
}

std::vector<std::uint32_t> ChopBody(std::uint32_t userId, std::uint32_t level,
                                    std::uint32_t input1, std::uint32_t input2,
                                    std::uint32_t output, std::uint32_t interval) {
  return {level, userId, input1, input2, output, interval};
}

std::vector<std::uint32_t> McTakeBody(std::uint32_t level, std::span<const McTakeRecord> takes) {
  std::vector<std::uint32_t> body{0, level, static_cast<std::uint32_t>(takes.size())};
  AppendRecords(body, takes);
  return body;
}

bool StandbyBody(int form, std::vector<std::uint32_t>& body) {
  static constexpr std::uint32_t kForms[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
  if (form < 0 || form > 3) return false;
  body = {kForms[form][0], kForms[form][1]};
  return true;
}

bool DecodePartition(std::span<const std::uint32_t> reply, std::vector<PartitionEntry>& entries) {
  constexpr std::size_t kEntryWords = 8;
  if (!Holds(reply, 5, 1)) return false;
  const std::uint32_t n = reply[5];
  if (n > kMaxPartitionEntries || !Holds(reply, 6, std::uint64_t{n} * kEntryWords)) return false;
  std::vector<PartitionEntry> parsed(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* w = reply.data() + 6 + i * kEntryWords;
    parsed[i] = {w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7]};
  }
  entries = std::move(parsed);
  return true;
}

bool DecodeXptStatus(std::span<const std::uint32_t> reply, std::size_t count,
                     std::vector<XptStatus>& out) {
  if (!Holds(reply, 8, std::uint64_t{count} * 2)) return false;
  for (std::size_t i = 0; i < count; ++i) out.push_back({reply[8 + 2 * i], reply[9 + 2 * i]});
  return true;
}

bool DecodeXptStatusOld(std::span<const std::uint32_t> reply, std::size_t count,
                        std::vector<std::uint32_t>& inputs) {
  if (!Holds(reply, 8, count)) return false;
  inputs.insert(inputs.end(), reply.begin() + 8, reply.begin() + 8 + static_cast<long>(count));
  return true;
}

bool DecodeStatusBlock(std::span<const std::uint32_t> reply, std::uint32_t level,
                       std::uint32_t first, std::uint32_t count,
                       std::vector<StatusBlockEntry>& out) {
  if (!Holds(reply, 5, 4) || reply[5] != kFourWordRecordForm || reply[6] != level ||
      reply[7] != first || reply[8] != count || !Holds(reply, 9, std::uint64_t{count} * 4)) {
    return false;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t* w = reply.data() + 9 + 4 * i;
    out.push_back({w[0], w[1], w[2], w[3]});
  }
  return true;
}

bool DecodeChanges(std::span<const std::uint32_t> reply, std::uint32_t level,
                   std::vector<ChangeRecord>& out) {
  if (!Holds(reply, 5, 2) || reply[5] != kFourWordRecordForm || reply[6] != level) return true;
  if (!Holds(reply, 7, 2)) return false;
  const std::uint32_t n = reply[7];
  if (n > kMaxChangeRecords || !Holds(reply, 9, std::uint64_t{n} * 5)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::uint32_t* w = reply.data() + 9 + 5 * i;
    out.push_back({w[0], w[1], w[2], w[3], w[4]});
  }
  return true;
}

bool DecodeTakeResults(std::span<const std::uint32_t> reply, std::size_t sent,
                       std::vector<std::uint32_t>& results) {
  if (!Holds(reply, 5, 1) || reply[5] != sent || !Holds(reply, 6, sent)) return false;
  results.insert(results.end(), reply.begin() + 6, reply.begin() + 6 + static_cast<long>(sent));
  return true;
}

bool DecodeLprResults(std::span<const std::uint32_t> reply, std::size_t sent,
                      std::uint32_t& overall, std::vector<std::uint32_t>& results) {
  if (!Holds(reply, 5, 2) || reply[6] != sent || !Holds(reply, 7, sent)) return false;
  overall = reply[5];
  results.insert(results.end(), reply.begin() + 7, reply.begin() + 7 + static_cast<long>(sent));
  return true;
}

bool DecodeMcTake(std::span<const std::uint32_t> reply, std::size_t sent,
                  std::vector<std::uint32_t>& results, std::vector<ChangedPort>& changed) {
  if (!Holds(reply, 5, 1) || reply[5] != 0 || !Holds(reply, 8, std::uint64_t{sent} + 1)) {
    return false;
  }
  const std::size_t countAt = 8 + sent;
  const std::uint32_t m = reply[countAt];
  if (!Holds(reply, countAt + 1, std::uint64_t{m} * 2)) return false;
  results.assign(reply.begin() + 8, reply.begin() + static_cast<long>(countAt));
  changed.clear();
  for (std::uint32_t i = 0; i < m; ++i) {
    changed.push_back({reply[countAt + 1 + 2 * i], reply[countAt + 2 + 2 * i]});
  }
  return true;
}

}  // namespace lx::lxeprtr
