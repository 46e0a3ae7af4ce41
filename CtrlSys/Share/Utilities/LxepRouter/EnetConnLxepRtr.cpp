#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

#include <algorithm>

using namespace lx::lxeprtr;
using lx::lxep::kStatusInvalidData;
using lx::lxep::kStatusSuccess;
using lx::lxep::kStatusUnknown;

namespace {

constexpr std::size_t kHeaderReplyWords = 5;
constexpr std::size_t kShortReplyWords = 6;  // header and one word (24 bytes)

bool Invalid(CEnetConnLxepStatus& status) {
  status.m_status = kStatusInvalidData;
  return false;
}

// Cuts [first, first + count) into consecutive pieces of at most `limit` and calls
// `piece(start, n, offset)` for each until one fails.
template <typename Piece>
bool ForEachPiece(std::uint32_t first, std::uint32_t count, std::size_t limit, Piece piece) {
  for (std::uint32_t done = 0; done < count;) {
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(limit, count - done));
    if (!piece(first + done, n, done)) return false;
    done += n;
  }
  return true;
}

}  // namespace

CEnetConnLxepRtr::CEnetConnLxepRtr() {
  SetPortAndAddress(kDefaultRouterPort, kNoAddress);
  SetSourceId(static_cast<std::int32_t>(kRouterSourceId));
}

bool CEnetConnLxepRtr::Exchange(Request request, std::span<const std::uint32_t> body,
                                std::size_t replyWords, std::vector<std::uint32_t>& reply,
                                CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  const auto message = BuildRequest(static_cast<std::uint32_t>(request), body);
  reply.assign(std::min(replyWords, std::size_t{lx::lxep::kMaxMessageWords}), 0);
  if (!Transact(message, ReplyCode(request), std::span<std::uint32_t>(reply), status, timeoutMs,
                kTypedRetries, kTypedDelayMs)) {
    return false;
  }
  // The transport has checked the length against what arrived and the buffer.
  const std::size_t words = std::min<std::size_t>(reply[lx::lxep::kLength] / 4, reply.size());
  reply.resize(words);
  if (words > kHeaderReplyWords) ConvertWords(reply.data() + kHeaderReplyWords, words - 5, false);
  return true;
}

bool CEnetConnLxepRtr::GetRtrPartitionInfo(std::vector<PartitionEntry>& entries,
                                           CEnetConnLxepStatus& status,
                                           std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> reply;
  if (!Exchange(Request::PartitionInfo, {}, lx::lxep::kMaxMessageWords, reply, status,
                timeoutMs)) {
    return false;
  }
  return DecodePartition(reply, entries) || Invalid(status);
}

bool CEnetConnLxepRtr::GetXPTStatus(std::uint32_t level, std::uint32_t first,
                                    std::uint32_t count, std::vector<XptStatus>& out,
                                    CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  out.clear();
  out.reserve(count);
  std::vector<std::uint32_t> reply;
  const bool ok = ForEachPiece(first, count, kMaxXptStatusPerRequest,
                               [&](std::uint32_t start, std::uint32_t n, std::uint32_t) {
    const auto body = RangeBody(level, start, n);
    if (!Exchange(Request::XptStatus, body, 8 + 2 * std::size_t{n}, reply, status, timeoutMs)) {
      return false;
    }
    const std::size_t before = out.size();
    if (!DecodeXptStatus(reply, n, out)) return Invalid(status);
    for (auto it = out.begin() + static_cast<long>(before); it != out.end(); ++it) {
      it->status = static_cast<std::uint32_t>(MapErrorReplyCode(it->status));
    }
    return true;
  });
  if (!ok) out.clear();
  return ok;
}

bool CEnetConnLxepRtr::GetXPTStatusOld(std::uint32_t level, std::uint32_t first,
                                       std::uint32_t count, std::vector<std::uint32_t>& inputs,
                                       CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  inputs.clear();
  inputs.reserve(count);
  std::vector<std::uint32_t> reply;
  const bool ok = ForEachPiece(first, count, kMaxXptStatusOldPerRequest,
                               [&](std::uint32_t start, std::uint32_t n, std::uint32_t) {
    const auto body = RangeBody(level, start, n);
    if (!Exchange(Request::XptStatusOld, body, 8 + std::size_t{n}, reply, status, timeoutMs)) {
      return false;
    }
    return DecodeXptStatusOld(reply, n, inputs) || Invalid(status);
  });
  if (!ok) inputs.clear();
  return ok;
}

bool CEnetConnLxepRtr::GetXPTsAndLPRs(std::uint32_t level, std::uint32_t first,
                                      std::uint32_t count, std::vector<StatusBlockEntry>& out,
                                      CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  out.clear();
  std::vector<std::uint32_t> reply;
  const bool ok = ForEachPiece(first, count, kMaxStatusBlockPerRequest,
                               [&](std::uint32_t start, std::uint32_t n, std::uint32_t) {
    const auto body = StatusBlockBody(level, start, n);
    if (!Exchange(Request::StatusBlock, body, 9 + 4 * std::size_t{n}, reply, status,
                  timeoutMs)) {
      return false;
    }
    return DecodeStatusBlock(reply, level, start, n, out) || Invalid(status);
  });
  if (!ok) out.clear();
  return ok;
}

