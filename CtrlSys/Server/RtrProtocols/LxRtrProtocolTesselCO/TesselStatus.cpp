// Status replies (DQ by names, JQ and IQ by indexes), the polls of output blocks and the change
// query that serves every level.

#include "LxRtrProtocolTesselCO/RtrProtocolTessel.h"

namespace lx::tessel {
namespace {

// The level is left out here: Pend files the change under r.level instead.
RtrChangeRecord ToChange(const CrosspointReport& r) { return {0, r.dst, r.src, r.lprState, r.userID}; }

}  // namespace

// Reads a destination name and a count, then entries of flag, unused field, source name, level
// bitmap, owner and unused field. A name stands for a list of ports, so one entry can yield up to
// 32 reports. Each report is appended to `reports` and also written to the destination table. The
// result counts only what this call added, as `reports` may already hold those of earlier replies.
std::size_t RtrProtocolTessel::ProcessDQMsg(CNPMessage& reply, std::vector<CrosspointReport>& reports) {
  const std::size_t before = reports.size();
  reply.RewindFields();
  std::string dstName;
  reply.GetFieldText(dstName);
  const std::vector<DevicePort>* dstPorts = m_mnemonics.PortsOfName(Side::Destination, dstName, m_options.rcl);
  if (dstPorts == nullptr) {
    Log().Log(llmLxErrors, "Destination unknown: " + dstName + "  in ProcessDQMsg");
    return 0;
  }
  const std::uint32_t entries = reply.GetFieldHex();
  for (std::uint32_t e = 0; e < entries; ++e) {
    std::string_view flag, unused, srcField;
    // A count higher than the entries present ends here, and what was read before stays in
    // `reports`.
    if (!reply.NextField(flag) || !reply.NextField(unused) || !reply.NextField(srcField)) break;
    const std::string srcName(srcField);
    const std::vector<DevicePort>* srcPorts = m_mnemonics.PortsOfName(Side::Source, srcName, m_options.rcl);
    // The bitmap, owner and last field of this entry are still unread, so going on would take the
    // bitmap for the next entry's flag. Reading stops instead, and earlier entries keep their
    // reports.
    if (srcPorts == nullptr) {
      Log().Log(llmLxErrors, "Destination: " + dstName + " Reporting " + srcName + " No port data available");
      break;
    }
    const std::uint32_t bitmap = reply.GetFieldHex8();
    std::string owner;
    reply.GetFieldText(owner);
    const bool protectedFlag = !flag.empty() && flag[0] == 'P';
    if (owner.empty() && !protectedFlag) {
      if (const auto port = m_mnemonics.PortOnDisplayIndex(*dstPorts, static_cast<std::int32_t>(bitmap)))
        owner = m_destinations.ProtectedOwnerName({port->level, port->port});
    }
    std::string unusedText;
    reply.GetFieldText(unusedText);
    const std::int32_t lprState = protectedFlag ? 2 : 0;
    std::int32_t userID = 0;
    // An owner missing from the configuration is only logged: the crosspoint is still reported,
    // and the table gets the name as received.
    if (!owner.empty() && !m_mnemonics.GetUserIdByName(owner, userID))
      Log().Log(llmLxErrors, "Tessel/ZMX Protect User unknown in LX4000 config: " + owner);
    for (int k = 1; k <= 32; ++k) {
      // Bit k-1 stands for display index k: a bitmap of 0x5 selects indexes 1 and 3.
      if ((bitmap & (1u << (k - 1))) == 0) continue;
      const auto dst = m_mnemonics.PortOnDisplayIndex(*dstPorts, k);
      const auto src = m_mnemonics.PortOnDisplayIndex(*srcPorts, k);
      // The index must lead to a port on both sides. Where it does not, only this level is lost
      // and the remaining bits are still handled.
      if (!dst || !src) {
        Log().Log(llmLxWarnings,
                  "RtrProtocolTessel::ProcessDQMsg() : PortFailure! Destination: " + dstName + " Source : " + srcName);
        continue;
      }
      Log().Log(llmLxAllEvents, "RtrProtocolTessel::ProcessDQMsg(): Updating dst " + dstName + " (Level=" +
                                    std::to_string(dst->level) + ", Port=" + std::to_string(dst->port) + ") to src " +
                                    srcName + "(Level=" + std::to_string(src->level) + ", Port=" +
                                    std::to_string(src->port) + ").");
      // The level reported is that of the port found, not k, so the table key holds even where the
      // display index differs from the level.
      reports.push_back({dst->level, dst->port, src->port, lprState, userID});
      m_destinations.Report({dst->level, dst->port}, dstName, src->port, lprState, userID, owner);
    }
  }
  return reports.size() - before;
}

// Reads both index forms. Indexes in the message count from 0 and ports from 1, so a destination
// field of 1F becomes port 32. The reply holds no area names, so those for the table and the log
// are looked up level by level.
std::size_t RtrProtocolTessel::ProcessNPJQMsg(CNPMessage& reply, std::vector<CrosspointReport>& reports) {
  const std::size_t before = reports.size();
  const bool indexReply = reply.Command() == "IQ";
  const char* name = indexReply ? "RtrProtocolTessel::ProcessNPIQMsg" : "RtrProtocolTessel::ProcessNPJQMsg";
  reply.RewindFields();
  const std::int32_t dstPort = static_cast<std::int32_t>(reply.GetFieldHex()) + 1;
  // IQ: one level and one entry; JQ: a count of entries, each with a level bitmap.
  const std::uint32_t second = reply.GetFieldHex();
  const std::uint32_t entries = indexReply ? 1 : second;
  for (std::uint32_t e = 0; e < entries; ++e) {
    std::string_view flag, unused;
    if (!reply.NextField(flag) || !reply.NextField(unused)) break;
    const std::int32_t srcPort = static_cast<std::int32_t>(reply.GetFieldHex()) + 1;
    // The level index of an IQ becomes a bitmap with one bit, so the loop below serves both forms:
    // 2 gives 0x4 and thus k = 3. The modulo keeps the shift below 32 whatever value arrives.
    const std::uint32_t levels = indexReply ? (1u << ((second) % 32)) : reply.GetFieldHex8();
    std::string owner, unusedText;
    if (!indexReply) {
      reply.GetFieldText(owner);
      reply.GetFieldText(unusedText);
    }
    for (int k = 1; k <= 32; ++k) {
      if ((levels & (1u << (k - 1))) == 0) continue;
      std::string dstName, srcName;
      std::int32_t dstIndex = k, srcIndex = k;
      if (!m_mnemonics.GetNameByPort(Side::Source, k, srcPort, srcName, srcIndex) ||
          !m_mnemonics.GetNameByPort(Side::Destination, k, dstPort, dstName, dstIndex)) {
        Log().Log(llmLxWarnings, std::string(" ") + name + " -  On Destination port:  " + std::to_string(dstPort) +
                                     ", Level:  " + std::to_string(k) + ", SRC Port:  " + std::to_string(srcPort) +
                                     ", Level:  " + std::to_string(k) + ", not found in SE-Configuration.");
        continue;
      }
      Log().Log(llmLxAllEvents, std::string(name) + "(): Updating dst " + dstName + " (Level= " + std::to_string(k) +
                                    ", Port= " + std::to_string(dstPort) + ") to src " + srcName + " (Level= " +
                                    std::to_string(k) + ", Port= " + std::to_string(srcPort) +
                                    (indexReply ? "). Using the !VTQX parameter." : ")."));
      reports.push_back({k, dstPort, srcPort, 0, 0});
      m_destinations.Report({k, dstPort}, dstName, srcPort, 0, 0, owner);
    }
  }
  return reports.size() - before;
}

// Any command other than DQ is read as an index reply, so callers must first check the command, as
// IsStatusReplyFor does.
std::size_t RtrProtocolTessel::ProcessStatusReply(CNPMessage& reply, std::vector<CrosspointReport>& reports) {
  return reply.Command() == "DQ" ? ProcessDQMsg(reply, reports) : ProcessNPJQMsg(reply, reports);
}

// Picks the query form by option, in the order rcl, quadrel, vtqx and then plain names; the first
// one set wins. Index fields count from 0, so output 1 on level 1 is asked for as 0 and 0. False
// means that the destination has no name on this level or that a field could not be added.
bool RtrProtocolTessel::BuildStatusQuery(std::int32_t level, std::int32_t output, CNPMessage& query,
                                         std::string& dstName) const {
  std::int32_t displayIndex = level;
  if (!m_mnemonics.GetNameByPort(Side::Destination, level, output, dstName, displayIndex)) return false;
  query = NewMessage();
  if (m_options.rcl) return query.SetCommand("QD") && query.AddField(dstName);
  if (m_options.quadrel) return query.SetCommand("QJ") && query.AddField(HexText(output - 1));
  if (m_options.vtqx) return query.SetCommand("QI") && query.AddField(HexText(output - 1)) && query.AddField(HexText(level - 1));
  // The caller's dstName is shortened too, because IsStatusReplyFor compares it with the name in
  // the reply and has to see what was sent.
  dstName = CMnemonicLookup::ShortName(dstName);
  return query.SetCommand("QD") && query.AddField(dstName);
}

// Matches by name for DQ and by index for JQ and IQ, where output 5 expects the field 4. The level
// is not compared, so callers still pick their level from the reports. The first field is consumed
// here, which does no harm because the Process methods rewind before they read.
bool RtrProtocolTessel::IsStatusReplyFor(CNPMessage& reply, std::int32_t output, const std::string& dstName) const {
  reply.RewindFields();
  if (reply.Command() == "DQ") {
    std::string first;
    reply.GetFieldText(first);
    return first == dstName;
  }
  if (reply.Command() == "JQ" || reply.Command() == "IQ")
    return reply.GetFieldHex() == static_cast<std::uint32_t>(output - 1);
  return false;
}

// Asks for the outputs one by one under the command lock, each up to three times. A lost socket, a
// timeout or a failed session renewal ends the whole call, while an unknown name or a damaged
// frame costs only its own output. Success therefore does not mean that every output was read: the
// caller has to check eOutputStatus of each.
LxStatus RtrProtocolTessel::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  constexpr int kRetriesPerOutput = 3;
  std::lock_guard guard(m_commandLock);
  // Filled in beforehand so that outputs skipped below, or not reached before an early return,
  // read as unknown.
  for (auto& x : xpts) x = {-1, sLxUnknownPortStatus};
  for (std::size_t i = 0; i < xpts.size(); ++i) {
    const std::int32_t output = startOutput + static_cast<std::int32_t>(i);
    CNPMessage query;
    std::string dstName;
    if (!BuildStatusQuery(level, output, query, dstName)) {
      Log().Log(llmLxWarnings, "RtrProtocolTessel::GetOutputXPTs(): Message NOT sent, Unknown Dst: " +
                                   std::to_string(output) + " Lvl: " + std::to_string(level));
      continue;
    }
    for (int attempt = 0; attempt < kRetriesPerOutput; ++attempt) {
      // A copy goes out, so that a repeat starts from the query as it was built, whatever sending
      // does to its argument.
      CNPMessage sent = query;
      if (SendMessage(sent) != Tx::Sent) {
        Log().Log(llmLxErrors, "Send of oMsg failed");
        return sLxRouterOffline;
      }
      bool askAgain = false;
      // One deadline covers all reads of this attempt, so replies meant for others cannot prolong
      // the wait.
      const auto deadline = ReplyDeadline();
      for (bool reading = true; reading;) {
        CNPMessage reply = NewMessage();
        const Rx rx = ReceiveMessage(reply, deadline);
        if (rx == Rx::Timeout) return sLxNotActive;
        if (rx == Rx::Socket) {
          Log().Log(llmLxWarnings, "RtrProtocolTessel::GetOutputXPTs recvStatus = -1");
          return sLxRouterOffline;
        }
        if (rx == Rx::FrameError) {
          Log().Log(llmLxErrors, "Message checksum or format error in ReceiveMessage.");
          // Leaves the reading loop with askAgain still false, so this output stays unknown and
          // the next one is asked for.
          break;
        }
        const int code = reply.GetErrorCode();
        if (IsStatusReplyFor(reply, output, dstName)) {
          std::vector<CrosspointReport> reports;
          ProcessStatusReply(reply, reports);
          // A reply may cover several levels. All of them have reached the destination table by
          // now, but only the level and output asked for go to the caller.
          for (const auto& r : reports)
            if (r.level == level && r.dst == output) xpts[i] = {r.src, sLxSuccess};
          if (xpts[i].eOutputStatus != sLxSuccess) Log().Log(llmLxWarnings, "GetQDResponse: Unknown Source: " + reply.ToText());
          reading = false;
        } else if (reply.Command() == "DQ" || reply.Command() == "JQ" || reply.Command() == "IQ") {
          // another destination's status: read on
        } else if (code == 0 && (reply.ErrorCommand() == "QD" || reply.ErrorCommand() == "QJ" || reply.ErrorCommand() == "QI")) {
          // The query was accepted but no status came with it, so the wait ends and the output
          // stays unknown.
          reading = false;
        } else if (code == 0xA3 || code == 0xBB) {
          std::string argument;
          reply.GetErrorArgument(argument);
          Log().Log(llmLxDebug, std::string(code == 0xA3 ? "GetQDResponse: A3 Error, Invalid Area: "
                                                         : "GetQDResponse: BB Error, Dst Excluded: ") + argument);
        } else if (code == 0x8D || code == 0xA8) {
          // The query went out on a session the other side no longer accepts. Once the session is
          // renewed it is sent again, which uses up one of the three attempts.
          const Rx renewed = ReEstablishSession(
              {"Sending of RC failed after QD ER response.", "Message RA timeout in Link re-establishment from QD error."});
          if (renewed == Rx::Socket) return sLxRouterOffline;
          if (renewed != Rx::Frame) return sLxFailed;
          Log().Log(llmLxErrors, "RCL session re-established.");
          askAgain = true;
          reading = false;
        } else {
          Log().Log(llmLxWarnings, "GetOutputXPTs: Received non DQ response: " + reply.ToText() +
                                       "Increasing Timeout value may address this. ");
          // One more message is read and dropped within the same deadline before asking again; of
          // its outcome only a lost socket matters.
          CNPMessage dropped = NewMessage();
          if (ReceiveMessage(dropped, deadline) == Rx::Socket) return sLxRouterOffline;
          askAgain = true;
          reading = false;
        }
      }
      if (!askAgain) break;
    }
  }
  return sLxSuccess;
}

