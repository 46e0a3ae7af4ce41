/*
 * Carries one take from source to destination, hop by hop over reserved tielines when the two
 * ports are not joined directly. PrepareTake finds the ports, reserves a path, builds the hops and
 * registers a sink for them; ExecuteTake sends the current hop, and OnEvents steps on once the
 * router reports it made. Nothing here sends the next hop by itself: the signal tells the owner to
 * call again, and RetryTake covers lost reports. The destructor settles the reservations and
 * reports the result to the CRouteOutcome. In a coherent group the leader holds its own lock, then
 * each member's in turn, and sends their hops in one take.
 */
#include "CrosspointConnector.h"

#include <algorithm>
#include <map>
#include <set>
#include <shared_mutex>

#include "Utilities/Core/ItemStatuses.h"

namespace lx::tieline {

// The router server's sink for one connector's hops. It holds the connector weakly: a report
// that arrives while or after the connector goes finds nothing.
class CConnectorSink final : public ComObject<ILxRtrPortNotifySink4Itf> {
 public:
  CConnectorSink(std::weak_ptr<CCrosspointConnector> connector, std::function<void()> signal)
      : m_connector(std::move(connector)), m_signal(std::move(signal)) {}
  HRESULT RtrPortNotifyEvent(const std::vector<LxRtrNotifyData3>& events, LxStatus* status) override {
    if (status == nullptr) return E_POINTER;
    *status = sLxSuccess;
    // The locked pointer keeps the connector alive during the report. If it turns out to be the
    // last one, the connector's destructor runs here, on the reporting thread.
    if (std::shared_ptr<CCrosspointConnector> c = m_connector.lock()) {
      // The signal is called after OnEvents has released the connector's lock, so it may call into
      // the connector.
      if (c->OnEvents(events) && m_signal) m_signal();
    }
    return S_OK;
  }
  HRESULT RtrPortNotifyDisconnect(LxStatus* status) override {
    if (status == nullptr) return E_POINTER;
    *status = sLxSuccess;
    return S_OK;
  }

