/*
 * Runs one Nexus level as a device driven by polling. Detection has to find the Nexus first,
 * because takes and polls are refused while it counts as offline. A take only enters a queue; the
 * next poll sends the queue, reads what the Nexus reports and hands over every change collected so
 * far. Reports from detection, from waits for an acknowledgement and from plain reading all meet
 * in one change list. A send without any acknowledgement or a run of idle polls puts the device
 * offline until the next detection.
 */
#include "LxRtrProtocolStagetecCO/RtrProtocolStagetec.h"

namespace {
// 65536 would lose its high bits and go out as port 0.
constexpr std::int32_t kMaxPort = 0xFFFF;  // ports travel in 16 bits
constexpr std::int32_t kNoSource = -1;
}  // namespace

LxStatus CRtrProtocolStagetec::PerformDetectRouter() {
  if (!IsCommChannelAvailable()) return sLxFailedCommPort;
  Port().DiscardPendingInput();
  if (!m_link.ConnectToNexus()) {
    m_nexusOnline = false;
    // Only a failed detection empties the queue. Takes left over when a send failed survive a
    // successful one and go out with the next poll.
    m_pendingTakes.clear();
    return CommFailure(sLxRouterOffline, "The Nexus sent no node information.");
  }
  Log().Log(llmLxSystemEvents, "Recieved Node Information");
  m_nexusOnline = true;
  m_idlePollCount = 0;
  std::vector<nexus::CrosspointPair> all;
  const bool read = m_link.GetAllNexusXpts(all);
  // The full state takes the same path as spontaneous reports, so the first poll after detection
  // returns it.
  OnAsyncXptUpdates(all);
  if (!read) {
    m_xptChanges.clear();
    return CommFailure(sLxRouterOffline, "The Nexus did not answer the request for all crosspoints.");
  }
  return sLxSuccess;
}

LxStatus CRtrProtocolStagetec::SetOutputXPT(LxTakeMode, std::int32_t, std::int32_t, std::int32_t input,
                                            std::int32_t output) {
  if (!IsCommChannelAvailable()) return sLxFailedCommPort;
  if (!m_nexusOnline) return sLxRouterOffline;
  // A number beyond 16 bits would switch another port.
  if (output < 0 || output > kMaxPort) return sLxInvalidDst;
  if (input < 0 || input > kMaxPort) return sLxInvalidSrc;
  if (m_pendingTakes.size() >= kMaxPendingTakes) {
    Log().Log(llmLxErrors, "The queue of takes for the Nexus is full; the take of input " + std::to_string(input) +
                               " to output " + std::to_string(output) + " is refused.");
    return sLxRetry;
  }
  m_pendingTakes.push_back({input, output});
  return sLxSuccess;
}

LxStatus CRtrProtocolStagetec::GetXPTChanges(std::vector<std::int32_t>& outputs, std::vector<LxLvlNumAndPortNum>& levels) {
  outputs.clear();
  levels.clear();
  if (!m_nexusOnline) return sLxRouterOffline;
  // The check for an empty queue is needed: SwitchNexusXpts returns false when given no takes,
  // which SendPendingTakes would treat as a dead link. Sending comes before reading so that this
  // poll can already pick up the reports the takes cause.
  if (!m_pendingTakes.empty()) SendPendingTakes();
  CheckForUpdateFromNexus();
  for (const nexus::CrosspointPair& change : m_xptChanges) {
    outputs.push_back(change.destination);
    levels.push_back({m_levelNumber, change.source == 0 ? kNoSource : change.source});
  }
  m_xptChanges.clear();
  if (m_lostChanges > 0) {
    Log().Log(llmLxErrors, std::to_string(m_lostChanges) + " crosspoint reports of the Nexus were dropped: too many between two polls.");
    m_lostChanges = 0;
  }
  return sLxSuccess;
}

