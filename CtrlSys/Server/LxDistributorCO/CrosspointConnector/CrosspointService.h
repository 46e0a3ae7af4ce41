// CCrosspointService: the connectors of the process and the one thread that drives them. A take
// with tielines allowed comes here first: each device take that needs a tieline route gets a
// connector, whose first hop is sent at once; the thread sends each further hop as soon as the
// previous one is confirmed, retries hops that are overdue, and lets connectors go once their
// route is complete or has failed for good. A take's status is its whole route's: the caller
// waits on the call's outcome until every route it started is made or given up.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "CrosspointConnector.h"

namespace lx::tieline {

class CCrosspointService {
 public:
  explicit CCrosspointService(ConnectorContext context);
  ~CCrosspointService();
  CCrosspointService(const CCrosspointService&) = delete;
  CCrosspointService& operator=(const CCrosspointService&) = delete;

  struct Routes {
    std::vector<std::size_t> plain;  // the indices of the takes that go the plain way
    std::shared_ptr<CRouteOutcome> outcome;  // the other takes' statuses, in the caller's order
  };
  // Sends the first hop of every take that needs tielines and returns at once; the outcome is
  // complete once every route was made or given up (or the service stopped).
  Routes RouteTakesWithTielines(std::int32_t userId, std::int32_t dstDevice, const std::vector<LxDevTakeData2>& takes,
                                std::int32_t callerRef);
  // Connectors still routing.
  std::size_t Pending();
  // Stops the thread; the connectors still routing go with it, their takes answered as failed,
  // and no route is taken in afterwards.
  void Stop();

 private:
  void Signal();
  void ServiceProcedure();
  void ServeSignalled();
  void ServeQuietPeriod();
  void StartGroup(std::shared_ptr<CCrosspointConnector> leader, const std::vector<std::size_t>& takes,
                  const std::shared_ptr<CRouteOutcome>& outcome);
  // False once stopped: the connector then goes with the caller's reference, its route given up.
  // A connector whose hop was confirmed before it was listed gets a pass at once.
  bool Insert(std::shared_ptr<CCrosspointConnector> connector);

  ConnectorContext m_context;
  std::int32_t m_nextXpt = 0;

  std::mutex m_eventLock;
  std::condition_variable m_event;
  bool m_signalled = false;
  bool m_stop = false;

  std::mutex m_connectorsLock;  // the set, and every hop the thread sends
  std::list<std::shared_ptr<CCrosspointConnector>> m_connectors;
  bool m_accepting = true;  // false once stopped
  std::thread m_thread;
};

}  // namespace lx::tieline
