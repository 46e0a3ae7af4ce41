// Takes (by index or by name in the native form, by name with a level mask in the RCL form) and
// protects (PR and UP).
#include <algorithm>

#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"

namespace lx::tessel {
namespace {

// Level 1 gives 0x1 and level 3 gives 0x4. The modulo keeps the shift below 32, so level 33 gives
// 0x1 again.
std::uint32_t LevelMask(std::int32_t level) { return 1u << (static_cast<std::uint32_t>(level - 1) % 32); }

// The result of an ER reply that answers a take, by its code.
LxStatus TakeStatusOf(int code) {
  switch (code) {
    case 0x00:
    case 0xA9: return sLxSuccess;
    case 0x2E: return sLxDstLocked;
    case 0x42: return sLxInvalidDst;
    case 0x43: return sLxInvalidSrc;
    case 0x45:
    case 0x46:
    case 0x97: return sLxInvalidLevel;
    default: return sLxFailed;
  }
}

bool IsTakeCommand(std::string_view command) { return command == "TD" || command == "TI" || command == "TJ"; }

std::string ErrorLine(std::string_view command, int code, const char* where) {
  return "Unexpected " + std::string(command) + " error response " + std::to_string(code) + " in " + where;
}

// A batch succeeds when every item did and partly when some did; when none did, it fails with
// the items' own reason when they share one.
LxStatus BatchResult(std::span<const LxStatus> statuses) {
  const auto succeeded = std::count(statuses.begin(), statuses.end(), sLxSuccess);
  // An empty batch ends here as a success, 0 of 0, which also keeps statuses[0] below from being
  // read when there is none.
  if (succeeded == static_cast<std::ptrdiff_t>(statuses.size())) return sLxSuccess;
  if (succeeded > 0) return sLxPartialSuccess;
  const bool same = std::all_of(statuses.begin(), statuses.end(), [&](LxStatus s) { return s == statuses[0]; });
  return same ? statuses[0] : sLxFailed;
}

}  // namespace

// The take mode and the user are ignored; only the level and the two ports matter. The command
// lock is held until the take is answered, so no other command under it can read that answer.
LxStatus RtrProtocolTessel::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t level, std::int32_t input,
                                         std::int32_t output) {
  std::lock_guard guard(m_commandLock);
  if (!m_conn.SocketExists()) return sLxRouterOffline;
  return m_options.rcl ? SetRCLOutputXPT(level, input, output) : SetNPOutputXPT(level, input, output);
}

// `statuses` needs an entry for each take, and as BatchResult judges the whole span, extra entries
// would count as well. The lock is taken per take, so other commands can run between two of them.
LxStatus RtrProtocolTessel::SetOutputXPTs(std::span<const LxShareRtrXPT> takes, std::span<LxStatus> statuses) {
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const LxShareRtrXPT& t = takes[i];
    statuses[i] = SetOutputXPT(tmLxAutomatic, static_cast<std::int32_t>(t.ulLprID), static_cast<std::int32_t>(t.ulLvl),
                               static_cast<std::int32_t>(t.ulInput), static_cast<std::int32_t>(t.ulOutput));
  }
  return BatchResult(statuses);
}

bool RtrProtocolTessel::TakeNames(std::int32_t level, std::int32_t input, std::int32_t output, std::string& dstName,
                                  std::string& srcName, std::int32_t& levelNumber) const {
  // Both lookups give a level number; the source's is the one used.
  return m_mnemonics.GetNameByPort(Side::Destination, level, output, dstName, levelNumber) &&
         m_mnemonics.GetNameByPort(Side::Source, level, input, srcName, levelNumber);
}

