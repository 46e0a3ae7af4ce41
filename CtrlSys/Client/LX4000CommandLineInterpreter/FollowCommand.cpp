/*
 * Repeats on a second destination each source reported on the first, and prints a line when it
 * arrives there. Execute registers both devices, DevNotifyEvent queues what is delivered, and
 * HandleNotifications turns the first destination's changes into one take call for the second. The
 * pending map joins the two halves: a source goes in when its take is prepared and comes out when
 * the second destination reports it or the take is refused.
 */
#include "LX4000CommandLineInterpreter/FollowCommand.h"

#include <thread>

namespace lx::cli {

namespace {

constexpr const char* kDeviceTable = "Device";

}  // namespace

CFollowCommandProcessor::~CFollowCommandProcessor() {
  m_arrived.Stop();
  LxStatus status = sLxFailed;
  // Waits for a delivery to this sink under way: none comes after.
  if (m_source != nullptr) m_source->DevCancelNotify(this, &status);
}

std::string CFollowCommandProcessor::Usage() {
  return UsageEntry("FOLLOW DST1 DST2", {"Cause DST2 to follow DST1 on all levels.", "\tDST1\tDestination 1 Name or ID",
                                         "\tDST2\tDestination 2 Name or ID"});
}

bool CFollowCommandProcessor::ParseArguments() {
  if (!HasArgument(2)) return ParseFailure("Not enough arguments for follow command.");
  m_dst1 = IdOrName(1, kDeviceTable);
  if (m_dst1 <= 0) return ParseFailure("FOLLOW: bad destination " + Argument(1) + ".");
  m_dst2 = IdOrName(2, kDeviceTable);
  if (m_dst2 <= 0) return ParseFailure("FOLLOW: bad destination " + Argument(2) + ".");
  // It would answer each of its own takes with the same take again.
  if (m_dst1 == m_dst2) return ParseFailure("FOLLOW: " + Argument(1) + " cannot follow itself.");
  return true;
}

bool CFollowCommandProcessor::Execute() {
  m_source = CommandLine().GetDevNotifySource();
  if (m_source == nullptr) return RunFailure("FOLLOW: no notifications from the system.");
  // Started before the registrations, since events may arrive as soon as the first device is
  // registered.
  m_arrived.Start([this](const std::vector<LxDevNotifyData>& events) { HandleNotifications(events); });
  for (std::int32_t device : {m_dst1, m_dst2}) {
    LxStatus status = sLxFailed;
    m_source->DevRegisterNotify(this, {DevNotifyRequest{device, dncLxXPT}}, &status);
    if (status != sLxSuccess) {
      // When the second device is refused, the first stays registered until the destructor cancels
      // the sink.
      return RunFailure("FOLLOW: the notifications of device " + std::to_string(device) + " were refused : (" +
                        std::to_string(status) + "} " + CommandLine().LongErrorText(status));
    }
  }
  return true;
}

HRESULT CFollowCommandProcessor::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  m_arrived.Add(events);
  *status = sLxSuccess;
  return S_OK;
}

HRESULT CFollowCommandProcessor::DevNotifyDisconnect(LxStatus* status) {
  if (status == nullptr) return E_POINTER;
  *status = sLxSuccess;
  return S_OK;
}

void CFollowCommandProcessor::HandleNotifications(const std::vector<LxDevNotifyData>& events) {
  std::vector<LxDevTakeData2> takes;
  for (const LxDevNotifyData& e : events) {
    if (e.lDstDevID == m_dst1) {
      takes.push_back({e.lDstVLID, e.lSrcDevID, e.lSrcVLID, tmLxManual, {}});
      // An existing entry is kept, so a source switched on three levels in one batch gives three
      // takes but one entry, and is confirmed once, on the first level the second destination
      // reports.
      m_pending.emplace(e.lSrcDevID, e.lSrcVLID);
    } else if (e.lDstDevID == m_dst2 && m_pending.erase(e.lSrcDevID) != 0) {
      // Reached only if the source was pending, so a source switched to the second destination
      // without a follow under way prints nothing.
      Out() << "SUCCESSFULLY FOLLOWED DST " << m_dst1 << " WITH SRC " << e.lSrcDevID << " ON LEVEL " << e.lDstVLID
            << " THREAD ID " << std::this_thread::get_id() << '\n' << std::flush;
    }
  }
  CEECPProtocolClient* client = CommandLine().GetClient();
  // A batch that only confirms arrivals has no takes and ends here.
  if (takes.empty() || client == nullptr) return;
  std::vector<LxStatus> statuses;
  // Stands in for any status the call leaves out, so without an answer the takes count as failed.
  LxStatus overall = sLxFailed;
  client->TakeByMode(static_cast<std::int32_t>(CommandLine().GetUserID()), m_dst2, lxbTrue, takes, &statuses, &overall);
  CommandLine().CountTake();
  // A refused follow is not retried (the next change of DST1 sends again), but it is told.
  statuses.resize(takes.size(), overall);
  for (std::size_t i = 0; i < takes.size(); ++i) {
    if (statuses[i] == sLxSuccess) continue;
    // Without this, a later switch of the same source to the second destination by other means
    // would be printed as a successful follow.
    m_pending.erase(takes[i].lSrcDevID);
    CommandLine().AddError("FOLLOW: the take of source " + std::to_string(takes[i].lSrcDevID) + " to " +
                           std::to_string(m_dst2) + " level " + std::to_string(takes[i].lDstVLID) + " failed : (" +
                           std::to_string(statuses[i]) + "} " + CommandLine().LongErrorText(statuses[i]));
  }
}

}  // namespace lx::cli