 private:
  std::weak_ptr<CCrosspointConnector> m_connector;
  std::function<void()> m_signal;
};

// Sets a result without touching the in-flight count, for a take that no connector was announced
// for; an index out of range is ignored.
void CRouteOutcome::Decide(std::size_t take, LxStatus status) {
  std::lock_guard guard(m_lock);
  if (take < m_statuses.size()) m_statuses[take] = status;
}

void CRouteOutcome::Expect() {
  std::lock_guard guard(m_lock);
  ++m_inFlight;
}

// Status and count change under one lock, so a Wait that sees the count at 0 also sees the last
// status. The notification follows outside the lock; the connector's shared pointer keeps this
// object alive until it is done.
void CRouteOutcome::Report(std::size_t take, LxStatus status) {
  {
    std::lock_guard guard(m_lock);
    if (take < m_statuses.size()) m_statuses[take] = status;
    if (m_inFlight > 0) --m_inFlight;
  }
  m_reported.notify_all();
}

// Returns at once when nothing is expected, so every AnswerTo has to come before it. There is no
// time limit: with two connectors attached it returns after both are destroyed, as their
// destructors make the reports.
std::vector<LxStatus> CRouteOutcome::Wait() {
  std::unique_lock guard(m_lock);
  m_reported.wait(guard, [this] { return m_inFlight == 0; });
  return m_statuses;
}

CCrosspointConnector::CCrosspointConnector(const ConnectorContext& context, std::int32_t userId,
                                           std::int32_t dstDevice, const LxDevTakeData2& take, std::int32_t callerRef,
                                           std::int32_t causality, std::int32_t xpt)
    : m_context(context),
      m_lUserID(userId),
      m_lDstDevID(dstDevice),
      m_oTake(take),
      m_lCallerRef(callerRef),
      m_iCausalityNum(causality),
      m_lXpt(xpt) {}

CCrosspointConnector::~CCrosspointConnector() {
  // Cancelled first, so that the router server drops the sink before the route is settled.
  if (m_sink && m_context.notifySource) {
    LxStatus status = sLxSuccess;
    m_context.notifySource->RtrPortCancelNotify(m_sink.Get(), &status);
  }
  for (std::size_t hop = m_lCurrentHop; hop < m_oHops.size(); ++hop) {
    const LxRtrTakeData2& h = m_oHops[hop];
    Log(llmLxErrors, "XPT(" + std::to_string(m_lXpt) + ")\tFAILED TO ROUTE SRC\t" + std::to_string(h.lSrcPort) +
                         "\tTO DST\t" + std::to_string(h.lDstPort) + "\tLVL\t" + std::to_string(h.lPhysLevelID));
  }
  // A route that was not completed gives its tielines back; a completed one leaves them to what
  // the crosspoints show.
  const bool completed = m_lCurrentHop >= m_oHops.size();
  if (m_context.monitor != nullptr && !m_reservations.empty()) {
    if (completed) {
      m_context.monitor->RouteCompleted(m_reservations);
    } else {
      m_context.monitor->ReleaseReservations(m_reservations);
    }
  }
  // The router's own refusal is passed on when there was one; a route that ended for another
  // reason reports sLxFailed.
  if (m_outcome) m_outcome->Report(m_outcomeTake, completed ? sLxSuccess : m_eRefusal != sLxSuccess ? m_eRefusal : sLxFailed);
}

std::vector<std::shared_ptr<CCrosspointConnector>> CCrosspointConnector::Group() {
  // The leader comes first, then the members in their stored order. shared_from_this needs the
  // connector to be owned by a shared pointer.
  std::vector<std::shared_ptr<CCrosspointConnector>> group{shared_from_this()};
  group.insert(group.end(), m_members.begin(), m_members.end());
  return group;
}

// To be called once per connector: each Expect is balanced by the single Report of the destructor.
// A second outcome would replace the first, whose Wait would then not end.
void CCrosspointConnector::AnswerTo(std::shared_ptr<CRouteOutcome> outcome, std::size_t take) {
  outcome->Expect();
  m_outcome = std::move(outcome);
  m_outcomeTake = take;
}

LxStatus CCrosspointConnector::PrepareTake() {
  // Before each step m_eStatus is set to the error that holds if that step fails, so a return or a
  // skipped branch leaves the right reason: first sLxFailed, then invalid destination, invalid
  // source and no tieline available.
  m_eStatus = sLxFailed;
  if (!m_context.notifySource || m_context.lookups == nullptr) return m_eStatus;
  CConnectorLookups& lookups = *m_context.lookups;
  m_eStatus = sLxInvalidDst;
  const bool dstKnown = lookups.PhysicalPort(m_lDstDevID, m_oTake.lDstVLID, kLxPortDestination, &m_dst);
  bool srcKnown = false;
  if (!dstKnown) {
    Log(llmLxErrors, "Unable to locate physical port data for dst device" + std::to_string(m_lDstDevID) + " on level " +
                         std::to_string(m_oTake.lDstVLID));
  } else {
    m_eStatus = sLxInvalidSrc;
    srcKnown = lookups.PhysicalPort(m_oTake.lSrcDevID, m_oTake.lSrcVLID, kLxPortSource, &m_src);
    // A free source needs no port, so its absence is not logged; the take then succeeds below
    // without hops.
    if (!srcKnown && m_oTake.eTakeMode != tmLxFreeSrc) {
      Log(llmLxErrors, "Unable to locate physical port data for src device" + std::to_string(m_oTake.lSrcDevID) +
                           " on level " + std::to_string(m_oTake.lSrcVLID));
    }
    m_bCoherent = lookups.IsCoherent(m_dst.level);
    if (m_bCoherent) m_lCoherentDelay = lookups.CoherentDelay(m_dst.level);
  }
  if (dstKnown && srcKnown) {
    m_eStatus = sLxNoTielineAvailable;
    if (JoinedWithoutTieline(lookups, m_oTake, m_src, m_dst)) {
      m_eStatus = sLxSuccess;  // a plain take
    } else {
      // Missing signal types are only logged; the path is still requested, and if none is found
      // sLxNoTielineAvailable stands.
      if (m_src.level == m_dst.level &&
          (lookups.SignalTypes(m_oTake.lSrcVLID).empty() || lookups.SignalTypes(m_oTake.lDstVLID).empty())) {
        Log(llmLxErrors, "Error, no signal types found.");
      }
      RequestTielinePath(m_src, m_dst);
    }
    // Registration comes before the first hop is sent, so its report has a sink to arrive at. If
    // it fails, the reservations stay with the connector and the destructor releases them, as no
    // hop was made.
    if (m_bTielineRoute) m_eStatus = RegisterForHops();
  } else if (m_oTake.eTakeMode == tmLxFreeSrc) {
    if (dstKnown) m_eStatus = sLxSuccess;  // the free source goes the plain way
  }
  std::lock_guard guard(m_lock);
  // The time allowed grows with the route: three hops get three times perHop.
  m_dwHopDeadline = Clock::now() + m_context.timing.perHop * static_cast<int>(m_oHops.size());
  m_lCurrentHop = 0;
  m_bWaiting = false;
  return m_eStatus;
}

bool CCrosspointConnector::JoinedWithoutTieline(CConnectorLookups& lookups, const LxDevTakeData2& take,
                                                const Port& src, const Port& dst) {
  // A tieline is needed whenever the physical levels differ. On one physical level, the same
  // virtual level is enough; otherwise the two must share a signal type: {1, 2} and {2, 5} are
  // joined by 2, while {1} and {5}, or an empty set, are not.
  if (src.level != dst.level) return false;
  if (take.lSrcVLID == take.lDstVLID) return true;
  const std::set<std::int32_t> srcTypes = lookups.SignalTypes(take.lSrcVLID), dstTypes = lookups.SignalTypes(take.lDstVLID);
  return std::any_of(dstTypes.begin(), dstTypes.end(), [&](std::int32_t t) { return srcTypes.count(t) != 0; });
}

// Foretells whether PrepareTake would succeed without a tieline, but reserves and registers
// nothing. The two must keep the same rules: an unknown destination is not plain, an unknown
// source only for tmLxFreeSrc.
bool CCrosspointConnector::GoesPlain(CConnectorLookups& lookups, std::int32_t dstDevice, const LxDevTakeData2& take) {
  Port dst, src;
  if (!lookups.PhysicalPort(dstDevice, take.lDstVLID, kLxPortDestination, &dst)) return false;
  if (!lookups.PhysicalPort(take.lSrcDevID, take.lSrcVLID, kLxPortSource, &src)) return take.eTakeMode == tmLxFreeSrc;
  return JoinedWithoutTieline(lookups, take, src, dst);
}

void CCrosspointConnector::RequestTielinePath(Port src, Port dst) {
  if (m_context.monitor == nullptr) return;
  // One request per pair of signal types, cheapest paths first.
  std::map<std::int32_t, std::set<std::pair<std::int32_t, std::int32_t>>> pairsByCost;
  // The map sorts by cost and the set drops repeats. Two paths of types (1, 2) at cost 5 and one
  // of (1, 4) at cost 3 make two requests: (1, 4) first, then (1, 2) once.
  for (const CTielinePath* p : m_context.lookups->TielinePaths(src.level, m_oTake.lSrcVLID, dst.level, m_oTake.lDstVLID)) {
    pairsByCost[p->Cost].insert({p->SourceSignalType, p->DestinationSignalType});
  }
  for (const auto& [cost, pairs] : pairsByCost) {
    for (const auto& [srcType, dstType] : pairs) {
      // The request names ports and signal types but no path; the tielines used are those the
      // monitor answers with.
      const TielinePathRequest request{m_lUserID, m_lCallerRef, m_iCausalityNum, src.level, srcType,
                                       src.port,  dst.level,    dstType,         dst.port};
      std::vector<TielinePathRsp> path;
      std::vector<GUID> stored;
      // The first answer that holds a path ends the search, and its ids are kept for the
      // destructor. If none does, m_eStatus keeps the caller's sLxNoTielineAvailable.
      if (m_context.monitor->ReserveTielinePaths({request}, path, &stored) == sLxSuccess && !path.empty()) {
        m_reservations = std::move(stored);
        BuildHops(path);
        m_bTielineRoute = true;
        m_eStatus = sLxSuccess;
        return;
      }
    }
  }
}

// n tielines make n + 1 hops: onto the first tieline, from each tieline onto the next, and
// from the last one to the destination.
void CCrosspointConnector::BuildHops(const std::vector<TielinePathRsp>& path) {
  m_oHops.clear();
  const auto hop = [&](std::int32_t level, std::int32_t src, std::int32_t dst) {
    m_oHops.push_back({level, src, dst, m_oTake.eTakeMode, m_oTake.oTakeFlags});
  };
  // The path must not be empty. Example: source port 5, destination port 7, a tieline from level 1
  // port 10 to level 2 port 20 and one from level 2 port 21 to level 3 port 30 give the hops 5 to
  // 10 on level 1, 20 to 21 on level 2 and 30 to 7 on level 3.
  hop(path.front().lUpPhysLevelID, m_src.port, path.front().lUpPort);
  for (std::size_t k = 1; k < path.size(); ++k) hop(path[k - 1].lDownPhysLevelID, path[k - 1].lDownPort, path[k].lUpPort);
  hop(path.back().lDownPhysLevelID, path.back().lDownPort, m_dst.port);
}

LxStatus CCrosspointConnector::RegisterForHops() {
  // weak_from_this yields a usable pointer only when a shared pointer already owns the connector,
  // so this cannot move into the constructor.
  m_sink = MakeComObject<CConnectorSink>(weak_from_this(), m_context.signal);
  std::vector<LxRtrNotifyRequest2> requests;
  for (const LxRtrTakeData2& h : m_oHops) requests.push_back({h.lPhysLevelID, h.lDstPort, rncLxOutputXPT});
  LxStatus status = sLxSuccess;
  const HRESULT hr = m_context.notifySource->RtrPortRegisterNotify(m_sink.Get(), requests, &status);
  if (FAILED(hr)) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    Log(llmLxErrors, "Unable to register for changes to destination " + std::to_string(m_lDstDevID) + " on level " +
                         std::to_string(m_oTake.lDstVLID) + " Error = " + text);
    return sLxFailed;
  }
  return status;
}

