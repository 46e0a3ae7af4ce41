// CCrosspointService: the connectors of the process and the one thread that drives them. A take
// with tielines allowed comes here first: each device take that needs a tieline route gets a
// connector, whose first hop is sent at once; the thread sends each further hop as soon as the
// previous one is confirmed, retries hops that are overdue, and lets connectors go once their
// route is complete or has failed for good.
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

  // Routes the takes that need tielines and answers their statuses in `statuses` (the caller's
  // order); returns the indices of the takes that go the plain way.
  std::vector<std::size_t> RouteTakesWithTielines(std::int32_t userId, std::int32_t dstDevice,
                                                  const std::vector<LxDevTakeData2>& takes, std::int32_t callerRef,
                                                  std::vector<LxStatus>* statuses);
  // Connectors still routing.
  std::size_t Pending();
  // Stops the thread; the connectors still routing go with it.
  void Stop();

 private:
  void Signal();
  void ServiceProcedure();
  void ServeSignalled();
  void ServeQuietPeriod();
  void Insert(std::shared_ptr<CCrosspointConnector> connector);

  ConnectorContext m_context;
  std::int32_t m_nextXpt = 0;

  std::mutex m_eventLock;
  std::condition_variable m_event;
  bool m_signalled = false;
  bool m_stop = false;

  std::mutex m_connectorsLock;  // the set, and every hop the thread sends
  std::list<std::shared_ptr<CCrosspointConnector>> m_connectors;
  std::thread m_thread;
};

}  // namespace lx::tieline
