// The hybrid router-card service: finds this host's hybrid routers in the control database
// (again every 2 seconds until it has some), runs one router object for each, and watches them;
// an unhealthy router ends the watch. Stop ends everything and waits for it.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Server/Hybrid/Service/ControllerRole.h"
#include "Server/Hybrid/Service/HybridRouterObject.h"

namespace lx::hybrid {

inline constexpr const char* kHybridServiceName = "LxHybridCardSVC_(ZRK)";

class HybridCardService {
 public:
  using DescriptorReader = std::function<bool(std::vector<HybridRouterDescriptor>&)>;

  HybridCardService(HybridLogger log, DescriptorReader reader, IControllerRole& role, std::string partnerAddress);
  ~HybridCardService();
  HybridCardService(const HybridCardService&) = delete;
  HybridCardService& operator=(const HybridCardService&) = delete;

  void Start();
  // Asks every thread to end, waits for them, then destroys the routers.
  void Stop();
  // The router with this listen port text, or nullptr.
  HybridRouterObject* Router(const std::string& port);
  std::size_t RouterCount();
  bool Stopped() const { return m_stop; }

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
};

}  // namespace lx::hybrid
