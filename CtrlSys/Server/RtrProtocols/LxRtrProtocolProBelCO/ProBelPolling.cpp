// The background poll: every destination of the polled range reported once, then a heartbeat
// interrogation and periodic tally dumps; unanswered heartbeats take the router offline.
#include <thread>

#include "LxRtrProtocolProBelCO/RtrProtocolProBel.h"

using namespace lx::probel;

namespace {

constexpr auto kHeartbeatRetryPause = std::chrono::milliseconds(100);

// Puts the number in place of the first '|' of the text; a text without one comes back unchanged.
// With 12, "destination | source" becomes "destination 12 source".
std::string WithNumber(const char* format, std::int32_t number) {
  std::string text = format;
  const std::size_t bar = text.find('|');
  if (bar != std::string::npos) text.replace(bar, 1, std::to_string(number));
  return text;
}

}  // namespace

// Drops what the scan has learnt, so that a controller that becomes active again starts with a
// fresh scan instead of trusting old reports.
void RtrProtocolProBel::StandBy(PollKind kind) {
  ResetScanMarks(kind);
  // Has to follow ResetScanMarks, which sets the start time to now; cleared here, it is set again
  // by the next PollLevel and leaves the standby time out of the logged duration.
  m_scanStart.reset();
  m_failures = 0;
  m_lastTallyDump.reset();
  m_scan = {};
}

LxStatus RtrProtocolProBel::GetOutputXPTs(std::int32_t level, std::int32_t startOutput, std::span<LxOutputXPT> xpts) {
  // The standby controller of a redundant pair keeps off the shared line and says so, rather
  // than answering a poll it did not make.
  if (IsInactiveWith485Control()) {
    StandBy(PollKind::Crosspoints);
    return sLxNotActive;
  }
  if (m_options.zmx2400) return GetOutputXPTs_ZMX2400(level, startOutput, xpts);
  if (!m_transport.IsOpen()) return sLxRouterOffline;
  if (xpts.empty()) return sLxSuccess;
  const auto count = static_cast<std::int32_t>(xpts.size());
  const LxStatus status = PollLevel(level, startOutput, count, PollKind::Crosspoints);
  // On failure the caller's entries stay as they were; the table is copied out only after a
  // successful poll.
  if (status != sLxSuccess) return status;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto reported = m_table.Find(m_levelKey, startOutput + i);
    // A destination the router has reported only a protect for has no known source.
    if (reported && reported->crosspointStamp != 0) {
      xpts[i] = {reported->source, sLxSuccess};
    } else {
      xpts[i].eOutputStatus = sLxUnknownPortStatus;
    }
  }
  return sLxSuccess;
}

LxStatus RtrProtocolProBel::GetOutputXPTsAndLPRs(std::int32_t level, std::int32_t startOutput,
                                                 std::span<LxOutputXPTAndLPR> entries) {
  if (IsInactiveWith485Control()) {
    StandBy(PollKind::WithProtects);
    return sLxNotActive;
  }
  if (!m_options.swp08) return sLxFeatureNotSupported;
  if (entries.empty()) return sLxInvalidArgument;
  if (!m_transport.IsOpen()) return sLxRouterOffline;
  const auto count = static_cast<std::int32_t>(entries.size());
  // The result is not needed: PollLevel fails only when the router is offline, and the return
  // below asks Offline() itself. Unlike GetOutputXPTs, the entries are filled from the table
  // either way.
  PollLevel(level, startOutput, count, PollKind::WithProtects);
  for (std::int32_t i = 0; i < count; ++i) {
    const auto reported = m_table.Find(m_levelKey, startOutput + i);
    // A destination without any report leaves its entry untouched, status included.
    if (!reported) continue;
    LxOutputXPTAndLPR& entry = entries[i];
    const bool sourceKnown = reported->crosspointStamp != 0;
    if (sourceKnown) entry.lInput = reported->source;
    entry.oLPR.lUserID = reported->protectOwner;
    entry.oLPR.eState = reported->protectState == 0 ? lprLxRelease : lprLxLock;
    entry.eOutputStatus = sourceKnown ? sLxSuccess : sLxUnknownPortStatus;
  }
  return Offline() ? sLxRouterOffline : sLxSuccess;
}