void CCrosspointConnector::SetLogicalSource(std::size_t hop) {
  if (!m_context.rtrControl || hop >= m_oHops.size()) return;
  const LxRtrTakeData2& h = m_oHops[hop];
  // Only the last hop of a route is marked as arriving over a tieline: of three hops, the first
  // two carry sLxSuccess and the third sLxTLSuccess.
  const bool arriving = hop + 1 == m_oHops.size() && m_oHops.size() >= 2;
  // The hop's input may be a tieline port, so the source device and level of the take are given
  // with it, and the first hop's input as the physical origin.
  const LxSetLogicalSrcData3 data{h.lPhysLevelID, h.lSrcPort, arriving ? sLxTLSuccess : sLxSuccess,
                                  {m_oTake.lSrcDevID, m_oTake.lSrcVLID}, {m_oHops[0].lPhysLevelID, m_oHops[0].lSrcPort}};
  std::vector<LxStatus> statuses;
  LxStatus status = sLxSuccess;
  m_context.rtrControl->SetLogicalSrcForInputs({data}, &statuses, &status);
}

void CCrosspointConnector::LogRoute(LxStatus take, LxStatus overall) {
  const std::string xpt = "XPT(" + std::to_string(m_lXpt) + ")\tROUTING SRC\t";
  const std::string status = "\tSTATUS\t" + std::to_string(take) + "|" + std::to_string(overall);
  // The first hop gets two lines, one with devices and virtual levels and one with ports. The
  // index below needs a current hop, so callers log before the route steps on.
  if (m_lCurrentHop == 0) {
    Log(llmLxAllEvents, xpt + std::to_string(m_oTake.lSrcDevID) + "\tLVL\t" + std::to_string(m_oTake.lSrcVLID) +
                            "\tTO DST\t" + std::to_string(m_lDstDevID) + "\tLVL\t" + std::to_string(m_oTake.lDstVLID) +
                            status);
  }
  const LxRtrTakeData2& h = m_oHops[m_lCurrentHop];
  Log(llmLxAllEvents, xpt + std::to_string(h.lSrcPort) + "\tTO DST\t" + std::to_string(h.lDstPort) + "\tLVL\t" +
                          std::to_string(h.lPhysLevelID) + status);
}

