// The LXEP server of one TCP port: accepts clients that the port's rule admits, cuts what each
// sends into whole messages for its connection object, and sends the replies, on a pool of
// worker threads. Connections that leave a message unfinished too long are closed, and the
// number of connections is bounded, in all and per peer address: a client beyond a bound is
// closed at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "Utilities/LxepServer/LxepAdmission.h"
#include "Utilities/LxepServer/LxepIOCPProtocol.h"

namespace lx::lxep {

inline constexpr std::uint32_t kDefaultMaxMessageBytes = 65536;

struct LxepServerSettings {
  std::uint16_t port = 0;              // 0: a free port (BoundPort tells which)
  std::string bindAddress = "0.0.0.0";
  unsigned workers = 1;
  std::size_t maxConnections = 64;
  // Connections one peer address may hold at once.
  std::size_t maxConnectionsPerPeer = std::numeric_limits<std::size_t>::max();
  // The last this many of maxConnections are kept for addresses that hold no connection yet, so
  // that one address filling the port does not lock every other client out.
  std::size_t roomForNewPeers = 0;
  // The last this many of maxConnections are kept for this host's own programs, the clients that
  // connect over loopback (127.0.0.0/8): other clients never take them, and the room kept for new
  // peers does not hold a loopback client back (this host's programs share its address). 0: a
  // loopback client counts like any other.
  std::size_t roomForLoopback = 0;
  // A connection is closed when it completes no message this long after it was taken in, or
  // holds part of a message this long (a client that trickles bytes is no exception). Between
  // messages a client may stay quiet as long as it likes (a client that only listens for
  // notifications); TCP keep-alive finds a peer that went away.
  std::chrono::milliseconds frameTimeout{std::chrono::seconds(30)};
  // Clients are taken in only after this delay; until then they wait in the listen backlog.
  std::chrono::milliseconds startDelay{0};
  std::uint32_t protocolId = 14;
  // The longest message taken in; a client that sends a longer one, or one whose length word is
  // below the header, is closed at once (its message cannot be answered, nor the next one found
  // after it), and that is a warning.
  std::uint32_t maxMessageBytes = kDefaultMaxMessageBytes;
  // The longest message sent. A reply beyond it is replaced by an error reply carrying
  // `oversizeReplyError`; an unsolicited message beyond it is not sent. Both are logged.
  std::uint32_t maxSendBytes = kDefaultMaxMessageBytes;
  std::uint32_t oversizeReplyError = 7;
  // Bytes of replies and unsolicited messages that may wait for a client that does not read;
  // beyond them the connection is closed.
  std::size_t maxQueuedSendBytes = 4 * 1024 * 1024;
  LxepAdmission admission = LxepAdmission::ThisHostOnly();
  // The server's own events (a client refused or closed, a message not sent, the port not bound).
  std::function<void(const std::string&)> log;
  // A client's fault that ends its connection at once (a length word below the header or above
  // maxMessageBytes), for the port's warnings; `log` when unset.
  std::function<void(const std::string&)> warn;
};

class ServerCore;

}  // namespace lx::lxep

class CLxepIOCPServer {
 public:
  CLxepIOCPServer();
  // Stops the server.
  ~CLxepIOCPServer();
  CLxepIOCPServer(const CLxepIOCPServer&) = delete;
  CLxepIOCPServer& operator=(const CLxepIOCPServer&) = delete;

  // Binds and listens on the port, starts the workers and takes clients in after the start
  // delay. False when the port cannot be bound, with the reason (the address, the port and the
  // system's error) in `why`, or logged when `why` is null; true without effect when running.
  bool Start(const lx::lxep::LxepServerSettings& settings, std::shared_ptr<CLxepIOCPProtocolFactory> factory,
             std::string* why = nullptr);
  // In order: no new clients, every connection closed (handlers in progress finish first), the
  // workers joined, the connection objects let go of. Start may be called again afterwards.
  void Stop();
  bool IsRunning() const;
  // Connections currently taken in.
  std::size_t CountActiveConnections() const;
  std::uint16_t BoundPort() const;

 private:
  std::unique_ptr<lx::lxep::ServerCore> m_core;
};