// Sends the take in the form the options choose, then waits for the ER that answers it. Unknown
// names or a field that cannot be added return before anything is sent.
LxStatus RtrProtocolTessel::SetNPOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output) {
  std::string dstName, srcName;
  std::int32_t levelNumber = level;
  if (!TakeNames(level, input, output, dstName, srcName, levelNumber)) return sLxInvalidArgument;
  Log().Log(llmLxSystemEvents, "RtrProtocolTessel::SetNPOutputXPT() Attempting to switch src " + srcName + " (Port " +
                                   std::to_string(input) + ") to dst " + dstName + " (Port " + std::to_string(output) +
                                   ") on level " + std::to_string(levelNumber) + ".");
  CNPMessage take = NewMessage();
  bool built;
  // With both options set, vtqx wins over quadrel. Indexes count from 0, so input 12 to output 5
  // on level 2 goes out as output 4, input B and level 1, in that order.
  if (m_options.vtqx) {
    built = take.SetCommand("TI") && take.AddField(HexText(output - 1)) && take.AddField(HexText(input - 1)) &&
            take.AddField(HexText(levelNumber - 1));
    Log().Log(llmLxAllEvents, "Switching src " + HexText(input - 1) + " to dst " + HexText(output - 1) + " on level " +
                                  HexText(levelNumber - 1) + " using take by index TI.");
  } else if (m_options.quadrel) {
    // Unlike TI, this form carries the level as a mask: level 2 is sent as 0x2 and level 3 as 0x4.
    built = take.SetCommand("TJ") && take.AddField(HexText(output - 1)) && take.AddField("1") &&
            take.AddField(HexText(input - 1)) && take.AddHexField(LevelMask(levelNumber));
    Log().Log(llmLxAllEvents, "Switching src " + HexText(input - 1) + " to dst " + HexText(output - 1) + " on level " +
                                  std::to_string(levelNumber) + " using take by index TJ.");
  } else {
    // The take by name has no level field; levelNumber appears only in the log.
    built = take.SetCommand("TD") && take.AddField(CMnemonicLookup::ShortName(dstName)) &&
            take.AddField(CMnemonicLookup::ShortName(srcName));
    Log().Log(llmLxAllEvents, "Switching src " + std::to_string(input) + " to dst " + std::to_string(output) +
                                  " on level " + std::to_string(levelNumber) + " using take by name TD.");
  }
  if (!built) return sLxInvalidArgument;
  if (const LxStatus sent = SendOutcome(SendMessage(take), llmLxErrors, nullptr, nullptr); sent != sLxSuccess) return sent;
  // Set once before the loop, so that answers to other commands cannot stretch the wait.
  const auto deadline = ReplyDeadline();
  for (;;) {
    CNPMessage reply = NewMessage();
    const Rx rx = GetResponse(reply, "ER", deadline);
    if (rx == Rx::Socket) return sLxRouterOffline;
    // A timeout and a damaged frame are both reported as a plain failure.
    if (rx != Rx::Frame) return sLxFailed;
    const int code = reply.GetErrorCode();
    const std::string_view answered = reply.ErrorCommand();
    if (IsTakeCommand(answered)) {
      const LxStatus status = TakeStatusOf(code);
      // Refusals with a status of their own, such as a locked destination, are not logged here, as
      // the caller learns the reason from the result.
      if (status == sLxFailed)
        Log().Log(llmLxErrors, ErrorLine("TD/TI/TJ", code, "RtrProtocolTessel::SetNPOutputXPT"));
      return status;
    }
    // The answer to a status query is no answer to the take: wait for the take's own.
    Log().Log(llmLxErrors, ErrorLine(answered, code, "RtrProtocolTessel::SetNPOutputXPT"));
  }
}

