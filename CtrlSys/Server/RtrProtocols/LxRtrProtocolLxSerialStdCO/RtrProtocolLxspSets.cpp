// Takes, lock/protect records, chops and the machine-control operations.
#include <algorithm>

#include "LxRtrProtocolLxSerialStdCO/RtrProtocolLxsp.h"
#include "Utilities/EECP/EECPStatus.h"

using namespace lx::lxsprtr;

namespace {

// Releases as state 0 does, but SetOutputLPRs then sends user 0 in place of the record's own ID.
constexpr std::uint32_t kReleaseAnyOwner = 16;

// The lock/protect request of a record's state; false for a state without one.
bool LprRequestOf(std::uint32_t state, LprRequest& request, bool& anyOwner) {
  // Set for every state, even one that returns false, while `request` is written only when the
  // answer is true. A caller must test the result before it reads `request`.
  anyOwner = state == kReleaseAnyOwner;
  switch (state) {
    case 0: case kReleaseAnyOwner: request = LprRequest::kRelease; return true;
    case 1: request = LprRequest::kLock; return true;
    case 2: request = LprRequest::kProtect; return true;
    default: return false;
  }
}

// Takes 64-bit values so that a number converted with a level's base can be checked before it is
// narrowed: a port below the base comes out as 0 or less and fails here instead of wrapping.
bool InPortRange(std::int64_t v, std::int64_t last) { return v >= 1 && v <= last; }

}  // namespace

// Hands the given status straight back, so a range check can log and leave in one return
// statement. Callers use it before anything goes to the link.
LxStatus RtrProtocolLxsp::Refused(LxStatus status, const std::string& what) {
  Log().Log(llmLxErrors, "Refused " + what + ": a number beyond what an LXSP request carries.");
  return status;
}

// `statuses` needs room for `count` entries, since each entry's slot is written by index. The
// template is declared in the header but defined here, so a call from another source file would
// not find its body.
template <typename Refuse, typename Send>
LxStatus RtrProtocolLxsp::RunBatch(std::size_t count, std::span<LxStatus> statuses, Refuse refuse, Send send) {
  std::size_t made = 0;
  for (std::size_t i = 0; i < count; ++i) {
    statuses[i] = refuse(i);
    // A refused entry is skipped without ending the batch. It still counts against `made`, so one
    // refusal among five otherwise good takes gives sLxPartialSuccess.
    if (statuses[i] != sLxSuccess) continue;
    const int link = send(i);
    // Mapped with both switches off, because a single refused entry is reported through its own
    // status. Only the link status that ends the batch is mapped again below with the switches on.
    statuses[i] = Map(link, false, false);
    if (statuses[i] == sLxRouterOffline) {
      // The router is gone: the rest is not sent, and none of it counts as made.
      std::fill(statuses.begin() + static_cast<long>(i) + 1, statuses.end(), sLxFailed);
      return Map(link);
    }
    if (statuses[i] == sLxSuccess) ++made;
  }
  // Must come before the comparison with `count`: an empty batch has made == count == 0 and would
  // otherwise pass as sLxSuccess. A batch in which every entry failed also ends here rather than
  // as a partial success.
  if (made == 0) return sLxFailed;
  return made < count ? sLxPartialSuccess : sLxSuccess;
}

LxStatus RtrProtocolLxsp::SetOutputXPTs(std::span<const LxShareRtrXPT> takes,
                                        std::span<LxStatus> statuses) {
  // The checks run in a fixed order and the first misfit decides the status, so a take with both a
  // bad level and a bad input reports sLxInvalidLevel.
  const auto refuse = [&](std::size_t i) {
    const LxShareRtrXPT& t = takes[i];
    const std::string what = "the take of input " + std::to_string(t.ulInput) + " to output " +
                             std::to_string(t.ulOutput) + " on level " + std::to_string(t.ulLvl);
    if (!FitsLevel(t.ulLvl)) return Refused(sLxInvalidLevel, what);
    if (!FitsPort(t.ulInput)) return Refused(sLxInvalidSrc, what);
    if (!FitsPort(t.ulOutput)) return Refused(sLxInvalidDst, what);
    if (!FitsPort(t.ulLprID)) return Refused(sLxInvalidArgument, what);
    return sLxSuccess;
  };
  // The casts lose nothing here, because RunBatch calls this only for entries that `refuse`
  // passed. Each take has its own busy retry: a router that stays busy holds the batch for 99
  // pauses of 25 ms, about 2.5 s, plus the requests themselves, before the next take starts.
  return RunBatch(takes.size(), statuses, refuse, [&](std::size_t i) {
    const LxShareRtrXPT& t = takes[i];
    return WithBusyRetry([&] {
      return m_link->Take(static_cast<std::uint8_t>(t.ulLvl), static_cast<std::uint16_t>(t.ulLprID),
                          static_cast<std::uint16_t>(t.ulInput), static_cast<std::uint16_t>(t.ulOutput),
                          m_timeoutMs);
    });
  });
}

