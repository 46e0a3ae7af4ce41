#include "CrosspointService.h"

#include <algorithm>

#include "Platform/Sys/TickCount.h"

namespace lx::tieline {

CCrosspointService::CCrosspointService(ConnectorContext context) : m_context(std::move(context)) {
  m_context.signal = [this] { Signal(); };
  m_thread = std::thread([this] { ServiceProcedure(); });
}

CCrosspointService::~CCrosspointService() { Stop(); }

void CCrosspointService::Stop() {
  {
    std::lock_guard guard(m_eventLock);
    m_stop = true;
  }
  m_event.notify_all();
  if (m_thread.joinable()) m_thread.join();
  std::list<std::shared_ptr<CCrosspointConnector>> gone;
  {
    std::lock_guard guard(m_connectorsLock);
    m_accepting = false;
    gone.swap(m_connectors);
  }
}

void CCrosspointService::Signal() {
  {
    std::lock_guard guard(m_eventLock);
    m_signalled = true;
  }
  m_event.notify_all();
}

std::size_t CCrosspointService::Pending() {
  std::lock_guard guard(m_connectorsLock);
  return m_connectors.size();
}

bool CCrosspointService::Insert(std::shared_ptr<CCrosspointConnector> connector) {
  {
    std::lock_guard guard(m_connectorsLock);
    if (!m_accepting) return false;
    m_connectors.push_back(connector);
  }
  // A router that reports at once may confirm the first hop before the connector is listed: its
  // signal then woke a pass that could not see it. Once listed, a confirmation that comes later
  // signals a pass that will; one that came before is signalled here.
  if (!connector->Waiting()) Signal();
  return true;
}

CCrosspointService::Routes CCrosspointService::RouteTakesWithTielines(std::int32_t userId, std::int32_t dstDevice,
                                                                      const std::vector<LxDevTakeData2>& takes,
                                                                      std::int32_t callerRef) {
  Routes routes{{}, std::make_shared<CRouteOutcome>(takes.size())};
  {
    std::lock_guard guard(m_connectorsLock);
    if (!m_accepting) return routes;  // stopped: every take fails, none is sent
  }
  CRouteOutcome& outcome = *routes.outcome;
  const auto causality = static_cast<std::int32_t>(GetTickCount());
  std::shared_ptr<CCrosspointConnector> leader;
  std::vector<std::size_t> memberTakes;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    std::int32_t xpt = 0;
    {
      std::lock_guard guard(m_connectorsLock);
      xpt = ++m_nextXpt;
    }
    auto connector =
        std::make_shared<CCrosspointConnector>(m_context, userId, dstDevice, takes[i], callerRef, causality, xpt);
    const LxStatus status = connector->PrepareTake();
    if (status != sLxSuccess) {
      outcome.Decide(i, status);
    } else if (!connector->IsTielineRoute()) {
      routes.plain.push_back(i);
    } else if (!connector->IsCoherent()) {
      // A refused first hop gives the route up (and its tielines) when the connector goes here.
      const LxStatus first = connector->ExecuteTake();
      outcome.Decide(i, first);
      if (first == sLxSuccess) {
        connector->AnswerTo(routes.outcome, i);
        Insert(std::move(connector));
      }
    } else {
      // Every coherent take of the call joins one group, led by the first.
      if (leader) {
        leader->AddMember(std::move(connector));
      } else {
        leader = std::move(connector);
      }
      memberTakes.push_back(i);
    }
  }
  if (leader) StartGroup(std::move(leader), memberTakes, routes.outcome);
  return routes;
}

// The group's first step: a member whose hop was refused is decided now, the others answer when
// the group goes.
void CCrosspointService::StartGroup(std::shared_ptr<CCrosspointConnector> leader, const std::vector<std::size_t>& takes,
                                    const std::shared_ptr<CRouteOutcome>& outcome) {
  const std::vector<LxStatus> results = leader->ExecuteCoherentTake();
  const std::vector<std::shared_ptr<CCrosspointConnector>> group = leader->Group();
  bool sent = false;
  for (std::size_t k = 0; k < takes.size() && k < results.size() && k < group.size(); ++k) {
    outcome->Decide(takes[k], results[k]);
    if (results[k] != sLxSuccess) continue;
    group[k]->AnswerTo(outcome, takes[k]);
    sent = true;
  }
  if (sent) Insert(std::move(leader));
}

void CCrosspointService::ServiceProcedure() {
  for (;;) {
    bool signalled = false;
    {
      std::unique_lock guard(m_eventLock);
      signalled = m_event.wait_for(guard, m_context.timing.quietPeriod, [this] { return m_signalled || m_stop; });
      if (m_stop) return;
      m_signalled = false;
    }
    if (signalled) {
      ServeSignalled();
    } else {
      ServeQuietPeriod();
    }
  }
}

// A hop was confirmed: every connector that is ready sends its next hop, and those whose route
// is complete go at once (under steady traffic a quiet period may never come).
void CCrosspointService::ServeSignalled() {
  std::list<std::shared_ptr<CCrosspointConnector>> gone;
  std::lock_guard guard(m_connectorsLock);
  const auto now = CCrosspointConnector::Clock::now();
  for (auto it = m_connectors.begin(); it != m_connectors.end();) {
    const auto& c = *it;
    if (!c->HopsLeft()) {
      gone.push_back(std::move(*it));
      it = m_connectors.erase(it);
      continue;
    }
    // A leader within its coherent delay is sent by the quiet period once the delay is over.
    if (!c->Waiting() && !c->CoherentDelayRunning(now)) c->ExecuteTake();
    ++it;
  }
}

// Nothing happened for a while: overdue hops are checked and sent again, ready ones sent, and
// connectors whose route is complete, or failed after the last retry, go. A connector still
// within its allowance stays, however slow its router.
void CCrosspointService::ServeQuietPeriod() {
  std::list<std::shared_ptr<CCrosspointConnector>> gone;
  {
    std::lock_guard guard(m_connectorsLock);
    const auto now = CCrosspointConnector::Clock::now();
    for (auto it = m_connectors.begin(); it != m_connectors.end();) {
      const auto& c = *it;
      const bool hopsLeft = c->HopsLeft();
      bool drop = !hopsLeft;
      if (hopsLeft && c->Overdue(now)) {
        if (c->RetriesLeft()) {
          if (m_context.log != nullptr) {
            m_context.log->Write(llmLxDebug, "CrosspointServiceProcedure() TIME_OUT, calling RetryTake()");
          }
          c->RetryTake();
        } else {
          drop = true;
        }
      } else if (hopsLeft && !c->Waiting() && !c->CoherentDelayRunning(now)) {
        c->ExecuteTake();
      }
      if (drop) {
        if (m_context.log != nullptr) {
          m_context.log->Write(llmLxDebug, "CrosspointServiceProcedure() TIME_OUT, deleting poConnector");
        }
        gone.push_back(std::move(*it));
        it = m_connectors.erase(it);
      } else {
        ++it;
      }
    }
  }
  // Connectors go outside the lock: going cancels their registration and may free tielines.
}

}  // namespace lx::tieline
