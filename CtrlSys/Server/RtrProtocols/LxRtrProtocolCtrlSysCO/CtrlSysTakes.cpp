// Takes and lock/protect requests towards the peer control system.
#include <algorithm>

#include "LxRtrProtocolCtrlSysCO/CtrlSysReplies.h"
#include "LxRtrProtocolCtrlSysCO/RtrProtocolCtrlSys.h"

using namespace lx::ctrlsys;

namespace {

// The text of one name-mode take request must fit 8192 bytes after its 24 bytes of header.
constexpr std::size_t kMaxTakeText = lx::lxep::kMaxMessageBytes - 24;

// Operation codes of the lock/protect requests by the item's state.
std::uint32_t LockCode(std::uint32_t state) {
  switch (state) {
    case 1: return 0;   // lock destination
    case 2: return 2;   // protect destination
    case 16: return 6;  // force release destination
    default: return 4;  // release destination
  }
}

}  // namespace

LxStatus RtrProtocolCtrlSys::SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  if (m_nameMode) {
    NameModeTakes(takes, statuses);
  } else {
    NumberModeTakes(takes, statuses);
  }
  return sLxSuccess;
}

// One take by level with the machine-control router flag in bits 8-15; the peer reports no
// changed ports. The take's own status in the reply is its result, as for any other take.
LxStatus RtrProtocolCtrlSys::SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t userID, std::int32_t level,
                                                      const MCTakeRecord& take, std::vector<LxOutputXPT>& changed) {
  changed.clear();
  constexpr std::uint32_t kMCRouterFlagBits = 0x200;
  Body body;
  body.Word(static_cast<std::uint32_t>(userID)).Word(1);
  body.Word(static_cast<std::uint32_t>(take.Input())).Word(static_cast<std::uint32_t>(level));
  body.Word(static_cast<std::uint32_t>(take.Output())).Word(take.routerFlag != 0 ? kMCRouterFlagBits : 0);
  ReplyFields reply;
  const std::int32_t status = Exchange(kRtrTake, body, reply);
  if (status != lx::lxep::kStatusSuccess) return Outcome(status);
  LxStatus result = sLxRouterOffline;
  ReadStatusList(reply, std::span<LxStatus>(&result, 1));
  return result;
}

// One request per run of takes by the same user, at most kMaxTakesPerRequest each: a request
// carries one user for all its takes.
void RtrProtocolCtrlSys::NumberModeTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  std::size_t first = 0;
  while (first < takes.size()) {
    std::size_t end = first + 1;
    while (end < takes.size() && end - first < kMaxTakesPerRequest && takes[end].ulLprID == takes[first].ulLprID) {
      ++end;
    }
    Body body;
    body.Word(takes[first].ulLprID).Word(static_cast<std::uint32_t>(end - first));
    for (std::size_t i = first; i < end; ++i) {
      body.Word(takes[i].ulInput).Word(takes[i].ulLvl).Word(takes[i].ulOutput).Word(0);
    }
    ReplyFields reply;
    const std::int32_t status = Exchange(kRtrTake, body, reply);
    const auto batch = statuses.subspan(first, end - first);
    if (status == lx::lxep::kStatusSuccess) {
      ReadStatusList(reply, batch);
    } else {
      std::fill(batch.begin(), batch.end(), Outcome(status));
    }
    first = end;
  }
}

// A take whose ports have no mnemonic is refused on its own, never sent with another's name;
// the others go in as few requests as their text allows.
void RtrProtocolCtrlSys::NameModeTakes(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  std::vector<std::size_t> indexes;
  std::string text;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const auto source = m_names.sources.NameOf(static_cast<std::int32_t>(takes[i].ulInput));
    const auto destination = m_names.destinations.NameOf(static_cast<std::int32_t>(takes[i].ulOutput));
    if (!source || !destination) {
      statuses[i] = source ? sLxInvalidDst : sLxInvalidSrc;
      Log().Log(llmLxTransactions, "No mnemonic for the take of input " + std::to_string(takes[i].ulInput) +
                                       " to output " + std::to_string(takes[i].ulOutput) + ".");
      continue;
    }
    const std::string pair = *source + "," + *destination + ";";
    if (!indexes.empty() && text.size() + pair.size() > kMaxTakeText) {
      SendNamedTakes(indexes, text, statuses);
      indexes.clear();
      text.clear();
    }
    indexes.push_back(i);
    text += pair;
  }
  if (!indexes.empty()) SendNamedTakes(indexes, text, statuses);
}

void RtrProtocolCtrlSys::SendNamedTakes(const std::vector<std::size_t>& indexes, const std::string& text,
                                        std::span<LxStatus> statuses) {
  std::string wire = text;
  wire.back() = static_cast<char>(kListEnd);
  Body body;
  body.Word(static_cast<std::uint32_t>(indexes.size())).Word(static_cast<std::uint32_t>(wire.size())).Text(wire);
  ReplyFields reply;
  const std::int32_t status = Exchange(kTakeByName, body, reply);
  std::vector<LxStatus> results(indexes.size(), sLxSuccess);
  if (status == lx::lxep::kStatusSuccess) {
    ReadStatusList(reply, results);
  } else {
    std::fill(results.begin(), results.end(), Outcome(status));
  }
  for (std::size_t k = 0; k < indexes.size(); ++k) statuses[indexes[k]] = results[k];
}

LxStatus RtrProtocolCtrlSys::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) {
  for (std::size_t i = 0; i < records.size(); ++i) statuses[i] = SetOneLPR(records[i]);
  return sLxSuccess;
}

// The item's result is the peer's own status for it once the exchange went through.
LxStatus RtrProtocolCtrlSys::SetOneLPR(const LxShareRtrSetLPR& record) {
  const std::uint32_t code = LockCode(record.oLPR.ulState);
  Body body;
  std::uint32_t requestCode = kSetRtrLPR;
  if (m_nameMode) {
    const auto user = m_names.users.NameOf(static_cast<std::int32_t>(record.oLPR.ulID));
    const auto destination = m_names.destinations.NameOf(static_cast<std::int32_t>(record.ulPortNum));
    // A name cut to its field could name someone or something else.
    if (!destination || destination->size() > kMnemonicWidth) return sLxInvalidDst;
    if (!user || user->size() > kUserNameWidth) return sLxInvalidArgument;
    body.Field(*user, kUserNameWidth).Word(1).Word(code).Field(*destination, kMnemonicWidth).Word(
        static_cast<std::uint32_t>(m_vlID));
    requestCode = kSetLPRByName;
  } else {
    body.Word(record.oLPR.ulID).Word(1).Word(code).Word(record.ulLvl).Word(record.ulPortNum);
  }
  ReplyFields reply;
  const std::int32_t status = Exchange(requestCode, body, reply);
  if (status != lx::lxep::kStatusSuccess) return Outcome(status);
  LxStatus result = sLxSuccess;
  ReadStatusList(reply, {&result, 1});
  return result;
}