LxStatus RtrProtocolLxsp::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records,
                                        std::span<LxStatus> statuses) {
  const auto refuse = [&](std::size_t i) {
    const LxShareRtrSetLPR& r = records[i];
    const std::string what = "the lock/protect record of output " + std::to_string(r.ulPortNum) + " on level " +
                             std::to_string(r.ulLvl);
    if (!FitsLevel(r.ulLvl)) return Refused(sLxInvalidLevel, what);
    if (!FitsPort(r.ulPortNum)) return Refused(sLxInvalidDst, what);
    if (!FitsPort(r.oLPR.ulID)) return Refused(sLxInvalidArgument, what);
    return sLxSuccess;
  };
  return RunBatch(records.size(), statuses, refuse, [&](std::size_t i) {
    const LxShareRtrSetLPR& r = records[i];
    LprRequest request;
    bool anyOwner = false;
    // A state without a request, such as 3, sends nothing, and the record's status is what Map
    // makes of this value. Both returns of the lambda must have one type, hence the cast to int.
    if (!LprRequestOf(r.oLPR.ulState, request, anyOwner)) return static_cast<int>(lx::lxsp::kUnknownFailure);
    return m_link->SetLpr(request, false, static_cast<std::uint8_t>(r.ulLvl),
                          anyOwner ? 0 : static_cast<std::uint16_t>(r.oLPR.ulID),
                          static_cast<std::uint16_t>(r.ulPortNum));
  });
}

// All five numbers are checked before the first try, so the retries repeat an identical request.
// With no batch around it, the link status is mapped with both switches on.
LxStatus RtrProtocolLxsp::SetOutputChop(std::int32_t userID, std::int32_t level, std::int32_t input1,
                                        std::int32_t input2, std::int32_t output,
                                        std::int32_t chopInterval) {
  const std::string what = "the chop of output " + std::to_string(output) + " on level " + std::to_string(level);
  if (!FitsLevel(level)) return Refused(sLxInvalidLevel, what);
  if (!FitsPort(input1) || !FitsPort(input2)) return Refused(sLxInvalidSrc, what);
  if (!FitsPort(output)) return Refused(sLxInvalidDst, what);
  if (!FitsPort(userID) || !FitsPort(chopInterval)) return Refused(sLxInvalidArgument, what);
  return Map(WithBusyRetry([&] {
    return m_link->Chop(static_cast<std::uint8_t>(level), static_cast<std::uint16_t>(userID),
                        static_cast<std::uint16_t>(input1), static_cast<std::uint16_t>(input2),
                        static_cast<std::uint16_t>(output), static_cast<std::uint16_t>(chopInterval),
                        m_timeoutMs);
  }));
}

// The take mode and the user are not used, and the ports go out as given, without the base
// conversion that the KM4471 methods make.
LxStatus RtrProtocolLxsp::SetMCXPTAndReturnChanges(LxTakeMode, std::int32_t, std::int32_t level,
                                                   const MCTakeRecord& take,
                                                   std::vector<LxOutputXPT>& changed) {
  const std::string what = "the machine-control take of ports " + std::to_string(take.firstPort) + " and " +
                           std::to_string(take.secondPort) + " on level " + std::to_string(level);
  if (!FitsLevel(level)) return Refused(sLxInvalidLevel, what);
  if (!FitsPort(take.firstPort) || !FitsPort(take.secondPort)) return Refused(sLxInvalidArgument, what);
  const std::vector<McTake> takes{{static_cast<std::uint16_t>(take.firstPort),
                                   static_cast<std::uint16_t>(take.secondPort),
                                   static_cast<std::uint8_t>(take.broadcast)}};
  std::vector<std::uint16_t> takeStatuses;
  std::vector<ChangedPort> ports;
  const LxStatus status =
      Map(m_link->McTakeWithChanges(static_cast<std::uint8_t>(level), takes, takeStatuses, ports, m_timeoutMs));
  const bool someDone = std::any_of(takeStatuses.begin(), takeStatuses.end(),
                                    [](std::uint16_t s) { return EECPStatusToLxStatus(s) == sLxSuccess; });
  // The link status covers the exchange and `takeStatuses` the take itself, so both must be good
  // before the ports are reported. The ports are appended, and whatever `changed` already held
  // stays.
  if (status == sLxSuccess && someDone) {
    for (const ChangedPort& p : ports) changed.push_back({p.port, EECPStatusToLxStatus(p.status)});
  }
  return status;
}