// One poll step for a level. While destinations of the range are still unreported it interrogates
// them; once all are known it only keeps the line alive with a heartbeat and renews the tally
// dumps when they are due.
LxStatus RtrProtocolProBel::PollLevel(std::int32_t level, std::int32_t first, std::int32_t count, PollKind kind) {
  if (!m_scanStart) m_scanStart = Clock::now();
  m_protectPoll = kind == PollKind::WithProtects;
  const bool known = PrepareLevel(level, first, first + count - 1, kind);
  LxStatus status = sLxSuccess;
  // An offline router gets the heartbeat even when its range is unknown, so a dead line costs one
  // probe per poll rather than a whole block of timeouts.
  if (!known && !Offline()) {
    status = PollBlock(level, first, count, kind);
  } else {
    status = Heartbeat(kind);
    if (status == sLxSuccess) RefreshTallyDumps(kind);
  }
  UpdateBlockSize();
  return status;
}

// Chooses how many destinations a poll should cover: a full block when dumps can fill it or the
// range is already known, otherwise 1, as each destination then costs its own request and wait.
void RtrProtocolProBel::UpdateBlockSize() {
  const bool crosspointDumps = m_table.DumpSupported(m_levelKey, DumpKind::Crosspoints);
  const bool protectDumps = m_table.DumpSupported(m_levelKey, DumpKind::Protects);
  // A crosspoint poll needs only crosspoint dumps, but a poll with protects needs both kinds.
  // m_scan was taken before the block was polled, so a range completed by this poll counts from
  // the next one.
  const bool full = (crosspointDumps && !m_protectPoll) || (m_protectPoll && crosspointDumps && protectDumps) ||
                    (m_scan.rangeSeen && m_scan.complete);
  m_blockSize = full ? kFullBlock : 1;
}

bool RtrProtocolProBel::PrepareLevel(std::int32_t level, std::int32_t first, std::int32_t last, PollKind kind) {
  m_levelKey = m_addressing.KeyOfLevel(level);
  m_scan = m_table.PrepareLevel(m_levelKey, first, last, kind == PollKind::WithProtects);
  const bool known = m_scan.complete && m_scan.rangeSeen;
  // The insert succeeds only the first time a level is complete, so the cursor is set to the start
  // of the range and the scan logged once, until ResetScanMarks clears the set.
  if (known && m_levelsScanned.insert(m_levelKey).second) {
    m_table.SetCursor(m_levelKey, m_scan.lowest);
    LogScanDone(m_scan);
  }
  return known;
}

void RtrProtocolProBel::LogScanDone(const LevelScan& scan) {
  const auto seconds =
      m_scanStart ? std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - *m_scanStart).count() : 0;
  std::string line = std::string(m_options.swp08 ? "P08" : "P02") + " " + (m_transport.IsTcp() ? "Ether" : "Serial") +
                     " Router Status for ";
  if (m_options.swp08) {
    // Under SW-P-08 the key is the level number itself, so it can be mapped back. Source and
    // destination affect only the extended flag, which is not used here, hence the zeros.
    const lx::swp::MatrixLevel where = m_addressing.Where(m_levelKey, 0, 0);
    line += "Mtrx: " + std::to_string(where.matrix + 1) + ", Lvl : " + std::to_string(where.level + 1) + ", ";
  }
  line += "Dst " + std::to_string(scan.lowest) + " - " + std::to_string(scan.highest) + ", took " +
          std::to_string(seconds) + (seconds == 1 ? " sec" : " secs");
  if (m_options.swp08 && m_table.DumpSupported(m_levelKey, DumpKind::Crosspoints)) line += " (Xpt TD Support) ";
  if (m_options.swp08 && m_table.DumpSupported(m_levelKey, DumpKind::Protects)) line += " (Protect TD Support) ";
  Log().Log(llmLxSystemEvents, line);
}