// Works like GetOutputXPTs but asks once per output and adds the protect state and user. A timeout
// costs only the output concerned, and a failed send ends the loop while the call still succeeds.
// The entries' own status tells which were read.
LxStatus RtrProtocolTessel::ReadStatusBlock(std::int32_t level, std::int32_t startOutput, std::int32_t count,
                                            std::vector<RtrStatusBlockEntry>& block) {
  constexpr std::int32_t kTransmitFailure = 23;
  std::lock_guard guard(m_commandLock);
  if (!m_conn.SocketExists()) return sLxRouterOffline;
  // Each entry starts as failed and turns to status 0 only when its report arrives. A negative
  // count gives an empty block.
  block.assign(static_cast<std::size_t>(std::max(count, 0)), RtrStatusBlockEntry{kTransmitFailure, -1, 0, 0});
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t output = startOutput + i;
    CNPMessage query;
    std::string dstName;
    if (!BuildStatusQuery(level, output, query, dstName)) {
      Log().Log(llmLxWarnings, "GetOutputXPTsAndLPRs_Internal(): Message NOT sent, Unknown Dst: " + std::to_string(output));
      continue;
    }
    if (SendMessage(query) != Tx::Sent) {
      Log().Log(llmLxErrors, "GetOutputXPTsAndLPRs_Internal(): Send of oMsg failed");
      break;
    }
    const auto deadline = ReplyDeadline();
    for (bool reading = true; reading;) {
      CNPMessage reply = NewMessage();
      const Rx rx = ReceiveMessage(reply, deadline);
      if (rx == Rx::Socket) return sLxRouterOffline;
      if (rx == Rx::Timeout) break;
      if (rx == Rx::FrameError) {
        Log().Log(llmLxErrors, "Message checksum or format error in GetQDResponse.");
        break;
      }
      const int code = reply.GetErrorCode();
      const std::string_view answered = reply.ErrorCommand();
      if (IsStatusReplyFor(reply, output, dstName)) {
        std::vector<CrosspointReport> reports;
        ProcessStatusReply(reply, reports);
        for (const auto& r : reports)
          if (r.level == level && r.dst == output) block[i] = {0, r.src, r.lprState, r.userID};
        reading = false;
      } else if (code == 0 && (answered == "QD" || answered == "QJ" || answered == "QI")) {
        reading = false;
      }
    }
    // The block now carries the user as reported, so the last request is marked as dealt with and
    // ApplyRequestedUser no longer puts its user into later changes.
    if (block[i].status == 0) m_destinations.Update({level, output}, [](DestinationData& d) { d.requestedOp = RequestedOp::Reported; });
    if (Log().GetLogMode() >= llmLxVerboseDebug) {
      Log().Log(llmLxWarnings, "_Internal LPR output " + std::to_string(output) + " lprState = " +
                                   std::to_string(block[i].lprCode) + " lprID = " + std::to_string(block[i].userID) +
                                   " lprStatus = " + std::to_string(block[i].status));
    }
  }
  return sLxSuccess;
}