// Sends full names and a level mask, then reads every message and not only ER, because a status
// reply can settle the take as well. Names that cannot be found give sLxFailed here, where the
// native form gives sLxInvalidArgument.
LxStatus RtrProtocolTessel::SetRCLOutputXPT(std::int32_t level, std::int32_t input, std::int32_t output) {
  std::string dstName, srcName;
  std::int32_t levelNumber = level;
  if (!TakeNames(level, input, output, dstName, srcName, levelNumber)) return sLxFailed;
  Log().Log(llmLxSystemEvents, "RtrProtocolTessel::SetRCLOutputXPT() Attempting to switch src " + srcName + " (Port " +
                                   std::to_string(input) + ") to dst " + dstName + " (Port " + std::to_string(output) +
                                   ") on level " + std::to_string(levelNumber) + ".  ");
  CNPMessage take = NewMessage();
  if (!take.SetCommand("TD") || !take.AddField("") || !take.AddField(dstName) || !take.AddField(srcName) ||
      !take.AddHexField(LevelMask(levelNumber)))
    return sLxInvalidArgument;
  if (const LxStatus sent = SendOutcome(SendMessage(take), llmLxErrors, nullptr, nullptr); sent != sLxSuccess) return sent;
  const auto deadline = ReplyDeadline();
  bool verifying = false;
  for (;;) {
    CNPMessage reply = NewMessage();
    const Rx rx = ReceiveMessage(reply, deadline);
    if (rx == Rx::Socket) return sLxRouterOffline;
    if (rx == Rx::FrameError) {
      Log().Log(llmLxErrors, "Message checksum or format error in RtrProtocolTessel::SetRCLOutputXPT.");
      return sLxFailed;
    }
    if (rx == Rx::Timeout) {
      if (verifying || Clock::now() >= deadline) {
        Log().Log(llmLxErrors, "RtrProtocolTessel::SetRCLOutputXPT: failed to verify source (DQ)");
        return sLxFailed;
      }
      // No answer to the take: whether it was made shows in the destination's status.
      CNPMessage query = NewMessage();
      query.SetCommand("QD");
      query.AddField(dstName);
      const Tx sent = SendMessage(query);
      if (sent == Tx::Socket) return sLxRouterOffline;
      verifying = true;
      continue;
    }
    if (reply.Command() == "DQ") {
      reply.RewindFields();
      std::string_view field;
      int read = 0;
      while (read < 5 && reply.NextField(field)) ++read;
      // The fifth field is the source of the first entry, after destination, count, flag and the
      // unused field, in the order ProcessDQMsg reads them. The take counts as made only if that
      // source is the one asked for.
      return read == 5 && field == srcName ? sLxSuccess : sLxFailed;
    }
    const int code = reply.GetErrorCode();
    // Such a message answers nothing here, so it is passed over and the wait goes on under the
    // same deadline.
    if (code < 0) continue;
    const std::string_view answered = reply.ErrorCommand();
    if (answered != "TD") {
      if (code == 0xBB) return sLxSuccess;
      Log().Log(llmLxErrors, ErrorLine(answered, code, "RtrProtocolTessel::SetRCLOutputXPT"));
      continue;
    }
    switch (code) {
      case 0x8D:
      case 0xA8: {
        // The session is renewed for the commands that follow. Unlike a status query in
        // GetOutputXPTs, the take itself still fails, and the caller has to ask for it again.
        const Rx renewed = ReEstablishSession(
            {"Sending of RC failed after TD ER response.", "Message RA timeout in Link re-establishment from TD error."});
        if (renewed == Rx::Socket) return sLxRouterOffline;
        if (renewed == Rx::Frame) Log().Log(llmLxErrors, "RCL session re-established.");
        return sLxFailed;  // the take is not repeated
      }
      case 0xA3:
        Log().Log(llmLxWarnings, "SetRCLOutputXPT: Received A3 Response, Invalid Area Name. Tieline Config");
        return sLxSuccess;
      case 0xA7:
        // Another session owns the destination's protect; its refusal stands.
        return sLxDstProtected;
      case 0xA9:
        Log().Log(llmLxSystemEvents, "RtrProtocolTessel::SetRCLOutputXPT: Received A9 Response.");
        return sLxSuccess;
      case 0xAA:
        Log().Log(llmLxWarnings, "RtrProtocolTessel::SetRCLOutputXPT: Received AA, No Tieline Available Response.");
        return sLxNoTielineAvailable;
      // The codes shared with the native form, 0x00 for success among them, are translated in one
      // place.
      default: {
        const LxStatus status = TakeStatusOf(code);
        if (status == sLxFailed)
          Log().Log(llmLxErrors, "Unexpected TD error response " + std::to_string(code) +
                                     " in RtrProtocolTessel::SetRCLOutputXPT");
        return status;
      }
    }
  }
}

LxStatus RtrProtocolTessel::SetOutputLPRs(std::span<const LxShareRtrSetLPR> records, std::span<LxStatus> statuses) {
  std::vector<LevelPort> handOvers;
  {
    // One lock spans the whole batch, unlike in SetOutputXPTs, so no other command under it comes
    // between two requests. The braces end it before the partner is told.
    std::lock_guard guard(m_commandLock);
    for (std::size_t i = 0; i < records.size(); ++i) statuses[i] = SetOutputLPR(records[i], handOvers);
  }
  // The partner is told outside the lock: its connect may take seconds and holds no other call.
  for (const LevelPort key : handOvers) HandToPartner(key);
  return BatchResult(statuses);
}

