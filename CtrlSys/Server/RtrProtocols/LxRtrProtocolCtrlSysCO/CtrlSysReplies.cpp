/*
 * Decodes the peer's replies into the caller's spans, matching records to entries by their
 * position after a four-byte count. The name-mode readers go through `asked`, because outputs
 * without a mnemonic were left out of the request and the reply is shorter than the span. Results
 * are written while reading, so a reader that returns false may already have filled earlier
 * entries, and its caller must discard or overwrite them. Only ReadPhysLevel goes by the count in
 * the reply; the others go by the number of entries they were given.
 */
#include "LxRtrProtocolCtrlSysCO/CtrlSysReplies.h"

#include "Utilities/EECP/EECPStatus.h"

namespace lx::ctrlsys {

namespace {

// Every record starts after the reply's item count.
constexpr std::size_t kFirstRecord = 4;

// The lock/protect state of a peer's state code; false for a code that names none.
bool LockStateOf(std::uint32_t code, LxLockProtRel& state) {
  switch (code) {
    case 1: case 4: state = lprLxLock; return true;
    case 2: case 5: state = lprLxProtect; return true;
    case 3: case 6: state = lprLxRelease; return true;
    case 7: case 9: state = lprLxPathProtect; return true;
    case 8: case 10: state = lprLxPathLock; return true;
    default: return false;
  }
}

}  // namespace

void ReadStatusList(const ReplyFields& reply, std::span<LxStatus> statuses) {
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    std::uint32_t code = 0;
    // With three statuses and a reply of 12 bytes, the words at 4 and 8 are read and the third
    // item, due at 12, gets sLxRouterOffline.
    statuses[i] = reply.WordAt(kFirstRecord + 4 * i, code) ? EECPStatusToLxStatus(code) : sLxRouterOffline;
  }
}

bool ReadXPTRecords(const ReplyFields& reply, std::span<LxOutputXPT> xpts) {
  constexpr std::size_t kRecord = 16;
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    std::uint32_t input = 0, code = 0;
    const std::size_t at = kFirstRecord + kRecord * i;
    // The level and output in the record's first eight bytes are not compared, so order alone ties
    // a record to its entry: record 1 starts at 20 and its input is read at 28.
    if (!reply.WordAt(at + 8, input) || !reply.WordAt(at + 12, code)) return false;
    xpts[i] = {static_cast<std::int32_t>(input), EECPStatusToLxStatus(code)};
  }
  return true;
}

bool ReadLPRRecords(const ReplyFields& reply, std::span<LxOutputXPTAndLPR> entries) {
  constexpr std::size_t kRecord = 16;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    std::uint32_t code = 0, user = 0;
    const std::size_t at = kFirstRecord + kRecord * i;
    if (!reply.WordAt(at + 8, code) || !reply.WordAt(at + 12, user)) return false;
    // State and holder change together: a code that names no state leaves both as the caller had
    // them.
    if (LockStateOf(code, entries[i].oLPR.eState)) entries[i].oLPR.lUserID = static_cast<std::int32_t>(user);
  }
  return true;
}

void ReadXPTPairs(const ReplyFields& reply, std::span<const std::size_t> asked, const NameMap& sources,
                  std::span<LxOutputXPT> xpts) {
  const auto pairs = SplitPairText(reply.TextFrom(kFirstRecord));
  for (std::size_t k = 0; k < asked.size(); ++k) {
    // With `asked` {0, 2}, the second pair answers xpts[2]; xpts[1] is not touched and keeps what
    // the caller put there.
    const auto port = k < pairs.size() ? sources.NumberOf(pairs[k].second) : std::nullopt;
    xpts[asked[k]] = port ? LxOutputXPT{*port, sLxSuccess} : LxOutputXPT{0, sLxInvalidSrc};
  }
}

bool ReadLPRNameRecords(const ReplyFields& reply, std::span<const std::size_t> asked, const NameMap& users,
                        std::span<LxOutputXPTAndLPR> entries) {
  constexpr std::size_t kRecord = 28;
  for (std::size_t k = 0; k < asked.size(); ++k) {
    std::uint32_t code = 0;
    const std::size_t at = kFirstRecord + kRecord * k;
    // Reading the code proves only the record's first 12 bytes present; the size test covers the
    // 16 bytes of name behind them.
    if (!reply.WordAt(at + 8, code) || reply.Size() < at + kRecord) return false;
    auto& entry = entries[asked[k]];
    if (!LockStateOf(code, entry.oLPR.eState)) continue;
    // A holder unknown here still gets the new state into the entry; only lUserID keeps its
    // earlier value.
    if (const auto user = users.NumberOf(reply.FieldAt(at + 12, kUserNameWidth))) entry.oLPR.lUserID = *user;
  }
  return true;
}

bool ReadPhysLevel(const ReplyFields& reply, std::int32_t level, LxPhysLvlInfoFromRtr& info) {
  constexpr std::size_t kRecord = 24;
  std::uint32_t count = 0;
  reply.WordAt(0, count);
  for (std::size_t k = 0; k < count; ++k) {
    std::uint32_t w[6];
    for (std::size_t i = 0; i < 6; ++i) {
      // The whole record is read before its level is compared, so a cut-off record never matches,
      // and a count larger than the reply ends here.
      if (!reply.WordAt(kFirstRecord + kRecord * k + 4 * i, w[i])) return false;
    }
    if (static_cast<std::int32_t>(w[0]) != level) continue;
    info.lSignalType = static_cast<std::int32_t>(w[1]);
    info.lInputStart = static_cast<std::int32_t>(w[2]);
    info.lInputEnd = static_cast<std::int32_t>(w[3]);
    info.lOutputStart = static_cast<std::int32_t>(w[4]);
    info.lOutputEnd = static_cast<std::int32_t>(w[5]);
    return true;
  }
  return false;
}

}  // namespace lx::ctrlsys
