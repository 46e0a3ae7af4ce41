// Crosspoint and lock/protect status of the peer control system's outputs.
#include <algorithm>

#include "LxRtrProtocolCtrlSysCO/CtrlSysReplies.h"
#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"

using namespace lx::ctrlsys;

namespace {

constexpr std::int32_t kInvalidData = lx::lxep::kStatusInvalidData;

// Hands `entries` to `read` in pieces of at most `chunk`, with the offset of the piece: 70 entries
// in chunks of 32 give offsets 0, 32 and 64, the last with 6 entries. `chunk` must not be zero, or
// the loop would not advance. The first failure ends the walk with earlier pieces already written;
// an empty span succeeds without a call.
template <class Entry, class Read>
LxStatus InChunks(std::span<Entry> entries, std::size_t chunk, Read&& read) {
  for (std::size_t first = 0; first < entries.size(); first += chunk) {
    const LxStatus status = read(first, entries.subspan(first, std::min(chunk, entries.size() - first)));
    if (status != sLxSuccess) return status;
  }
  return sLxSuccess;
}

}  // namespace

// `names` and `asked` grow together, so names[k] belongs to the entry at asked[k]. For three
// outputs from 10 with 11 unnamed, the names are those of 10 and 12, `asked` is {0, 2} and
// statuses[1] is sLxInvalidDst. The indexes count from the start of the caller's piece, not of the
// whole range.
std::vector<std::string> RtrProtocolCtrlSys::AskedNames(std::int32_t startOutput, std::size_t count,
                                                        std::vector<std::size_t>& asked,
                                                        std::span<LxStatus> statuses) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) {
    const auto name = m_names.destinations.NameOf(startOutput + static_cast<std::int32_t>(i));
    if (!name) {
      statuses[i] = sLxInvalidDst;
      continue;
    }
    asked.push_back(i);
    names.push_back(*name);
  }
  return names;
}

LxStatus RtrProtocolCtrlSys::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  const LxStatus status = m_nameMode ? ReadXPTsByName(startOutput, xpts) : ReadXPTsByNumber(level, startOutput, xpts);
  if (status != sLxSuccess) {
    // A failure in a later piece also wipes the results of earlier ones, so the caller never gets
    // a half-read range. The particular status is dropped in favour of sLxRouterOffline.
    std::fill(xpts.begin(), xpts.end(), LxOutputXPT{0, sLxInvalidSrc});
    return sLxRouterOffline;
  }
  return sLxSuccess;
}

LxStatus RtrProtocolCtrlSys::ReadXPTsByNumber(std::int32_t level, std::int32_t startOutput,
                                              std::span<LxOutputXPT> xpts) {
  return InChunks(xpts, kMaxOutputsPerRequest, [&](std::size_t first, std::span<LxOutputXPT> part) {
    Body body;
    body.Word(static_cast<std::uint32_t>(part.size()));
    for (std::size_t i = 0; i < part.size(); ++i) {
      // `i` counts within the piece, so `first` is added to get back to the output's place in the
      // whole range.
      body.Word(static_cast<std::uint32_t>(level)).Word(static_cast<std::uint32_t>(startOutput) +
                                                        static_cast<std::uint32_t>(first + i));
    }
    ReplyFields reply;
    std::int32_t status = Exchange(kRtrXPTStatus, body, reply);
    // A reply that is too short becomes an exchange status of its own, so that it passes through
    // Outcome like a failed exchange.
    if (status == lx::lxep::kStatusSuccess && !ReadXPTRecords(reply, part)) status = kInvalidData;
    return Outcome(status);
  });
}

