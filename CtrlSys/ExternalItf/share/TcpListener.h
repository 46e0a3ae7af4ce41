// CTcpListener: the TCP listener of an external interface, on the network layer's acceptor. It
// binds and listens at once, and on the loop thread of its own I/O context asks its owner of each accepted connection whether the peer is served and in
// which slot. A slot holds one connection at a time: a newer peer admitted to it replaces the one
// before, which is ended (its socket closed, whatever served it waited for) before the newer one
// is served. An accept that finds no descriptor or memory free is tried again every 100 ms (logged
// once a minute with a count), one lost to the pending peer's own network error is passed over;
// one that fails otherwise ends the listener, which then reads as
// not listening, so that its owner starts it again. How long a connection lives is a policy the
// owner chooses once (`Lifetime`): the listener sets it on every connection it accepts.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Interfaces/LxTypes.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpAcceptor.h"
#include "Platform/Net/TcpConnection.h"
#include "Platform/Net/Timer.h"

class LxRateLimitedLogLine;

namespace lx::extitf {

class CTcpListener {
 public:
  // What keeps a connection from outliving its peer.
  struct Lifetime {
    // Keep-alive probes from the system after `keepAliveIdle` of silence, `keepAliveInterval`
    // apart, the connection failing after `keepAliveProbes` unanswered (zero seconds: none).
    std::chrono::seconds keepAliveIdle{0};
    std::chrono::seconds keepAliveInterval{0};
    int keepAliveProbes = 0;
    // A peer that sends nothing for this long is let go by the code serving it (zero: never).
    std::chrono::milliseconds idleLimit{0};
    // A send the peer does not take within this fails (zero: sends block).
    std::chrono::seconds sendTimeout{0};
    // Small writes go out at once rather than waiting for the peer's acknowledgement.
    bool noDelay = false;
    // At most about this many bytes wait unsent in the system's buffers (zero: the system's
    // bound), so that what a peer that does not read holds up waits where its owner sees it.
    std::size_t systemUnsentLimit = 0;
  };
  // How an admitted peer is handed to the owner: as a blocking descriptor for code serving it on
  // a thread of its own, or as the layer's connection (not yet started), served on the
  // listener's loop.
  enum class Handover { kDescriptor, kConnection };
  struct Peer {
    int fd = -1;                // set to the listener's lifetime, the served connection's; -1 in Admit
    std::uint32_t address = 0;  // IPv4, host order
    std::uint16_t port = 0;
    std::string addressText;
    std::chrono::milliseconds idleLimit{0};  // the lifetime's, for the code that serves the peer
    std::shared_ptr<lx::net::TcpConnection> connection;  // Handover::kConnection: set in Serve
    lx::net::IoContext* loop = nullptr;  // Handover::kConnection: the connection's, for its timers
  };
  // A connection being served: its destructor ends the service, closes the peer's socket and
  // waits for whatever served it.
  class Connection {
   public:
    virtual ~Connection() = default;
  };
  // The slot an accepted peer is served in; none refuses it (the listener closes it).
  using Admit = std::function<std::optional<int>(const Peer& peer)>;
  // Serves an admitted peer, the slot's earlier connection already ended (`replaced`: there was
  // one); null when it cannot be served, the socket then closed by the owner.
  using Serve = std::function<std::unique_ptr<Connection>(const Peer& peer, int slot, bool replaced)>;
  using LogSink = std::function<void(LxLocalLogMode level, const std::string& text)>;

  // `idle`, when given, is called on the listener's loop thread after every wake and at least once a
  // minute (what an owner's rate-limited log lines need to close their intervals).
  CTcpListener(Lifetime lifetime, Admit admit, Serve serve, LogSink log, std::function<void()> idle = {},
               Handover handover = Handover::kDescriptor);
  ~CTcpListener();
  CTcpListener(const CTcpListener&) = delete;
  CTcpListener& operator=(const CTcpListener&) = delete;

  // Binds to the IPv4 address and port (0: one the system chooses) and listens; false, with the
  // errno in *error, when the address cannot be had. Again only once the listener ended on an
  // error: the connections being served stay. Not while another thread asks `IsListening`.
  bool Start(const std::string& address, std::uint16_t port, int* error);
  // Stops the thread, closes the socket and ends every connection.
  void Stop();
  bool IsListening() const { return m_acceptor.IsListening(); }
  std::uint16_t Port() const { return m_port; }
  // Ends the connection of a slot; false when it had none. From any thread but a served one's.
  // A connection is the listener's once its owner's Serve has returned.
  bool EndConnection(int slot);
  std::size_t Connections() const;

 private:
  // Loop thread: an accepted connection, handed over to the owner as a descriptor.
  void Accepted(const std::shared_ptr<lx::net::TcpConnection>& connection);
  // Serves an admitted peer in its slot, ending the slot's earlier connection first; false when
  // the owner could not serve it.
  bool Hand(const Peer& peer, int slot);
  void AcceptFailed(const std::error_code& error, bool listening);
  // Calls the owner's idle handler and starts its minute again.
  void Idle();

  const Lifetime m_lifetime;
  const Admit m_admit;
  const Serve m_serve;
  const LogSink m_log;
  const std::function<void()> m_idle;
  const Handover m_handover;
  std::unique_ptr<LxRateLimitedLogLine> m_acceptFailures;
  lx::net::IoContext m_context;
  lx::net::TcpAcceptor m_acceptor;
  lx::net::Timer m_idleTimer;
  std::uint16_t m_port = 0;
  mutable std::mutex m_connectionsLock;  // the map, not the connections' work
  std::map<int, std::unique_ptr<Connection>> m_connections;  // by slot
};

}  // namespace lx::extitf
