/*
 * Runs the routers from a start-up thread, which reads the descriptors, builds and starts a router
 * object for each in turn, and then becomes the monitor. The router container is read and changed
 * under m_lock, and the stop flag is set under it too, so a stop either finds a router in the
 * container or keeps it from being added. Stop ends the parts in a fixed order: diagnostics,
 * start-up thread, routers.
 */
#include "HybridCardService.h"

namespace lx::hybrid {

HybridCardService::HybridCardService(HybridLogger log, DescriptorReader reader, IControllerRole& role,
                                     std::string partnerAddress)
    : m_log(std::move(log)), m_reader(std::move(reader)), m_role(role), m_partnerAddress(std::move(partnerAddress)) {}

HybridCardService::~HybridCardService() { Stop(); }

void HybridCardService::Start(std::uint16_t diagnosticsPort) {
  m_startup = std::thread([this] { StartupThread(); });
  // A failure here is just logged: the start-up thread is already running and the routers work
  // without diagnostics.
  if (!m_diagnostics.Start(diagnosticsPort)) m_log.Log(kErrors, "CLxHybridCardSVC::DiagnosticThread:Start failed. Exiting!");
}

std::vector<DiagnosticsRouter> HybridCardService::Routers() {
  std::lock_guard lock(m_lock);
  std::vector<DiagnosticsRouter> routers;
  // The core pointers are used after the lock is released, so they hold only until Stop destroys
  // the routers.
  for (const auto& [port, router] : m_routers) routers.push_back({port, &router->Core(), router->IsHealthy()});
  return routers;
}

void HybridCardService::Stop() {
  m_diagnostics.Stop();  // before the routers it reads go
  {
    std::lock_guard lock(m_lock);
    // Set under m_lock so that Sleep cannot test the flag, miss the change and then wait out its
    // full time.
    m_stop = true;
    for (auto& [port, router] : m_routers) router->RequestStop();
  }
  m_wake.notify_all();
  // The start-up thread may still be inside Start of a router through a plain pointer, so it must
  // end before the container is emptied. The RequestStop calls above let a Start that waits for an
  // active controller return.
  if (m_startup.joinable()) m_startup.join();
  std::map<std::string, std::unique_ptr<HybridRouterObject>> routers;
  {
    std::lock_guard lock(m_lock);
    // Swapped out so that the router destructors, which join threads, run without m_lock held.
    routers.swap(m_routers);
  }
  routers.clear();  // each router waits for its own threads
}

HybridRouterObject* HybridCardService::Router(const std::string& port) {
  std::lock_guard lock(m_lock);
  const auto it = m_routers.find(port);
  return it == m_routers.end() ? nullptr : it->second.get();
}

std::size_t HybridCardService::RouterCount() {
  std::lock_guard lock(m_lock);
  return m_routers.size();
}

bool HybridCardService::Sleep(std::chrono::milliseconds time) {
  std::unique_lock lock(m_lock);
  return !m_wake.wait_for(lock, time, [this] { return m_stop.load(); });
}

void HybridCardService::StartupThread() {
  while (!m_stop) {
    if (StartHybridRouterObjects()) return;
    m_log.Log(kErrors, "CLxHybridCardSVC::StartupThread:StartHybridRouterObjects failed!");
    if (!Sleep(std::chrono::milliseconds(2000))) return;
  }
}

bool HybridCardService::StartHybridRouterObjects() {
  m_log.Log(kSystemEvents, "KC5820: StartHybridRouterObjects:STARTING POINT!!");
  m_log.Log(kSystemEvents, std::string(78, '*'));
  std::vector<HybridRouterDescriptor> descriptors;
  if (!m_reader(descriptors)) return false;
  for (const HybridRouterDescriptor& descriptor : descriptors) {
    if (m_stop) return true;
    auto router = std::make_unique<HybridRouterObject>(descriptor, m_role, [log = m_log](int level, const std::string& text) {
      log.Log(level, text);
    }, m_partnerAddress);
    HybridRouterObject* started = router.get();
    {
      std::lock_guard lock(m_lock);
      // Tested again under the lock, as a stop may have come while the router was built. The
      // result is true because a stop is no failure to be logged and retried.
      if (m_stop) return true;
      m_routers[descriptor.port] = std::move(router);  // in the container first, so that a stop reaches it
    }
    // Start can block until a controller is active, so it runs outside m_lock. The routers after
    // this one wait for it.
    started->Start();
    m_log.Log(kSystemEvents, "StartHybridRouterObjects: Created Initial Router Object for port " + descriptor.port);
  }
  Monitor();
  return true;
}

void HybridCardService::Monitor() {
  std::size_t reported = 0;
  while (Sleep(std::chrono::milliseconds(1000))) {
    std::size_t count = 0;
    bool healthy = true;
    {
      std::lock_guard lock(m_lock);
      count = m_routers.size();
      for (const auto& [port, router] : m_routers) healthy = healthy && router->IsHealthy();
    }
    if (!healthy) {
      m_log.Log(kErrors, "StartHybridRouterObjects: a router is not healthy - monitoring ends");
      return;  // the other routers go on working
    }
    if (count != reported) {
      reported = count;
      m_log.Log(kDebug, "StartHybridRouterObjects: There are currently " + std::to_string(count) +
                            " routers in our container!");
    }
  }
}

}  // namespace lx::hybrid