bool CEnetConnLxepRtr::GetXPTAndLPRChanges(std::uint32_t level, std::vector<ChangeRecord>& out,
                                           CEnetConnLxepStatus& status,
                                           std::uint32_t timeoutMs) {
  out.clear();
  std::vector<std::uint32_t> reply;
  const auto body = ChangesBody(level);
  if (!Exchange(Request::Changes, body, lx::lxep::kMaxMessageWords, reply, status, timeoutMs)) {
    return false;
  }
  if (DecodeChanges(reply, level, out)) return true;
  out.clear();
  return Invalid(status);
}

bool CEnetConnLxepRtr::PerformTake(std::span<const TakeRecord> takes,
                                   std::vector<std::uint32_t>& results, std::uint32_t& marker,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  results.clear();
  marker = 0;
  status.m_status = kStatusSuccess;
  const Request code = m_coherentTakes ? Request::CoherentTake : Request::Take;
  std::vector<std::uint32_t> reply;
  for (std::size_t done = 0; done < takes.size() && marker == 0;) {
    const auto chunk = takes.subspan(done, std::min(kMaxTakesPerRequest, takes.size() - done));
    const auto body = TakeBody(chunk);
    if (!Exchange(code, body, lx::lxep::kMaxMessageWords, reply, status, timeoutMs)) {
      return false;
    }
    if (!DecodeTakeResults(reply, chunk.size(), results)) return Invalid(status);
    const auto from = results.end() - static_cast<long>(chunk.size());
    if (std::any_of(from, results.end(), [](std::uint32_t r) { return r != kCodeDone; })) {
      marker = kSomeTakeFailed;
    }
    done += chunk.size();
  }
  return true;
}

bool CEnetConnLxepRtr::SetLPRs(std::span<const LprRecord> records, std::uint32_t& overall,
                               std::vector<std::uint32_t>& results, CEnetConnLxepStatus& status,
                               std::uint32_t timeoutMs) {
  results.clear();
  overall = 0;
  status.m_status = kStatusSuccess;
  std::vector<std::uint32_t> reply;
  for (std::size_t done = 0; done < records.size();) {
    const auto chunk =
        records.subspan(done, std::min(kMaxLprsPerRequest, records.size() - done));
    const auto body = LprBody(chunk);
    if (!Exchange(Request::SetLprs, body, lx::lxep::kMaxMessageWords, reply, status,
                  timeoutMs)) {
      return false;
    }
    std::uint32_t code = 0;
    if (!DecodeLprResults(reply, chunk.size(), code, results)) return Invalid(status);
    if (overall == 0) overall = code;
    done += chunk.size();
  }
  return true;
}

bool CEnetConnLxepRtr::PerformChop(std::uint32_t userId, std::uint32_t level,
                                   std::uint32_t input1, std::uint32_t input2,
                                   std::uint32_t output, std::uint32_t interval,
                                   CEnetConnLxepStatus& status, std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> reply;
  const auto body = ChopBody(userId, level, input1, input2, output, interval);
  return Exchange(Request::Chop, body, kShortReplyWords, reply, status, timeoutMs);
}

bool CEnetConnLxepRtr::PerformMCSingleTake(std::uint32_t userId, std::uint32_t level,
                                           const McTakeRecord& take, std::size_t maxChanged,
                                           std::vector<ChangedPort>& changed,
                                           CEnetConnLxepStatus& status,
                                           std::uint32_t timeoutMs) {
  changed.clear();
  McTakeRecord record = take;
  record.userId = userId;
  const McTakeRecord records[] = {record};
  std::vector<std::uint32_t> reply;
  if (!Exchange(Request::McTake, McTakeBody(level, records), lx::lxep::kMaxMessageWords, reply,
                status, timeoutMs)) {
    return false;
  }
  std::vector<std::uint32_t> results;
  std::vector<ChangedPort> ports;
  if (!DecodeMcTake(reply, 1, results, ports) || ports.size() > maxChanged) {
    return Invalid(status);
  }
  const std::int32_t result = MapErrorReplyCode(results[0]);
  if (result != kStatusSuccess) {
    // The router did not make the take: no status of its own, so "unknown".
    status.m_status = kStatusUnknown;
    status.m_errorId = result;
    return false;
  }
  changed = std::move(ports);
  return true;
}

bool CEnetConnLxepRtr::SetStandbyControl(int form, CEnetConnLxepStatus& status,
                                         std::uint32_t timeoutMs) {
  std::vector<std::uint32_t> body;
  if (!StandbyBody(form, body)) {
    status.m_status = kStatusUnknown;
    return false;
  }
  std::vector<std::uint32_t> reply;
  return Exchange(Request::StandbyControl, body, lx::lxep::kMaxMessageWords, reply, status,
                  timeoutMs);
}
