// CCrosspointConnector: one device take carried across routers. It finds the physical ports of
// source and destination, reserves a tieline path through the tieline monitor, turns the path
// into hops (one physical take per router) and sends them one after the other: the next hop
// goes once the router reports the previous crosspoint. Connectors of one call whose
// destination levels are coherent form a group whose leader sends the hops of all of them
// together. The connector service (CrosspointService.h) drives them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "ConnectorLookups.h"
#include "Interfaces/LxRouting.h"
#include "TielineEnvironment.h"
#include "TielineMonitor.h"

namespace lx::tieline {

class CConnectorSink;

// The statuses of one call's tieline takes (the call's order), each decided once: at once for a
// take refused before or at its first hop, else when its connector goes, with its route made or
// given up. They start as failures.
class CRouteOutcome {
 public:
  explicit CRouteOutcome(std::size_t takes) : m_statuses(takes, sLxFailed) {}
  void Decide(std::size_t take, LxStatus status);
  // A route in flight: its status comes with Report.
  void Expect();
  void Report(std::size_t take, LxStatus status);
  // Blocks until every route expected was reported.
  std::vector<LxStatus> Wait();

 private:
  std::mutex m_lock;
  std::condition_variable m_reported;
  std::vector<LxStatus> m_statuses;
  std::size_t m_inFlight = 0;
};

struct ConnectorTiming {
  std::chrono::milliseconds quietPeriod{250};  // the service's idle wait
  std::chrono::milliseconds perHop{1000};      // a route's confirmation allowance, per hop
  int retries = 3;
};

// What every connector of the process shares: the distributor's own interfaces, the monitor,
// the lookups, the log and the timing.
struct ConnectorContext {
  ComPtr<ILxRtrControl4Itf> rtrControl;
  ComPtr<ILxRtrPortNotifySource4Itf> notifySource;
  CLxTielineMonitor* monitor = nullptr;
  CConnectorLookups* lookups = nullptr;
  CTielineLog* log = nullptr;
  std::function<void()> signal;  // wakes the service: a hop was confirmed
  ConnectorTiming timing;
};

class CCrosspointConnector : public std::enable_shared_from_this<CCrosspointConnector> {
 public:
  using Clock = std::chrono::steady_clock;

  CCrosspointConnector(const ConnectorContext& context, std::int32_t userId, std::int32_t dstDevice,
                       const LxDevTakeData2& take, std::int32_t callerRef, std::int32_t causality, std::int32_t xpt);
  ~CCrosspointConnector();
  CCrosspointConnector(const CCrosspointConnector&) = delete;
  CCrosspointConnector& operator=(const CCrosspointConnector&) = delete;

  // Finds the ports and, when the take needs tielines, reserves a path and registers for the
  // confirmation of every hop. 0 with IsTielineRoute() false: a plain take.
  LxStatus PrepareTake();
  // Whether PrepareTake would find the take to `dstDevice` a plain one, asked without reserving
  // or registering anything: its destination is known and either it takes a free source that is
  // no device's, or its source is on the same physical level and shares the destination's
  // virtual level or a signal type.
  static bool GoesPlain(CConnectorLookups& lookups, std::int32_t dstDevice, const LxDevTakeData2& take);
  bool IsTielineRoute() const { return m_bTielineRoute; }
  bool IsCoherent() const { return m_bCoherent; }

  // Sends the current hop (a leader: the current hop of every member); the take's status.
  LxStatus ExecuteTake();
  // The leader's batch, the leader first: one status per member of the group.
  std::vector<LxStatus> ExecuteCoherentTake(bool onlyWaiting = false);
  void AddMember(std::shared_ptr<CCrosspointConnector> member) { m_members.push_back(std::move(member)); }
  bool IsLeader() const { return !m_members.empty(); }
  // The leader, then its members, in the order they joined.
  std::vector<std::shared_ptr<CCrosspointConnector>> Group();
  // The route's status goes to `outcome` (as take `take`) when the connector goes.
  void AnswerTo(std::shared_ptr<CRouteOutcome> outcome, std::size_t take);

  // The router's crosspoint reports; true when they confirmed the current hop or refused it.
  bool OnEvents(const std::vector<LxRtrNotifyData3>& events);
  // A hop overdue: asks the router whether it was made, else sends it again.
  LxStatus RetryTake();

  // The service's view; a leader answers for its whole group. A refused route has no hops left.
  bool HopsLeft();
  bool Waiting();
  bool Overdue(Clock::time_point now);
  bool RetriesLeft();
  bool CoherentDelayRunning(Clock::time_point now);

 private:
  // Source and destination found: whether they join without a tieline.
  static bool JoinedWithoutTieline(CConnectorLookups& lookups, const LxDevTakeData2& take, const Port& src,
                                   const Port& dst);
  void BuildHops(const std::vector<TielinePathRsp>& path);
  void RequestTielinePath(Port src, Port dst);
  LxStatus RegisterForHops();
  void SetLogicalSource(std::size_t hop);
  bool RoutingLocked() const { return m_lCurrentHop < m_oHops.size() && m_eRefusal == sLxSuccess; }
  void NoteSentLocked(HRESULT hr, LxStatus take);
  LxStatus SendCurrentHopLocked();
  bool ConfirmIfMadeLocked();
  // Whether `events` carry the router's refusal of the hop awaited; then the route ends with it.
  bool NoteRefusalLocked(const std::vector<LxRtrNotifyData3>& events);
  // `visit` on this connector (its lock held by the caller) and on every member under its lock.
  template <class Visit>
  void ForEachInGroupLocked(Visit visit);
  std::size_t GroupHops() const;
  void LogRoute(LxStatus take, LxStatus overall);
  void Log(LxLocalLogMode level, const std::string& message) {
    if (m_context.log != nullptr) m_context.log->Write(level, message);
  }

  const ConnectorContext m_context;
  const std::int32_t m_lUserID;
  const std::int32_t m_lDstDevID;
  const LxDevTakeData2 m_oTake;
  const std::int32_t m_lCallerRef;
  const std::int32_t m_iCausalityNum;
  const std::int32_t m_lXpt;
  LxStatus m_eStatus = sLxFailed;
  Port m_dst;
  Port m_src;
  bool m_bCoherent = false;
  std::int32_t m_lCoherentDelay = 0;
  bool m_bTielineRoute = false;
  std::vector<LxRtrTakeData2> m_oHops;
  std::vector<GUID> m_reservations;  // released when the route is not completed

  std::mutex m_lock;  // the hop state below, shared with the notification thread
  std::size_t m_lCurrentHop = 0;
  bool m_bWaiting = false;
  int m_lRetryCount = 0;
  Clock::time_point m_dwHopDeadline;
  Clock::time_point m_dwNextHopTime;
  bool m_bStepSent = false;  // a leader's batch went out and is not yet wholly confirmed
  LxStatus m_eRefusal = sLxSuccess;  // what the router answered the hop it refused

  std::shared_ptr<CRouteOutcome> m_outcome;
  std::size_t m_outcomeTake = 0;

  std::vector<std::shared_ptr<CCrosspointConnector>> m_members;
  ComPtr<CConnectorSink> m_sink;
};

}  // namespace lx::tieline
