// One hybrid router of the service: it follows which controller is active, keeps a connection
// to its frame's control card (reconnecting when it is lost), reads the frame's configuration
// and crosspoints on every new connection and forgets them when it ends, keeps the connection
// alive, and serves the router server on its own listen port.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Server/Hybrid/Link/ControllerLink.h"
#include "Server/Hybrid/Router/CrosspointStatus.h"
#include "Server/Hybrid/Router/HybridRouterCore.h"
#include "Server/Hybrid/Service/ControllerRole.h"

namespace lx::hybrid {

struct HybridRouterDescriptor {
  std::string port;      // the listen port toward the router server, as text
  std::string frameIp;   // the frame control card's IPv4 address
  std::uint32_t freeSource = 1;
  std::map<std::uint32_t, std::uint32_t> levelMap;  // PhysLevel_ID -> PhysLevel_Number
  std::uint16_t framePort = kFramePort;             // the control card's port
};

class HybridRouterObject {
 public:
  HybridRouterObject(const HybridRouterDescriptor& descriptor, IControllerRole& role, HybridLogger::Writer writer,
                     std::string partnerAddress = {});
  // Waits until this controller or its partner is active (or a stop is asked), then starts the
  // frame session thread and the controller link. A router that cannot start is left unhealthy.
  void Start();
  // Stops both threads and waits for them: nothing runs on the object once it is gone.
  ~HybridRouterObject();
  HybridRouterObject(const HybridRouterObject&) = delete;
  HybridRouterObject& operator=(const HybridRouterObject&) = delete;

  void RequestStop();
  void SendSignalToUpdate();
  bool IsHealthy() const { return m_healthy; }
  std::uint32_t Port() const { return m_port; }
  HybridRouterCore& Core() { return m_core; }
  std::uint16_t LinkPort() const { return m_link.BoundPort(); }

 private:
  bool WaitForAnActiveController();
  void CommThread();
  bool InitRouter();
  // A frame's configuration as a new session reads it, before it takes the model's place.
  struct FrameConfiguration {
    HybridPortModel model;
    std::uint32_t videoLevel;
    std::uint32_t audioLevel;
  };
  bool GetConfiguration();
  bool GetPhysLevelDimensionsFromRouter(FrameConfiguration& configuration);
  bool UseConfiguration(FrameConfiguration&& configuration);
  std::uint32_t GetInitialXPTs();
  void WatchActiveState();
  void ClearOutRouterContainers();
  // Waits for a wake-up at most `timeout`; true when woken (or asked to stop).
  bool WaitForUpdate(std::chrono::milliseconds timeout);
  // Waits `timeout` unless a stop is asked; wake-ups do not end it.
  void WaitForStop(std::chrono::milliseconds timeout);

  const std::uint32_t m_port;
  const std::string m_frameIp;
  const std::uint16_t m_framePort;
  const std::uint32_t m_freeSource;
  const std::map<std::uint32_t, std::uint32_t> m_levelMap;
  const std::string m_partnerAddress;
  IControllerRole& m_role;
  HybridRouterCore m_core;
  HybridRouterState& m_state;
  ControllerLinkServer m_link;
  std::atomic<bool> m_healthy{true};

  std::mutex m_wakeLock;
  std::condition_variable m_wake;
  unsigned m_wakeUps = 0;  // under m_wakeLock
  std::thread m_commThread;
};

}  // namespace lx::hybrid
