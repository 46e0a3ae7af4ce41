// The hybrid router-card service: finds this host's hybrid routers in the control database
// (again every 2 seconds until it has some), runs one router object for each, and watches them;
// an unhealthy router ends the watch. It serves the diagnostics client on TCP 11437. Stop ends
// everything and waits for it.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Server/Hybrid/Diagnostics/DiagnosticsServer.h"
#include "Server/Hybrid/Service/ControllerRole.h"
#include "Server/Hybrid/Service/HybridRouterObject.h"

namespace lx::hybrid {

inline constexpr const char* kHybridServiceName = "LxHybridCardSVC_(ZRK)";
// The systemd unit the service runs as: its name without the parentheses, which a unit name
// cannot hold.
inline constexpr const char* kHybridUnitName = "LxHybridCardSVC_ZRK";

class HybridCardService : public IRouterDirectory {
 public:
  using DescriptorReader = std::function<bool(std::vector<HybridRouterDescriptor>&)>;

  HybridCardService(HybridLogger log, DescriptorReader reader, IControllerRole& role, std::string partnerAddress);
  ~HybridCardService() override;
  HybridCardService(const HybridCardService&) = delete;
  HybridCardService& operator=(const HybridCardService&) = delete;

  // Starts the start-up thread and the diagnostics server on `diagnosticsPort` (0: a free port).
  void Start(std::uint16_t diagnosticsPort = kDiagnosticsPort);
  // Asks every thread to end, waits for them, then destroys the routers.
  void Stop();
  // The router with this listen port text, or nullptr.
  HybridRouterObject* Router(const std::string& port);
  std::size_t RouterCount();
  bool Stopped() const { return m_stop; }
  std::vector<DiagnosticsRouter> Routers() override;
  std::uint16_t DiagnosticsPort() const { return m_diagnostics.BoundPort(); }

 private:
  void StartupThread();
  bool StartHybridRouterObjects();
  void Monitor();
  bool Sleep(std::chrono::milliseconds time);  // false once a stop is asked

  HybridLogger m_log;
  DescriptorReader m_reader;
  IControllerRole& m_role;
  const std::string m_partnerAddress;
  std::atomic<bool> m_stop{false};
  std::mutex m_lock;  // the container and the stop wake-up
  std::condition_variable m_wake;
  std::map<std::string, std::unique_ptr<HybridRouterObject>> m_routers;  // by listen port text
  std::thread m_startup;
  DiagnosticsServer m_diagnostics{*this, m_log};
};

}  // namespace lx::hybrid
