// The native protocol's TCP server: it listens on its port (12345) and gives each connection to
// the application whose configured peer address it comes from, replacing that application's
// earlier connection. Each connection reads its frames and answers its requests on a thread of
// its own; a peer quiet for 320 s is let go, except for the NUL-padding peers, which stay.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ExternalItf/NativeProtocol/NpController.h"
#include "ExternalItf/NativeProtocol/NpSession.h"
#include "ExternalItf/share/TcpListener.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"

namespace lx::np {

struct NpServerSettings {
  std::string listenAddress = "0.0.0.0";  // IPv4
  std::uint16_t port = 12345;              // 0: a free one (tests)
  std::chrono::milliseconds idleLimit{320000};
  bool clockSettable = false;  // whether ST may set the system clock
};

// One peer's connection: its socket, its session and the thread that serves it.
class NpConnection final : public extitf::CTcpListener::Connection {
 public:
  // Serves the accepted peer, letting it go after the idle limit its listener set (zero: never).
  NpConnection(const extitf::CTcpListener::Peer& peer, INpLink& link, NpLogSink log, bool clockSettable);
  // Closes the connection and waits for its thread, which finishes a request under way first.
  ~NpConnection() override;
  NpConnection(const NpConnection&) = delete;
  NpConnection& operator=(const NpConnection&) = delete;

 private:
  void Serve();
  bool SendFrame(const std::string& frame);

  const int m_socket;
  const int m_wake;  // eventfd: set to end the thread
  INpLink& m_link;
  const std::string m_peer;
  const NpLogSink m_log;
  const std::chrono::milliseconds m_idleLimit;
  std::atomic<bool> m_broken{false};
  NpSession m_session;
  std::thread m_thread;
};

class NpServer {
 public:
  NpServer(std::vector<NpController*> links, NpServerSettings settings, NpAppLogSink log);
  // Stops listening and closes every connection.
  ~NpServer();
  NpServer(const NpServer&) = delete;
  NpServer& operator=(const NpServer&) = delete;

  // Binds and listens at once; false when the address cannot be had.
  bool Start();
  std::uint16_t BoundPort() const { return m_listener.Port(); }
  // Closes the connection of an application (its link went standby or lost the controller).
  void CloseConnection(std::int32_t appId);

 private:
  // The application a peer is served by (its App ID), by the peer's address.
  std::optional<int> Admit(const extitf::CTcpListener::Peer& peer);
  std::unique_ptr<extitf::CTcpListener::Connection> Serve(const extitf::CTcpListener::Peer& peer, std::int32_t appId,
                                                          bool replaced);
  NpController* LinkOf(std::int32_t appId) const;

  const std::vector<NpController*> m_links;
  const NpServerSettings m_settings;
  const NpAppLogSink m_log;
  LxRateLimitedLogLine m_strangers;  // peers from an address no application names
  LxRateLimitedLogLine m_early;      // peers of an application not yet initialised
  // One slot per application (its App ID): a peer connecting again replaces its connection.
  extitf::CTcpListener m_listener;  // last: its thread and connections end before the rest goes
};

}  // namespace lx::np