// A hop the router answered: a refusal gives the route up (it is not sent again behind the
// caller's back), else its confirmation is awaited. A send that failed is sent again at the next
// signal or quiet period.
void CCrosspointConnector::NoteSentLocked(HRESULT hr, LxStatus take) {
  // m_bWaiting keeps its value: a first send that failed is not awaited, while a failed repeat
  // leaves the hop awaited as before.
  if (FAILED(hr)) return;
  if (take != sLxSuccess) {
    m_eRefusal = take;
    return;
  }
  m_bWaiting = true;
}

LxStatus CCrosspointConnector::SendCurrentHopLocked() {
  // With nothing to send, the answer is the refusal that ended the route, or else what PrepareTake
  // found.
  if (!m_context.rtrControl || !RoutingLocked()) return m_eRefusal != sLxSuccess ? m_eRefusal : m_eStatus;
  SetLogicalSource(m_lCurrentHop);
  std::vector<LxStatus> statuses;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_context.rtrControl->TakeByMode(m_lUserID, {m_oHops[m_lCurrentHop]}, &statuses, &overall);
  const LxStatus take = lx::ItemStatuses(hr, std::move(statuses), overall, 1).front();
  LogRoute(take, overall);
  NoteSentLocked(hr, take);
  // Each send restarts the time for the whole route, not for one hop.
  if (m_bWaiting) m_dwHopDeadline = Clock::now() + m_context.timing.perHop * static_cast<int>(m_oHops.size());
  return take;
}