// Reads the record afresh rather than taking values from the request, so the partner gets the
// owner, state and source as the table holds them at this moment. If user 7 protected port 12 on
// level 2, the message has port 12, request user 7, operation 1 and level 2.
void RtrProtocolTessel::HandToPartner(LevelPort key) {
  DestinationData d;
  if (!m_destinations.Find(key, d)) return;
  const LprData data{key.port, d.ownerUserID, d.requestUserID, static_cast<std::int32_t>(d.requestedOp),
                     d.lprState, d.srcPort, key.level};
  // Having no partner is normal and stays silent. A failed hand-over is only logged and does not
  // change the caller's result, since the control system has already accepted the request.
  if (m_partner.SendLprData(data) == CTesselPartnerLink::HandOver::Failed)
    Log().Log(llmLxErrors, "RtrProtocolTessel::SetOutputLPRs failed to sync LPR data with partner controller.");
}

// Handles one record with the command lock already held by SetOutputLPRs. Destinations whose
// request was accepted with code 0x00 are added to `handOvers` for the caller to pass on later.
LxStatus RtrProtocolTessel::SetOutputLPR(const LxShareRtrSetLPR& record, std::vector<LevelPort>& handOvers) {
  const auto level = static_cast<std::int32_t>(record.ulLvl), port = static_cast<std::int32_t>(record.ulPortNum);
  const std::uint32_t state = record.oLPR.ulState;
  const auto user = static_cast<std::int32_t>(record.oLPR.ulID);
  // States 0 and 16 release, 1 locks and 2 protects. Any other is refused before the table or the
  // connection is touched.
  const bool unprotect = state == 0 || state == 16;
  if (!unprotect && state != 1 && state != 2) return sLxInvalidArgument;
  std::string dstName;
  std::int32_t levelNumber = level;
  m_mnemonics.GetNameByPort(Side::Destination, level, port, dstName, levelNumber);
  // Only a destination the control system has reported can be protected.
  const bool known = m_destinations.Update({level, port}, [&](DestinationData& d) {
    d.requestedOp = unprotect ? RequestedOp::Unprotect : (state == 1 ? RequestedOp::Lock : RequestedOp::Protect);
    d.requestUserID = user;
  });
  if (!known) return sLxInvalidRouterPort;
  CNPMessage request = NewMessage();
  const std::string field = m_options.rcl ? dstName : CMnemonicLookup::ShortName(dstName);
  // Lock and protect both go out as PR; the difference between them lives only in the table's
  // requestedOp, from which ApplyRequestedUser later reports code 1 for a lock.
  if (!request.SetCommand(unprotect ? "UP" : "PR") || !request.AddField(field) ||
      !request.AddHexField(static_cast<std::uint32_t>(levelNumber)))
    return sLxInvalidArgument;
  const LxStatus sent = SendOutcome(SendMessage(request), llmLxErrors, "RtrProtocolTessel::SetOutputLPRs failed. Socket Lost",
                                    "RtrProtocolTessel::SetOutputLPRs failed. Response timeout");
  if (sent != sLxSuccess) return sent;
  const auto deadline = ReplyDeadline();
  for (;;) {
    CNPMessage reply = NewMessage();
    const Rx rx = GetResponse(reply, "ER", deadline);
    if (rx == Rx::Socket) {
      Log().Log(llmLxErrors, "RtrProtocolTessel::SetOutputLPRs failed. Socket Lost");
      return sLxRouterOffline;
    }
    if (rx != Rx::Frame) {
      Log().Log(llmLxErrors, "RtrProtocolTessel::SetOutputLPRs failed. Response timeout");
      return sLxFailed;
    }
    const int code = reply.GetErrorCode();
    // Code 0x01 also counts as a success for the caller, but only 0x00 leads to a hand-over to the
    // partner.
    if (code == 0x00) handOvers.push_back({level, port});
    if (code == 0x00 || code == 0x01) return sLxSuccess;
    if (code == 0xA7) {
      // Not the owner of the protect: the owner's refusal stands, in both forms.
      Log().Log(llmLxWarnings, "Failed to unprotect destination: " + dstName +
                                   " on this interface: 0xA7, not owner of protect.");
      return sLxDstProtected;
    }
    return sLxFailed;
  }
}

}  // namespace lx::tessel