// True asks the caller to give up the session. A failed send, a missing reply and a malformed
// reply count as a reset just as the flagged bits do.
bool RtrProtocolTessel::CheckForReset() {
  if (SendCommandText("BK\tF") != Tx::Sent) {
    Log().Log(llmLxErrors, "RtrProtocolTessel::CheckForReset() : Failed to SEND the BK,F message (Socket Error)");
    return true;
  }
  CNPMessage reply = NewMessage();
  const Rx rx = GetResponse(reply, "KB\tF\t");
  if (rx != Rx::Frame) {
    Log().Log(llmLxErrors, std::string("RtrProtocolTessel::CheckForReset() : Failed to receive response to BK,F message (") +
                               (rx == Rx::Socket ? "Socket Error)" : "Timeout)"));
    return true;
  }
  reply.RewindFields();
  std::string_view flag, number;
  // This first pass checks only that both fields are there, so that an empty number is not taken
  // for a value without flags. The fields are then rewound and the number is read as hex.
  if (!reply.NextField(flag) || flag.size() != 1 || !reply.NextField(number) || number.empty()) return true;
  reply.RewindFields();
  reply.NextField(flag);
  // Only the lowest and the highest of the 16 bits count: 0x0006 passes, while 0x0001 and 0x8000
  // each ask for a reset.
  if ((reply.GetFieldHex() & 0x8001u) == 0) return false;
  Log().Log(llmLxErrors, "RtrProtocolTessel::CheckForReset() : Resetting because of changed bit in KB,F message");
  return true;
}