// Works only for a level already in `m_levels`, since the bases and last ports that convert the
// numbers come from there.
LxStatus RtrProtocolLxsp::KM4471SetBroadcastXPT(std::int32_t userID, std::int32_t level,
                                                std::int32_t input, std::int32_t output) {
  const auto it = m_levels.find(level);
  if (it == m_levels.end()) return sLxInvalidLevel;
  const LevelInfo& li = it->second;
  // From system to router numbering, which starts at 1: with an input base of 101, input 105
  // becomes 5. Widening before the subtraction keeps extreme arguments from overflowing 32 bits.
  const std::int64_t routerInput = std::int64_t{input} - li.inputBase + 1;
  const std::int64_t routerOutput = std::int64_t{output} - li.outputBase + 1;
  if (!InPortRange(routerInput, li.lastInput) || !InPortRange(routerOutput, li.lastOutput)) {
    return sLxInvalidLevel;
  }
  if (!FitsPort(userID)) return Refused(sLxInvalidArgument, "the broadcast take of user " + std::to_string(userID));
  return Map(m_link->McBroadcastTake(RouterTypeOf(level), static_cast<std::uint8_t>(level),
                                     static_cast<std::uint16_t>(userID),
                                     static_cast<std::uint16_t>(routerInput),
                                     static_cast<std::uint16_t>(routerOutput), m_timeoutMs));
}

LxStatus RtrProtocolLxsp::KM4471GetMCXPTs(std::int32_t level, std::int32_t startPort,
                                          std::span<LxKM4471MCXPT> ports) {
  // The low 12 bits of a word hold the port and the top two bits are flags. The two bits between
  // them, 0x3000, are ignored.
  constexpr std::uint16_t kPortBits = 0x0FFF, kInUse = 0x8000, kTransmits = 0x4000;
  const auto it = m_levels.find(level);
  if (it == m_levels.end()) return sLxInvalidLevel;
  const LevelInfo& li = it->second;
  const std::int64_t first = std::int64_t{startPort} - li.outputBase + 1;
  if (!InPortRange(first, li.lastOutput) || ports.size() > 0xFFFF) return sLxInvalidLevel;
  std::vector<std::uint16_t> words;
  // Looked up once, outside the lambda, so that busy retries do not repeat it.
  const std::uint8_t routerType = RouterTypeOf(level);
  const LxStatus status = Map(WithBusyRetry([&] {
    return m_link->GetMcWords(routerType, static_cast<std::uint8_t>(level), static_cast<std::uint16_t>(first),
                              static_cast<std::uint16_t>(ports.size()), words, m_timeoutMs);
  }));
  // On a failure the caller's `ports` are left as they were.
  if (status != sLxSuccess) return status;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    // The port goes back to system numbering, the reverse of the conversion of `first`, and the
    // last field is the inverse of the transmit bit. With an output base of 1, the word 0xC005
    // becomes port 5, lxbTrue, lxbFalse.
    const std::uint16_t w = words[i];
    ports[i] = {(w & kPortBits) + li.outputBase - 1, (w & kInUse) ? lxbTrue : lxbFalse,
                (w & kTransmits) ? lxbFalse : lxbTrue};
  }
  return sLxSuccess;
}

LxStatus RtrProtocolLxsp::KM4471GetReverseSrcDstFlag(std::int32_t level, bool& reversed) {
  return Map(m_link->GetReverseFlag(RouterTypeOf(level), static_cast<std::uint8_t>(level), reversed));
}
