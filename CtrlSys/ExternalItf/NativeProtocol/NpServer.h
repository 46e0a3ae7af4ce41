// The native protocol's TCP server: it listens on its port (12345) and gives each connection to
// the application whose configured peer address it comes from, replacing that application's
// earlier connection. The connections are served on the listener's loop and their requests
// carried out by a few workers shared by all (one per application, at most four), each
// connection's in order; a peer quiet for 320 s is let go, except for the NUL-padding peers,
// which stay.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExternalItf/NativeProtocol/NpController.h"
#include "ExternalItf/NativeProtocol/NpSession.h"
#include "ExternalItf/share/RequestWorkers.h"
#include "ExternalItf/share/TcpListener.h"
#include "Platform/Net/Timer.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"

namespace lx::np {

struct NpServerSettings {
  std::string listenAddress = "0.0.0.0";  // IPv4
  std::uint16_t port = 12345;              // 0: a free one (tests)
  std::chrono::milliseconds idleLimit{320000};
  bool clockSettable = false;  // whether ST may set the system clock
};

// One peer's connection, served on the listener's loop: its bytes are cut into frames there, and
// each frame is carried out by the server's workers, the connection's one at a time and in
// order. A peer whose requests wait past a bound is held back until they are done.
class NpConnection final : public extitf::CTcpListener::Connection {
 public:
  // Requests that may wait for a worker; past it the peer is not read until half are done.
  static constexpr std::size_t kPendingLimit = 64;

  // Serves the accepted peer, letting it go after the idle limit its listener set (zero: never).
  NpConnection(const extitf::CTcpListener::Peer& peer, INpLink& link, NpLogSink log, bool clockSettable,
               extitf::RequestWorkers& workers);
  // Closes the connection at once; a request under way finishes on its worker, unanswered.
  ~NpConnection() override;
  NpConnection(const NpConnection&) = delete;
  NpConnection& operator=(const NpConnection&) = delete;

 private:
  struct Served;  // what the connection's handlers and its requests share

  std::shared_ptr<Served> m_served;
  lx::net::Timer m_idle;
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
  extitf::RequestWorkers m_workers;  // stopped after the listener: its connections post to it
  // One slot per application (its App ID): a peer connecting again replaces its connection.
  extitf::CTcpListener m_listener;  // last: its thread and connections end before the rest goes
};

}  // namespace lx::np