// Sends the query without a destination and collects replies until one marks the end or the
// deadline passes. Reports received before a socket loss are in `reports` too, so the caller
// should use them whatever the result.
LxStatus RtrProtocolTessel::QueryChanges(std::vector<CrosspointReport>& reports) {
  const LxStatus sent = SendOutcome(SendCommandText(m_options.quadrel || m_options.vtqx ? "QJ" : "QD"), llmLxWarnings,
                                    "RtrProtocolTessel::GetXPTAndLPRChanges(): Send SocketError, Router Offline",
                                    "RtrProtocolTessel::GetXPTAndLPRChanges(): Send Failed");
  if (sent != sLxSuccess) return sent;
  const auto deadline = ReplyDeadline();
  for (;;) {
    CNPMessage reply = NewMessage();
    const Rx rx = ReceiveMessage(reply, deadline);
    // Silence is a normal end here: there may be no changes, or no closing reply.
    if (rx == Rx::Timeout) return sLxSuccess;
    if (rx == Rx::Socket) {
      Log().Log(llmLxWarnings, "RtrProtocolTessel::GetXPTAndLPRChanges() Recv Socket Error!");
      return sLxRouterOffline;
    }
    if (rx == Rx::FrameError) {
      Log().Log(llmLxErrors, "RtrProtocolTessel::GetXPTAndLPRChanges() : Message checksum or format error.");
      continue;
    }
    if (reply.Command() == "JQ") {
      ProcessNPJQMsg(reply, reports);
      if (reply.StatusChar() == '0') return sLxSuccess;
    } else if (reply.Command() == "DQ") {
      ProcessDQMsg(reply, reports);
      // Outside the RCL form the status character of a DQ does not end the reading; the ER with
      // code 0 or the deadline does.
      if (m_options.rcl && reply.StatusChar() == '0') return sLxSuccess;
    } else if (reply.GetErrorCode() == 0 && (reply.ErrorCommand() == "QJ" || reply.ErrorCommand() == "QD")) {
      return sLxSuccess;
    }
  }
}

