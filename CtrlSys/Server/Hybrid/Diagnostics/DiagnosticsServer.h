// The diagnostics server (TCP 11437): one client at a time, each request answered by
// AnswerDiagnosticsRequest on the server's own thread; a client that asks nothing for the idle
// limit is closed, so that one left connected never keeps the others out. Clients accepted
// meanwhile wait their turn, at most kWaitingClients of them; more are refused. It listens on
// loopback, and admits loopback peers only, unless the setting HybridDiagnosticsPortOpen (a DWORD
// of the control-system configuration) opens it to the network: it has no login, and its clear
// requests re-route live crosspoints. Connections are accepted on the process's network loop.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/Net/TcpAcceptor.h"
#include "Platform/Net/TcpConnection.h"

#include "Server/Hybrid/Diagnostics/DiagnosticsRequests.h"

namespace lx::hybrid {

inline constexpr std::uint16_t kDiagnosticsPort = 11437;

class DiagnosticsServer {
 public:
  static constexpr std::chrono::seconds kClientIdleLimit{60};
  static constexpr std::size_t kWaitingClients = 4;

  DiagnosticsServer(IRouterDirectory& routers, HybridLogger log, std::chrono::milliseconds idleLimit = kClientIdleLimit)
      : m_routers(routers), m_log(std::move(log)), m_idleLimit(idleLimit) {}
  ~DiagnosticsServer() { Stop(); }
  DiagnosticsServer(const DiagnosticsServer&) = delete;
  DiagnosticsServer& operator=(const DiagnosticsServer&) = delete;

  // Binds (port 0: a free one) and starts serving; false when the port cannot be bound.
  bool Start(std::uint16_t port = kDiagnosticsPort, bool openToNetwork = DiagnosticsPortOpen());
  // Stops listening, ends the serving thread (within half a second) and waits for it.
  void Stop();
  std::uint16_t BoundPort() const { return m_boundPort; }

  static bool DiagnosticsPortOpen();

 private:
  // Loop thread: an admitted client joins the queue.
  void Accepted(std::shared_ptr<lx::net::TcpConnection> connection);
  // The next client to serve; null once stopped.
  std::shared_ptr<lx::net::TcpConnection> NextClient();
  void Serve();
  void ServeClient(std::shared_ptr<lx::net::TcpConnection> connection, const std::string& peer);

  IRouterDirectory& m_routers;
  HybridLogger m_log;
  const std::chrono::milliseconds m_idleLimit;
  std::unique_ptr<lx::net::TcpAcceptor> m_acceptor;
  std::uint16_t m_boundPort = 0;
  std::atomic<bool> m_stop{false};
  std::mutex m_queueLock;  // the clients waiting their turn
  std::condition_variable m_queued;
  std::deque<std::shared_ptr<lx::net::TcpConnection>> m_waiting;
  std::thread m_thread;
};

}  // namespace lx::hybrid
