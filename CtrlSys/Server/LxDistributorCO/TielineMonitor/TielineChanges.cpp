// Following the crosspoints of the tieline ports: the router server's notifications, the
// periodic full pass of the background task and the queue of reservation changes.
#include "TielineMonitor.h"

namespace lx::tieline {
namespace {

// Output statuses under which the input of an upstream port is unknown.
bool IsLostFeed(LxStatus status) {
  // Each of these statuses makes OnOutputCrosspoint forget the input, even when the event names
  // one.
  return status == sLxRouterOffline || status == sLxUnknownPortStatus || status == sLxInvalidSrc;
}

}  // namespace

void CLxTielineMonitor::AddTielineChange(TielineChangeKind kind, const TielineReservation& reservation) {
  m_oPendingTielineChanges.push_back({kind, reservation});
}

// The tables lock is taken and released for each event, so other users of the tables can get in
// between the events of a long batch.
void CLxTielineMonitor::OnPortEvents(const std::vector<LxRtrNotifyData3>& events) {
  // Events are applied once the first pass has read the ports; a monitor that is not running
  // has no ports to apply them to.
  if (!WaitUntilReady()) return;
  bool dropped = false;
  for (const LxRtrNotifyData3& event : events) {
    if (event.eCriteria != rncLxInputXPT && event.eCriteria != rncLxOutputXPT) continue;
    const bool input = event.eCriteria == rncLxInputXPT;
    std::unique_lock tables(m_tables, std::defer_lock);
    Log(llmLxDebug,
        input ? "RtrPortNotifyEvent(InputXPT) requesting mutex" : "RtrPortNotifyEvent(OutputXPT) requesting mutex");
    // After a timeout the event is skipped, not retried, and the loop goes on to the next one.
    if (!tables.try_lock_for(m_timing.lockWait)) {
      Log(llmLxErrors, input ? "RtrPortNotifyEvent(input) mutex WAIT_TIMEOUT: 0."
                             : "RtrPortNotifyEvent(OutputXPT) mutex WAIT_TIMEOUT: 0.");
      continue;
    }
    if (input) {
      OnInputCrosspoint(event, &dropped);
    } else {
      OnOutputCrosspoint(event);
    }
    Log(llmLxDebug,
        input ? "RtrPortNotifyEvent(InputXPT) released mutex" : "RtrPortNotifyEvent(OutputXPT) released mutex");
  }
  // One search serves the whole batch, so an output dropped and added again within it is judged by
  // its final state.
  if (dropped) {
    std::unique_lock tables(m_tables, std::defer_lock);
    Log(llmLxDebug, "RtrPortNotifyEvent(CheckForFreedTielines) requesting mutex");
    if (tables.try_lock_for(m_timing.lockWait)) {
      CheckForFreedTielines(false);
      Log(llmLxDebug, "RtrPortNotifyEvent(CheckForFreedTielines) released mutex");
    } else {
      Log(llmLxErrors, "RtrPortNotifyEvent(CheckForFreedTielines) mutex WAIT_TIMEOUT: 0.");
    }
  }
  // Both lock scopes have ended here, so router calls queued under the lock go out without holding
  // up the tables.
  SendRouterCalls();
}

void CLxTielineMonitor::OnInputCrosspoint(const LxRtrNotifyData3& event, bool* dropped) {
  auto it = m_oDownstreamTielinePortMap.find({event.lPhysLvlID, event.lInput});
  if (it == m_oDownstreamTielinePortMap.end()) return;
  DownstreamPort& port = it->second;
  // Input and output events draw from the same counter, so a higher stamp means a later change.
  port.m_lastChange = ++m_portChanges;
  if (event.eProperty == rnpLxOutputAdded) {
    port.m_oOutputs.insert(event.lOutput);
    port.m_bInUse = true;
    if (m_log.IsWatched()) {
      Log(llmLxDebug, "ADDING OUTPUT PORT ", event.lOutput, " TO TIELINE ", port.m_lTielineID,
          ", OUTPUT IS NOW ROUTED FROM THIS TIELINE.");
    }
  } else if (event.eProperty == rnpLxOutputDropped) {
    *dropped = true;
    port.m_oOutputs.erase(event.lOutput);
    // In use here means due for a check: CheckForFreedTielines(false) skips unmarked ports, so
    // without the mark this drop would wait for a full pass.
    port.m_bInUse = true;
    if (m_log.IsWatched()) {
      Log(llmLxDebug, "DROPPING OUTPUT PORT ", event.lOutput, " FROM TIELINE ", port.m_lTielineID,
          ", OUTPUT IS NO LONGER ROUTED FROM THIS TIELINE.");
    }
  }
}

void CLxTielineMonitor::OnOutputCrosspoint(const LxRtrNotifyData3& event) {
  // Queued before the lookup, so that events on outputs that are no tieline's upstream port are
  // kept too.
  m_oPendingDemuxRequests.push_back(event);
  auto it = m_oUpstreamTielinePortMap.find({event.lPhysLvlID, event.lOutput});
  if (it == m_oUpstreamTielinePortMap.end()) return;
  UpstreamPort& port = it->second;
  port.m_lastChange = ++m_portChanges;
  if (m_log.IsWatched()) {
    Log(llmLxDebug, "SETTING INPUT PORT ", event.lInput, " TO TIELINE ", port.m_lTielineID,
        ", INPUT IS NOW FEEDING THIS TIELINE.");
  }
  port.m_lInput = event.lInput;
  port.m_eStatus = event.ePortStatus;
  // A lost feed overrides the reported input: input 12 with sLxRouterOffline leaves m_lInput at 0,
  // which ReserveTielinesNowFeedingDsts passes over.
  if (IsLostFeed(event.ePortStatus)) {
    port.m_lInput = 0;
    ClearLogicalSourceForTieline(port.m_lTielineID);
  }
}

// The order matters. The readings must be in the port records before anything is judged free, and
// stale reservations go before missing ones are added, so a tieline with a new source swaps its
// reservation within one pass.
void CLxTielineMonitor::RunFullPass(const PortReadings& readings) {
  ApplyPortReadings(readings);
  CheckForFreedTielines(true);
  SynchronizeTielinesToLogicalSources();
  FreeTielinesNoLongerFeedingDsts();
  ReserveTielinesNowFeedingDsts();
}

}  // namespace lx::tieline