// An output without a destination mnemonic is not asked and answers sLxInvalidDst; a source
// the peer names without a mnemonic here answers sLxInvalidSrc with input 0.
LxStatus RtrProtocolCtrlSys::ReadXPTsByName(std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  return InChunks(xpts, kMaxNamesPerRequest, [&](std::size_t first, std::span<LxOutputXPT> part) {
    std::vector<LxStatus> statuses(part.size(), sLxSuccess);
    std::vector<std::size_t> asked;
    const auto names = AskedNames(startOutput + static_cast<std::int32_t>(first), part.size(), asked, statuses);
    // Filled before the exchange, since ReadXPTPairs writes only the asked entries: an unnamed
    // output keeps input 0 and sLxInvalidDst from here.
    for (std::size_t i = 0; i < part.size(); ++i) part[i] = {0, statuses[i]};
    // With no output named there is nothing to ask, and the piece succeeds without an exchange.
    if (names.empty()) return sLxSuccess;
    Body body;
    body.Word(static_cast<std::uint32_t>(names.size())).NameList(names);
    ReplyFields reply;
    const std::int32_t status = Exchange(kStatusByName, body, reply);
    if (status != lx::lxep::kStatusSuccess) return Outcome(status);
    ReadXPTPairs(reply, asked, m_names.sources, part);
    return sLxSuccess;
  });
}

LxStatus RtrProtocolCtrlSys::GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                                  std::span<LxOutputXPTAndLPR> entries) {
  std::vector<LxOutputXPT> xpts(entries.size());
  // Crosspoints are read first into a list of their own; if that fails, no lock request is sent.
  LxStatus status = GetOutputXPTs(level, startOutput, xpts);
  if (status == sLxSuccess) {
    // oLPR is not preset here, so an output whose lock state goes unanswered, for want of a
    // mnemonic or a known state code, keeps the lock state the caller passed in.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      entries[i].lInput = xpts[i].lInput;
      entries[i].eOutputStatus = xpts[i].eOutputStatus;
    }
    status = m_nameMode ? ReadLPRsByName(startOutput, entries) : ReadLPRsByNumber(level, startOutput, entries);
  }
  // Reached by a failure of either read, so crosspoints that were read correctly are also
  // discarded when the locks could not be read.
  if (status != sLxSuccess) {
    // A read that failed says so: its entries hold no state the router could take for true.
    for (auto& entry : entries) {
      entry.lInput = 0;
      entry.oLPR.eState = lprLxRelease;
      entry.eOutputStatus = sLxInvalidSrc;
    }
    return sLxRouterOffline;
  }
  return sLxSuccess;
}

LxStatus RtrProtocolCtrlSys::ReadLPRsByNumber(std::int32_t level, std::int32_t startOutput,
                                              std::span<LxOutputXPTAndLPR> entries) {
  return InChunks(entries, kMaxOutputsPerRequest, [&](std::size_t first, std::span<LxOutputXPTAndLPR> part) {
    Body body;
    body.Word(static_cast<std::uint32_t>(part.size()));
    for (std::size_t i = 0; i < part.size(); ++i) {
      body.Word(static_cast<std::uint32_t>(level))
          .Word(static_cast<std::uint32_t>(startOutput) + static_cast<std::uint32_t>(first + i))
          .Word(0);
    }
    ReplyFields reply;
    std::int32_t status = Exchange(kRtrLPRStatus, body, reply);
    if (status == lx::lxep::kStatusSuccess && !ReadLPRRecords(reply, part)) status = kInvalidData;
    return Outcome(status);
  });
}

LxStatus RtrProtocolCtrlSys::ReadLPRsByName(std::int32_t startOutput, std::span<LxOutputXPTAndLPR> entries) {
  return InChunks(entries, kMaxNamesPerRequest, [&](std::size_t first, std::span<LxOutputXPTAndLPR> part) {
    std::vector<LxStatus> statuses(part.size(), sLxSuccess);
    std::vector<std::size_t> asked;
    const auto names = AskedNames(startOutput + static_cast<std::int32_t>(first), part.size(), asked, statuses);
    // The statuses are not copied out, because the crosspoint read before this one has already put
    // sLxInvalidDst into the entries of unnamed outputs.
    if (names.empty()) return sLxSuccess;
    Body body;
    // Unlike the crosspoint request by name, this one carries the virtual level between the count
    // and the names.
    body.Word(static_cast<std::uint32_t>(names.size())).Word(static_cast<std::uint32_t>(m_vlID)).NameList(names);
    ReplyFields reply;
    std::int32_t status = Exchange(kLPRByName, body, reply);
    // Names in the reply are looked up among the users, since they are the lock holders; the
    // records are tied to outputs through `asked`.
    if (status == lx::lxep::kStatusSuccess && !ReadLPRNameRecords(reply, asked, m_names.users, part)) {
      status = kInvalidData;
    }
    return Outcome(status);
  });
}