LxStatus CCrosspointConnector::ExecuteTake() {
  // Tested before locking, because ExecuteCoherentTake takes m_lock itself. Its first status is
  // the leader's own.
  if (IsLeader()) return ExecuteCoherentTake().front();
  std::lock_guard guard(m_lock);
  return SendCurrentHopLocked();
}

// The caller must already hold this connector's lock; the members' locks are taken one at a time
// after it. Code that holds a member's lock must therefore not ask for the leader's.
template <class Visit>
void CCrosspointConnector::ForEachInGroupLocked(Visit visit) {
  visit(*this);
  for (const auto& member : m_members) {
    std::lock_guard guard(member->m_lock);
    visit(*member);
  }
}

// Each member of the group that has hops left (only those still waiting for a confirmation, on a
// retry) sends its own current hop, all in one take: members may have more or fewer hops than
// the leader.
std::vector<LxStatus> CCrosspointConnector::ExecuteCoherentTake(bool onlyWaiting) {
  std::lock_guard guard(m_lock);
  std::vector<LxStatus> statuses;
  std::vector<LxRtrTakeData2> batch;
  std::vector<CCrosspointConnector*> owner;
  ForEachInGroupLocked([&](CCrosspointConnector& c) {
    // The status for a connector that sends nothing in this step; those that send have it replaced
    // below.
    statuses.push_back(c.m_eRefusal != sLxSuccess ? c.m_eRefusal : c.m_eStatus);
    if (!m_context.rtrControl || !c.RoutingLocked() || (onlyWaiting && !c.m_bWaiting)) return;
    c.SetLogicalSource(c.m_lCurrentHop);
    batch.push_back(c.m_oHops[c.m_lCurrentHop]);
    owner.push_back(&c);
  });
  if (batch.empty()) return statuses;
  std::vector<LxStatus> results;
  LxStatus overall = sLxFailed;
  const HRESULT hr = m_context.rtrControl->TakeByMode(m_lUserID, batch, &results, &overall);
  results = lx::ItemStatuses(hr, std::move(results), overall, owner.size());
  const auto deadline = Clock::now() + m_context.timing.perHop * static_cast<int>(GroupHops());
  std::size_t k = 0, index = 0;
  ForEachInGroupLocked([&](CCrosspointConnector& c) {
    // owner lists the senders in batch order, which is also the visiting order. If the second of
    // three connectors sends nothing, results[0] goes to index 0 and results[1] to index 2, and
    // index 1 keeps its earlier status.
    if (k < owner.size() && owner[k] == &c) {
      statuses[index] = results[k++];
      c.LogRoute(statuses[index], overall);
      c.NoteSentLocked(hr, statuses[index]);
    }
    ++index;
  });
  if (SUCCEEDED(hr)) {
    // Waiting uses this mark to start the coherent delay once per step.
    m_bStepSent = true;
    m_dwHopDeadline = deadline;
  }
  return statuses;
}