LxStatus RtrProtocolProBel::PollBlock(std::int32_t level, std::int32_t first, std::int32_t count, PollKind kind) {
  m_table.SetCursor(m_levelKey, m_table.LowerRange(m_levelKey, first));
  // Comes before the loop because a dump can report many destinations at once; those then have a
  // stamp and are skipped below.
  DiscoverTallyDumps(kind);
  // Offline() is tested before each destination, so enough failures in a row end the block early.
  // Any answer sets the failure count back to zero.
  for (std::int32_t destination = first; destination < first + count && !Offline(); ++destination) {
    if (m_table.Stamp(m_levelKey, destination, DumpKind::Crosspoints) == 0) {
      if (InterrogateDestination(level, destination)) {
        m_failures = 0;
      } else {
        CountFailure();
        Log().Log(llmLxWarnings, WithNumber("Failed to get destination | source information", destination));
      }
    }
    // Tested apart from the crosspoint, because a destination can have one report without the
    // other.
    if (kind == PollKind::WithProtects && m_table.Stamp(m_levelKey, destination, DumpKind::Protects) == 0) {
      if (InterrogateProtect(level, destination)) {
        m_failures = 0;
      } else {
        CountFailure();
        Log().Log(llmLxWarnings, WithNumber("Failed to get destination | protect information", destination));
      }
    }
  }
  return Offline() ? sLxRouterOffline : sLxSuccess;
}

bool RtrProtocolProBel::InterrogateDestination(std::int32_t level, std::int32_t destination) {
  if (!m_transport.IsOpen()) return false;
  const std::int32_t key = m_addressing.KeyOfLevel(level);
  // The stamp is read before the request goes out. Read afterwards, it could already include a
  // quick reply, and the wait would then miss it and run to its timeout.
  const std::uint64_t seen = m_table.Stamp(key, destination, DumpKind::Crosspoints);
  return SendCrosspointRequest(false, level, destination, 0) &&
         m_table.WaitForReport(key, destination, DumpKind::Crosspoints, seen, ReplyWait());
}

bool RtrProtocolProBel::InterrogateProtect(std::int32_t level, std::int32_t destination) {
  // Destinations count from 1 here and from 0 in the message, so anything below 1 would wrap to a
  // huge unsigned number in the subtraction.
  if (!m_options.swp08 || !m_transport.IsOpen() || destination < 1) return false;
  const std::int32_t key = m_addressing.KeyOfLevel(level);
  const lx::swp::MatrixLevel where = m_addressing.Where(level, 0, 0);
  const std::uint64_t seen = m_table.Stamp(key, destination, DumpKind::Protects);
  return SendWithRetries(lx::swp::BuildP8ProtectMessage(lx::swp::kP8ProtectInterrogate, where.matrix, where.level,
                                                        static_cast<std::uint32_t>(destination - 1), 0),
                         3, std::chrono::milliseconds(100)) &&
         m_table.WaitForReport(key, destination, DumpKind::Protects, seen, ReplyWait());
}

void RtrProtocolProBel::DiscoverTallyDumps(PollKind kind) {
  // A SW-P-02 router has no tally dumps: nothing of SW-P-08 is sent on its line.
  if (!m_options.swp08 || m_options.tallyDumpMinutes == 0 || !m_transport.IsOpen()) return;
  // Nothing is requested unless the table grants an attempt for this level, which keeps a router
  // without dumps from being asked on each poll.
  if (!m_table.TakeDumpAttempt(m_levelKey)) return;
  if (!m_table.DumpSupported(m_levelKey, DumpKind::Crosspoints) && SendCrosspointTallyDumpRequest() &&
      m_table.WaitForDumpSupport(m_levelKey, DumpKind::Crosspoints, ReplyWait())) {
    Log().Log(llmLxDebug, "Tally Dump Supported for Lvl " + std::to_string(m_levelKey));
    m_lastTallyDump = Clock::now();
  }
  // The protect dump is asked for only in polls that want protects, and starts at the lowest
  // destination of the scan.
  if (kind == PollKind::WithProtects && !m_table.DumpSupported(m_levelKey, DumpKind::Protects) &&
      SendProtectTallyDumpRequest(m_scan.lowest) &&
      m_table.WaitForDumpSupport(m_levelKey, DumpKind::Protects, ReplyWait())) {
    Log().Log(llmLxDebug, "Protect Tally Dump Supported for Lvl " + std::to_string(m_levelKey));
    m_lastTallyDump = Clock::now();
  }
}

