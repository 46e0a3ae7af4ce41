// The router server with no tables lock held: the reading of the tieline ports (copied under the
// lock, read without it, applied under it again) and the queue of commands to the routers.
#include "TielineMonitor.h"
#include "TielinePortSink.h"

namespace lx::tieline {
namespace {

// Output statuses under which an upstream port's input is taken as it stands.
constexpr LxStatus kUsableOutputStatuses[] = {
    sLxSuccess, sLxFreeSrc, sLxTLSuccess, sLxTLFanInBreakaway,
    static_cast<LxStatus>(97), static_cast<LxStatus>(98), static_cast<LxStatus>(99),
    static_cast<LxStatus>(101), static_cast<LxStatus>(102), static_cast<LxStatus>(103),
};

bool IsUsableOutputStatus(LxStatus status) {
  for (LxStatus s : kUsableOutputStatuses) {
    if (s == status) return true;
  }
  return false;
}

}  // namespace

// Must run with m_tables held, as in ReadTielinePorts. The change counter is copied before any
// router is asked, so ApplyPortReadings can tell which ports changed while the answers were on
// their way. The control and source references are copied too, so ReadPorts needs none of the
// monitor's tables.
PortReadings CLxTielineMonitor::BeginPortReading(bool registerFirst) {
  PortReadings readings;
  readings.control = Control();
  readings.source = m_poRtrPortNotifySource;
  readings.changesBefore = m_portChanges;
  readings.registerFirst = registerFirst;
  readings.registeredGeneration = m_registeredGeneration;
  readings.upstream.reserve(m_oUpstreamTielinePortMap.size());
  readings.downstream.reserve(m_oDownstreamTielinePortMap.size());
  readings.registration.reserve(m_oUpstreamTielinePortMap.size() + m_oDownstreamTielinePortMap.size());
  for (const auto& [port, record] : m_oUpstreamTielinePortMap) readings.upstream.push_back(port);
  for (const auto& [port, record] : m_oDownstreamTielinePortMap) readings.downstream.push_back(port);
  // A tieline's downstream port is an input of its router and its upstream port an output, hence
  // the two kinds of crosspoint notification.
  for (const Port& port : readings.downstream) readings.registration.push_back({port.level, port.port, rncLxInputXPT});
  for (const Port& port : readings.upstream) readings.registration.push_back({port.level, port.port, rncLxOutputXPT});
  return readings;
}

void CLxTielineMonitor::RegisterPorts(PortReadings& readings) {
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::RegisterTielinePorts.");
  if (readings.registration.empty() || !readings.source) return;
  // Taken before the registration: if the server restarts between the two, the older generation is
  // recorded and the next reading finds a difference and registers again. The early return above
  // leaves it unset, so ApplyPortReadings then keeps the generation it had.
  readings.registeredNow = m_routerServerGeneration ? m_routerServerGeneration() : 0;
  LxStatus status = sLxSuccess;
  // The outcome of the cancel is not looked at, so having no earlier registration does not stop
  // the new one.
  readings.source->RtrPortCancelNotify(m_sink.Get(), &status);
  if (FAILED(readings.source->RtrPortRegisterNotify(m_sink.Get(), readings.registration, &status))) {
    Log(llmLxErrors, "Registration failed!");
  }
}

// A downstream port whose router cannot answer (offline, standby, not loaded: a status that is
// not a success, with no outputs) keeps what was known of it, like a failed call: read as feeding
// nothing, the full pass would free its tieline and route a free source onto a live route. The
// downstream ports are read only once the upstream ones answered.
void CLxTielineMonitor::ReadPorts(PortReadings& readings) {
  if (readings.registerFirst) RegisterPorts(readings);
  Log(llmLxVerboseDebug, "Entering CLxTielineMonitor::StatusTielinePorts.");
  ILxRtrControl4Itf* control = readings.control.Get();
  if (control != nullptr && !readings.upstream.empty()) {
    std::vector<LxRtrPort2> outputs;
    outputs.reserve(readings.upstream.size());
    for (const Port& port : readings.upstream) outputs.push_back({port.level, port.port});
    LxStatus status = sLxSuccess;
    readings.upstreamRead =
        SUCCEEDED(control->GetXPTForOutputs(outputs, &readings.upstreamInputs, &status)) && status == sLxSuccess;
  }
  if (readings.upstreamRead) {
    readings.downstreamOutputs.reserve(readings.downstream.size());
    for (const Port& port : readings.downstream) {
      // The entry is added before the call and stays when the call fails, so that answer i always
      // belongs to downstream port i.
      PortReadings::Outputs& answer = readings.downstreamOutputs.emplace_back();
      LxLPR lpr{};
      if (FAILED(control->GetXPTsAndLPRForInput({port.level, port.port}, &answer.outputs, &lpr, &answer.status))) {
        // ApplyPortReadings sees only the status, so a failed call must not leave a success in it.
        answer.status = sLxFailed;
      }
    }
  }
  // Reading the ports reaches a router server that was restarted; it holds no registration.
  if (!readings.registerFirst && m_routerServerGeneration &&
      m_routerServerGeneration() != readings.registeredGeneration) {
    Log(llmLxSystemEvents, "The router server was reached anew: registering the tieline ports again.");
    RegisterPorts(readings);
  }
}

// Returns false, with readings untouched, when the tables lock is not free within the given wait.
// On true the caller still has to apply the readings.
bool CLxTielineMonitor::ReadTielinePorts(std::chrono::milliseconds wait, PortReadings& readings) {
  {
    std::unique_lock tables(m_tables, std::defer_lock);
    if (!tables.try_lock_for(wait)) return false;
    readings = BeginPortReading(false);
  }
  // The lock was released with the block above, so a slow router holds up no one who needs the
  // tables.
  ReadPorts(readings);
  return true;
}

// Needs the tables lock again. The maps may have changed since BeginPortReading, so each port is
// looked up anew and one that is gone is skipped.
void CLxTielineMonitor::ApplyPortReadings(const PortReadings& readings) {
  // Comes before the check of upstreamRead, because a registration counts even when the reading
  // after it failed.
  if (readings.registeredNow) m_registeredGeneration = *readings.registeredNow;
  // A record changed after the copy is newer than the answer and wins: with changesBefore at 40, a
  // record last changed at 40 is updated and one at 41 is left alone.
  const auto unchanged = [&](const auto& record) { return record.m_lastChange <= readings.changesBefore; };
  if (!readings.upstreamRead) return;
  // Bounded by both lists, since the server fills the second one and may return fewer entries than
  // were asked for.
  for (std::size_t i = 0; i < readings.upstream.size() && i < readings.upstreamInputs.size(); ++i) {
    const LxOutputXPT& xpt = readings.upstreamInputs[i];
    auto record = m_oUpstreamTielinePortMap.find(readings.upstream[i]);
    if (record == m_oUpstreamTielinePortMap.end() || !unchanged(record->second)) continue;
    if (!IsUsableOutputStatus(xpt.eOutputStatus)) continue;
    Log(llmLxDebug, "Updating TLID ", record->second.m_lTielineID, " with input ", xpt.lInput);
    record->second.m_lInput = xpt.lInput;
    record->second.m_eStatus = xpt.eOutputStatus;
  }
  for (std::size_t i = 0; i < readings.downstream.size() && i < readings.downstreamOutputs.size(); ++i) {
    const PortReadings::Outputs& answer = readings.downstreamOutputs[i];
    auto record = m_oDownstreamTielinePortMap.find(readings.downstream[i]);
    if (answer.status != sLxSuccess || record == m_oDownstreamTielinePortMap.end() || !unchanged(record->second)) {
      continue;
    }
    DownstreamPort& port = record->second;
    // A successful answer replaces the whole set: outputs 4 and 7 answered with 7 alone leave 7,
    // and an empty answer leaves the port not in use.
    port.m_oOutputs.clear();
    port.m_bInUse = false;
    for (std::int32_t output : answer.outputs) {
      Log(llmLxDebug, "ADDING OUTPUT PORT ", output, " TO TIELINE ", port.m_lTielineID,
          ", OUTPUT IS NOW ROUTED FROM THIS TIELINE.");
      port.m_oOutputs.insert(output);
      port.m_bInUse = true;
    }
  }
}

// Only queues the command; SendRouterCalls runs it later. The control is kept with the call, so
// the command goes to the router server that was current when it was queued. Without a control the
// command is discarded and not counted as dropped.
void CLxTielineMonitor::CallRouterLater(RouterCall call) {
  ComPtr<ILxRtrControl4Itf> control = Control();
  if (!control) return;
  std::uint64_t dropped = 0;
  {
    const std::lock_guard guard(m_routerCallsLock);
    if (m_routerCalls.size() < kMaxQueuedRouterCalls) {
      m_routerCalls.emplace_back(std::move(control), std::move(call));
      return;
    }
    dropped = ++m_droppedRouterCalls;
  }
  // Logs the 1st, 101st, 201st drop and so on, so that a full queue does not flood the log. The
  // count was copied under the lock, and the logging is done outside it.
  if (dropped % 100 == 1) {
    Log(llmLxErrors, "Router command queue full: ", dropped,
        " commands dropped so far; the next full pass makes good on them.");
  }
}

// One thread sends at a time, which keeps the commands in the order they were queued. A second
// caller returns at once, and the running loop picks up what it had queued.
void CLxTielineMonitor::SendRouterCalls() {
  std::unique_lock guard(m_routerCallsLock);
  if (m_sendingRouterCalls) return;
  m_sendingRouterCalls = true;
  while (!m_routerCalls.empty()) {
    std::vector<std::pair<ComPtr<ILxRtrControl4Itf>, RouterCall>> batch;
    batch.swap(m_routerCalls);
    guard.unlock();
    // Runs without the queue lock, so other threads, or the call itself, can queue more meanwhile;
    // the loop then takes those as its next batch.
    for (auto& [control, call] : batch) call(*control);
    guard.lock();
  }
  // Cleared under the same hold of the lock that found the queue empty, so no command can slip in
  // between and be left without a sender.
  m_sendingRouterCalls = false;
}

}  // namespace lx::tieline