void CRtrProtocolStagetec::SendPendingTakes() {
  std::vector<nexus::CrosspointPair> reports;
  std::size_t acknowledged = 0;
  // False means that not even the first frame was acknowledged; the queue is then kept whole. With
  // 20 takes, frames of 15 and 5 go out; if only the first is acknowledged, 15 are erased and 5
  // wait for the next poll.
  if (!m_link.SwitchNexusXpts(m_pendingTakes, reports, acknowledged)) {
    m_nexusOnline = false;
  } else if (acknowledged == m_pendingTakes.size()) {
    Log().Log(llmLxDebug, "Clearing all pending takes");
    m_pendingTakes.clear();
  } else {
    Log().Log(llmLxDebug, "Clearing only a portion of pending takes");
    m_pendingTakes.erase(m_pendingTakes.begin(), m_pendingTakes.begin() + static_cast<std::ptrdiff_t>(acknowledged));
  }
  // Reports that came in while waiting are kept even when the send failed.
  OnAsyncXptUpdates(reports);
}

void CRtrProtocolStagetec::OnAsyncXptUpdate(const nexus::CrosspointPair& pair) {
  Log().Log(llmLxTransactions,
            "Got async update: Dst=" + std::to_string(pair.destination) + " Src=" + std::to_string(pair.source));
  if (m_xptChanges.size() < kMaxChanges) {
    m_xptChanges.push_back(pair);
  } else {
    ++m_lostChanges;
  }
}

bool CRtrProtocolStagetec::ParseNexusXptMsg(const std::string& frame) {
  if (frame.size() < 5) return false;
  if (nexus::DestinationNode(frame) != m_link.ControlNodeAddr()) return false;
  switch (nexus::Code(frame)) {
    case nexus::kCrosspoints: {
      std::vector<nexus::CrosspointPair> pairs;
      if (!m_link.ParseNexusXptGroups(frame, pairs)) return false;
      OnAsyncXptUpdates(pairs);
      return true;
    }
    case nexus::kBaseDeviceError:
      if (frame.size() < 6) return false;
      m_link.LogBaseDeviceError(frame);
      return true;
    case nexus::kNodeInformation:
      if (frame.size() < nexus::kNodeInformationSize) return false;
      m_link.LogNodeInformation(frame);
      return true;
    default: return false;
  }
}

bool CRtrProtocolStagetec::CheckForUpdateFromNexus() {
  bool taken = false;
  const auto deadline = std::chrono::steady_clock::now() + kLongestPoll;
  std::string frame;
  // After a frame was taken, reading goes on through one silent read, and not past the deadline.
  for (bool silentAfterFrame = false; IsCommChannelAvailable() && std::chrono::steady_clock::now() < deadline;) {
    if (!m_link.ReadBuffer(frame)) {
      Log().Log(llmLxDebug, "ReadBuffer in CheckForUpdateFromNexus() returned 'false'.");
      if (!taken || silentAfterFrame) break;
      silentAfterFrame = true;
      continue;
    }
    // Returning here skips CountIdlePoll, so the count stays as it was.
    if (nexus::IsAcknowledgement(frame)) return taken;  // a stray acknowledgement: no idle poll
    if (!ParseNexusXptMsg(frame)) {
      // A null message shows that the link is alive, though it brings no change. The count
      // restarts at 0 and becomes 1 below.
      if (nexus::IsNullMessage(frame)) m_idlePollCount = 0;
      taken = false;
      break;
    }
    taken = true;
    silentAfterFrame = false;
    m_idlePollCount = 0;
  }
  // Reached after a busy poll as well, which therefore leaves the count at 1, not 0.
  CountIdlePoll();
  return taken;
}

void CRtrProtocolStagetec::CountIdlePoll() {
  // After detection the count is 0, so the fifth idle poll in a row goes offline. That poll still
  // returns success; the one after it reports the router offline.
  if (++m_idlePollCount > kIdlePollsOffline) {
    m_idlePollCount = 0;
    m_nexusOnline = false;
  }
}
