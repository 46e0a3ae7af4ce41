// The diagnostics server (TCP 11437): one client at a time, each request answered by
// AnswerDiagnosticsRequest; a client that asks nothing for the idle limit is closed, so that one
// left connected never keeps the others out. It listens on loopback unless the setting HybridDiagnosticsPortOpen
// (a DWORD of the control-system configuration) opens it to the network: it has no login, and
// its clear requests re-route live crosspoints.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "Server/Hybrid/Diagnostics/DiagnosticsRequests.h"

namespace lx::hybrid {

inline constexpr std::uint16_t kDiagnosticsPort = 11437;

class DiagnosticsServer {
 public:
  static constexpr std::chrono::seconds kClientIdleLimit{60};

  DiagnosticsServer(IRouterDirectory& routers, HybridLogger log, std::chrono::milliseconds idleLimit = kClientIdleLimit)
      : m_routers(routers), m_log(std::move(log)), m_idleLimit(idleLimit) {}
  ~DiagnosticsServer() { Stop(); }
  DiagnosticsServer(const DiagnosticsServer&) = delete;
  DiagnosticsServer& operator=(const DiagnosticsServer&) = delete;

  // Binds (port 0: a free one) and starts serving; false when the port cannot be bound.
  bool Start(std::uint16_t port = kDiagnosticsPort, bool openToNetwork = DiagnosticsPortOpen());
  // Ends the accept and receive loops (within half a second) and waits for them.
  void Stop();
  std::uint16_t BoundPort() const { return m_boundPort; }

  static bool DiagnosticsPortOpen();

 private:
  void Serve();
  void ServeClient(int fd, const std::string& peer);

  IRouterDirectory& m_routers;
  HybridLogger m_log;
  const std::chrono::milliseconds m_idleLimit;
  int m_listener = -1;
  std::uint16_t m_boundPort = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

}  // namespace lx::hybrid