// The longest route of the group sets the time: a leader with 2 hops and a member with 4 get 4
// times perHop. The members are read without their locks, which relies on m_oHops staying
// unchanged after PrepareTake.
std::size_t CCrosspointConnector::GroupHops() const {
  std::size_t hops = m_oHops.size();
  for (const auto& member : m_members) hops = std::max(hops, member->m_oHops.size());
  return hops;
}

bool CCrosspointConnector::OnEvents(const std::vector<LxRtrNotifyData3>& events) {
  std::lock_guard guard(m_lock);
  if (!RoutingLocked()) return false;
  const LxRtrTakeData2& h = m_oHops[m_lCurrentHop];
  const auto confirms = [&](const LxRtrNotifyData3& e) {
    return e.eCriteria == rncLxOutputXPT && e.lPhysLvlID == h.lPhysLevelID && e.lOutput == h.lDstPort &&
           e.lInput == h.lSrcPort;
  };
  // A confirmation anywhere in the list wins over a refusal in it, and one call steps on by at
  // most one hop.
  auto e = std::find_if(events.begin(), events.end(), confirms);
  if (e == events.end()) return NoteRefusalLocked(events);
  Log(llmLxSystemEvents, "RtrPortNotifyEvent , UPDATE SRC: " + std::to_string(e->lInput) + ", TO DST: " +
                             std::to_string(e->lOutput) + ", LVL: " + std::to_string(e->lPhysLvlID));
  m_bWaiting = false;
  ++m_lCurrentHop;
  // True makes the sink signal; the next hop is sent by a later call, not here.
  return true;
}

// The router server answers a take once it is queued; a take the router then refuses, or never
// answers within the router's own time-out, comes back as a report of the output's crosspoint
// unchanged with the refusal as its status. That ends the route at once with the router's reason:
// it is not sent again.
bool CCrosspointConnector::NoteRefusalLocked(const std::vector<LxRtrNotifyData3>& events) {
  // Without a take outstanding, a bad status on this output is no answer to this route.
  if (!m_bWaiting) return false;
  const LxRtrTakeData2& h = m_oHops[m_lCurrentHop];
  const auto refuses = [&](const LxRtrNotifyData3& e) {
    // For a hop from 5 to 10, output 10 still showing input 3 with a failure status is a refusal;
    // the same report with sLxSuccess is not.
    return e.eCriteria == rncLxOutputXPT && e.lPhysLvlID == h.lPhysLevelID && e.lOutput == h.lDstPort &&
           e.lInput != h.lSrcPort && e.ePortStatus != sLxSuccess && e.ePortStatus != sLxTLSuccess;
  };
  auto e = std::find_if(events.begin(), events.end(), refuses);
  if (e == events.end()) return false;
  Log(llmLxErrors, "XPT(" + std::to_string(m_lXpt) + ")\tREFUSED SRC\t" + std::to_string(h.lSrcPort) + "\tTO DST\t" +
                       std::to_string(h.lDstPort) + "\tLVL\t" + std::to_string(h.lPhysLevelID) + "\tSTATUS\t" +
                       std::to_string(e->ePortStatus));
  // m_lCurrentHop stays where it is, so the destructor sees an unfinished route, releases its
  // tielines and reports this status.
  m_eRefusal = e->ePortStatus;
  m_bWaiting = false;
  return true;
}