void RtrProtocolTessel::Pend(const std::vector<CrosspointReport>& reports) {
  // The latest report of a destination replaces an earlier one, so a level that asks seldom
  // holds at most one change per output.
  for (const auto& r : reports) m_pendingChanges[r.level][r.dst] = ToChange(r);
}

// Puts the user of the last request in place of the reported one. For example, after user 7
// unprotects, the report has no owner and gives user 0, but the change goes out with user 7.
// Without a record, or with no request outstanding, the change stays as reported.
void RtrProtocolTessel::ApplyRequestedUser(std::int32_t level, RtrChangeRecord& change) {
  m_destinations.Update({level, change.output}, [&](DestinationData& d) {
    switch (d.requestedOp) {
      case RequestedOp::Unprotect:
        change.userID = d.requestUserID;
        // The releasing user is named once only; the next change shows the user as reported.
        d.requestedOp = RequestedOp::Reported;
        break;
      case RequestedOp::Protect: change.userID = d.requestUserID; break;
      case RequestedOp::Lock:
        change.userID = d.requestUserID;
        // Reports know only 0 and 2, so a lock can be told from a protect only by the request kept
        // in the table.
        change.lprCode = 1;
        break;
      default: break;
    }
  });
}

// One query brings the changes of every level, so only one level, the poll level, sends it. The
// others collect what was set aside for them: if level 1 polls and the reply also covers level 3,
// that change waits in m_pendingChanges until level 3 calls.
LxStatus RtrProtocolTessel::GetXPTAndLPRChanges(std::int32_t level, std::vector<RtrChangeRecord>& changes) {
  if (m_options.sgc) return sLxFailed;
  std::unique_lock guard(m_commandLock, std::try_to_lock);
  // A command in progress may hold the lock for long, so the poll returns at once without changes.
  // Those pending stay for the next call.
  if (!guard.owns_lock()) return sLxSuccess;
  // Only every eighth call that gets the lock pays for this extra exchange.
  if (++m_changesCallCount % 8 == 0 && CheckForReset())
    return m_options.quadrel || m_options.vtqx ? sLxNotInitialized : sLxRouterOffline;
  // The first level to ask while none is set becomes the poll level, and changes left from before
  // are dropped.
  if (m_changesPollLevel == -1) {
    m_changesPollLevel = level;
    m_pendingChanges.clear();
    Log().Log(llmLxWarnings, "RtrProtocolTessel::GetXPTAndLPRChanges() Reached QDED");
  }
  if (level == m_changesPollLevel) {
    std::vector<CrosspointReport> reports;
    const LxStatus status = QueryChanges(reports);
    // Set aside before the status is checked, so that changes read before a failure are not lost.
    Pend(reports);
    if (status != sLxSuccess) return status;
  }
  const auto pending = m_pendingChanges.find(level);
  if (pending == m_pendingChanges.end()) return sLxSuccess;
  for (auto& [output, change] : pending->second) {
    ApplyRequestedUser(level, change);
    if (Log().GetLogMode() >= llmLxDebug) {
      Log().Log(llmLxWarnings, "Changes LPR output " + std::to_string(output) + " lprState= " +
                                   std::to_string(change.lprCode) + " ID = " + std::to_string(change.userID) +
                                   " lprStatus = " + std::to_string(change.status));
    }
    changes.push_back(change);
  }
  // Erased once handed out, so that a change is delivered a single time.
  m_pendingChanges.erase(pending);
  return sLxSuccess;
}

}  // namespace lx::tessel