// Shows whether the router still answers by interrogating one known destination, a different one
// after each success. Failures add up across attempts and calls; only when they make Offline()
// true does this return sLxRouterOffline.
LxStatus RtrProtocolProBel::Heartbeat(PollKind kind) {
  // A router already offline gets one attempt, so polls do not pile up retries and pauses on a
  // dead line.
  const int attempts = Offline() ? 1 : kHeartbeatAttempts;
  const auto now = Clock::now();
  // While online, a call within heartbeatMs of the last heartbeat succeeds without sending
  // anything. Offline, the interval is ignored so that a return is noticed at the next poll.
  if (!Offline() && m_lastHeartbeat && now - *m_lastHeartbeat <= std::chrono::milliseconds(m_options.heartbeatMs)) {
    return sLxSuccess;
  }
  m_lastHeartbeat = now;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    const std::int32_t cursor = m_table.Cursor(m_levelKey);
    // The key serves as the level number: under SW-P-08 they are equal, and under SW-P-02 both are
    // 1 for the table.
    bool answered = InterrogateDestination(m_levelKey, cursor);
    if (answered && kind == PollKind::WithProtects) answered = InterrogateProtect(m_levelKey, cursor);
    if (answered) {
      // The cursor moves only after an answer, so a retry asks for the same destination again.
      m_table.AdvanceCursor(m_levelKey);
      m_failures = 0;
      return sLxSuccess;
    }
    // A missed heartbeat weighs kHeartbeatFailureWeight while the router is online; once offline,
    // each miss adds just 1.
    CountFailure(Offline() ? 1 : kHeartbeatFailureWeight);
    if (!m_lastOfflineLog) {
      Log().Log(llmLxErrors, "Failed heartbeat " + std::to_string(attempt) + " for Dst " + std::to_string(cursor));
    }
    if (attempt < attempts) std::this_thread::sleep_for(kHeartbeatRetryPause);
  }
  // Failed attempts that have not yet reached the offline limit are tolerated, and the caller goes
  // on using the known crosspoints.
  if (!Offline()) return sLxSuccess;
  // Crosspoints may change while the router is away, so the scan marks are dropped and its range
  // is read afresh once it answers.
  ResetScanMarks(kind);
  LogOffline("ProBel Router Crontrol Point is believed to be offline, failed to respond to heartbeat.");
  return sLxRouterOffline;
}

void RtrProtocolProBel::LogOffline(const std::string& text) {
  const auto now = Clock::now();
  // Repeats within kOfflineLogIntervalMs are dropped, as each poll of an offline router comes
  // through here.
  if (m_lastOfflineLog && now - *m_lastOfflineLog <= std::chrono::milliseconds(kOfflineLogIntervalMs)) return;
  Log().Log(llmLxErrors, text);
  m_lastOfflineLog = now;
}

void RtrProtocolProBel::RefreshTallyDumps(PollKind kind) {
  if (m_options.tallyDumpMinutes == 0) return;
  const auto period = std::chrono::minutes(m_options.tallyDumpMinutes);
  // With no dump on record the request goes out at once; otherwise it waits until tallyDumpMinutes
  // have passed.
  if (m_lastTallyDump && Clock::now() - *m_lastTallyDump <= period) return;
  bool sent = false;
  if (m_table.DumpSupported(m_levelKey, DumpKind::Crosspoints)) {
    // The highest destination stands for the whole dump: a new stamp on it is the sign waited for.
    // The old stamp is read before sending so that a fast answer is not missed.
    const std::uint64_t seen = m_table.Stamp(m_levelKey, m_scan.highest, DumpKind::Crosspoints);
    if (SendCrosspointTallyDumpRequest()) {
      sent = true;
      m_table.WaitForReport(m_levelKey, m_scan.highest, DumpKind::Crosspoints, seen, ReplyWait());
    }
  }
  if (kind == PollKind::WithProtects && m_table.DumpSupported(m_levelKey, DumpKind::Protects)) {
    const std::uint64_t seen = m_table.Stamp(m_levelKey, m_scan.highest, DumpKind::Protects);
    if (SendProtectTallyDumpRequest(m_scan.lowest)) {
      sent = true;
      m_table.WaitForReport(m_levelKey, m_scan.highest, DumpKind::Protects, seen, ReplyWait());
    }
  }
  // Sending is enough to restart the period, even if the wait timed out, so an unanswered dump is
  // not requested again on the next poll.
  if (sent) m_lastTallyDump = Clock::now();
}

// Starts the scan over: the table is reset, with protects if the poll wants them, the clock
// restarts, and clearing the set lets each level log its completion again.
void RtrProtocolProBel::ResetScanMarks(PollKind kind) {
  m_table.Reset(kind == PollKind::WithProtects);
  m_scanStart = Clock::now();
  m_levelsScanned.clear();
}