// Under the connector's lock: whether the router shows the current hop made (its report never
// reached us); then it is counted as confirmed.
bool CCrosspointConnector::ConfirmIfMadeLocked() {
  if (m_lCurrentHop >= m_oHops.size() || !m_context.rtrControl) return false;
  const LxRtrTakeData2& h = m_oHops[m_lCurrentHop];
  std::vector<LxOutputXPT> xpts;
  LxStatus status = sLxFailed;
  m_context.rtrControl->GetXPTForOutputs({{h.lPhysLevelID, h.lDstPort}}, &xpts, &status);
  // status was preset to a failure, so an unanswered query counts as not made and the hop is sent
  // again.
  if (status != sLxSuccess || xpts.empty() || xpts[0].lInput != h.lSrcPort) return false;
  m_bWaiting = false;
  ++m_lCurrentHop;
  return true;
}

LxStatus CCrosspointConnector::RetryTake() {
  {
    std::lock_guard guard(m_lock);
    // The count covers the whole route and is not reset per hop. With retries at 3, the first
    // three calls go on and the fourth returns sLxFailed without sending.
    if (++m_lRetryCount > m_context.timing.retries) return sLxFailed;
    bool unconfirmed = false;
    ForEachInGroupLocked([&](CCrosspointConnector& c) {
      // Each connector still routing is asked, so a hop found made is counted even when another
      // one is not.
      if (c.RoutingLocked() && !c.ConfirmIfMadeLocked()) unconfirmed = true;
    });
    // The signal is called with m_lock held here, unlike in the sink, so it must not call back
    // into this connector.
    if (!unconfirmed) {
      // Made without a report reaching us: on to the next hop.
      if (m_context.signal) m_context.signal();
      return sLxSuccess;
    }
    Log(llmLxWarnings, "Retrying the following take for the " + std::to_string(m_lRetryCount) + " time.");
  }
  // The lock was released above because both calls take it again. A leader resends only hops still
  // awaited: a member just confirmed must not run ahead with its next hop.
  if (IsLeader()) return ExecuteCoherentTake(true).front();
  return ExecuteTake();
}

bool CCrosspointConnector::HopsLeft() {
  std::lock_guard guard(m_lock);
  bool left = false;
  // A leader whose own hops are done still counts as unfinished while a member is routing.
  ForEachInGroupLocked([&](CCrosspointConnector& c) { left |= c.RoutingLocked(); });
  return left;
}

// A leader waits until every member's hop is confirmed; then its coherent delay starts.
bool CCrosspointConnector::Waiting() {
  std::lock_guard guard(m_lock);
  bool waiting = false;
  ForEachInGroupLocked([&](CCrosspointConnector& c) { waiting |= c.m_bWaiting; });
  // This query also changes state: the first call that finds the step confirmed clears the mark
  // and starts the delay, and later calls do not prolong it. With a delay of 40 ms noticed at 100
  // ms, the next hop may go at 140 ms.
  if (!waiting && m_bStepSent) {
    m_bStepSent = false;
    if (m_lCoherentDelay > 0) {
      m_dwNextHopTime = Clock::now() + std::chrono::milliseconds(m_lCoherentDelay);
      Log(llmLxSystemEvents, "RtrPortNotifyEvent: Add waiting until next take for (" +
                                 std::to_string(m_lCoherentDelay) + " milliseconds.");
    }
  }
  return waiting;
}

bool CCrosspointConnector::Overdue(Clock::time_point now) {
  std::lock_guard guard(m_lock);
  return now > m_dwHopDeadline;
}

bool CCrosspointConnector::RetriesLeft() {
  std::lock_guard guard(m_lock);
  // Matches the test in RetryTake: with retries at 3 this holds for counts 0 to 2, and the third
  // retry is the last.
  return m_lRetryCount < m_context.timing.retries;
}

bool CCrosspointConnector::CoherentDelayRunning(Clock::time_point now) {
  std::lock_guard guard(m_lock);
  // The time compared here is set by Waiting, which therefore has to be called first after a step.
  return IsLeader() && m_lCoherentDelay > 0 && now < m_dwNextHopTime;
}

}  // namespace lx::tieline
