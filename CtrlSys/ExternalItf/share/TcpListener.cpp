/*
 * Accepts TCP peers on its own loop thread and keeps what serves them in a map by slot. An
 * accepted connection gets the lifetime's socket options, passes the owner's admission, and goes
 * to the owner's serve callback as a descriptor or as a connection. The map is shared with callers
 * on other threads, so its lock covers lookups and moves, while connections are destroyed outside
 * it. Accepts, accept failures and the timer all lead to the idle handler.
 */
#include "TcpListener.h"

#include <cerrno>

#include "Platform/Net/Endpoint.h"
#include "Platform/Sys/TickCount.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"

namespace lx::extitf {
namespace {

constexpr std::chrono::milliseconds kIdle(60000);

lx::net::TcpOptions SocketOptions(const CTcpListener::Lifetime& lifetime) {
  lx::net::TcpOptions options;
  options.keepAliveIdle = lifetime.keepAliveIdle;
  options.keepAliveInterval = lifetime.keepAliveInterval;
  options.keepAliveProbes = lifetime.keepAliveProbes;
  options.sendTimeout = lifetime.sendTimeout;
  options.noDelay = lifetime.noDelay;
  options.systemUnsentLimit = lifetime.systemUnsentLimit;
  return options;
}

}  // namespace

CTcpListener::CTcpListener(Lifetime lifetime, Admit admit, Serve serve, LogSink log, std::function<void()> idle,
                           Handover handover)
    : m_lifetime(lifetime),
      m_admit(std::move(admit)),
      m_serve(std::move(serve)),
      m_log(std::move(log)),
      m_idle(std::move(idle)),
      m_handover(handover),
      m_acceptFailures(std::make_unique<LxRateLimitedLogLine>(
          [this](LxLocalLogMode level, const std::string& text) {
            if (m_log) m_log(level, text);
          },
          llmLxErrors, "Connections not accepted")),
      m_acceptor(
          m_context, lx::net::Admission::Anyone(),
          [this](std::shared_ptr<lx::net::TcpConnection> connection) { Accepted(connection); }, {},
          [this](const std::error_code& error, bool listening) { AcceptFailed(error, listening); }),
      m_idleTimer(m_context) {}

CTcpListener::~CTcpListener() { Stop(); }

bool CTcpListener::Start(const std::string& address, std::uint16_t port, int* error) {
  const std::optional<std::uint32_t> bound = lx::net::ParseIpv4(address);
  if (IsListening() || !bound) {
    *error = EINVAL;
    return false;
  }
  m_context.Start();  // false when it runs still, after a listening that ended on an error
  if (const std::error_code failed = m_acceptor.Listen({*bound, port})) {
    *error = failed.value();
    m_context.Stop();
    return false;
  }
  m_port = m_acceptor.LocalEndpoint().port;
  // Posted rather than called, so that the owner's handler and the timer's first start run on the
  // loop thread.
  m_context.Post([this] { Idle(); });
  return true;
}

// The acceptor, timer and loop end before the map is emptied, so that no late accept puts a
// connection into it afterwards.
void CTcpListener::Stop() {
  m_acceptor.Close();
  m_idleTimer.Cancel();
  m_context.Stop();
  std::map<int, std::unique_ptr<Connection>> connections;
  {
    const std::lock_guard lock(m_connectionsLock);
    connections.swap(m_connections);
  }
  connections.clear();  // outside the lock: each waits for what served it
  m_acceptFailures->End(GetTickCount());
}

bool CTcpListener::EndConnection(int slot) {
  std::unique_ptr<Connection> connection;
  {
    const std::lock_guard lock(m_connectionsLock);
    const auto found = m_connections.find(slot);
    if (found == m_connections.end()) return false;
    // Taken out under the lock but destroyed after it: the destructor waits for whatever served
    // the peer, and Connections() would be held up meanwhile.
    connection = std::move(found->second);
    m_connections.erase(found);
  }
  connection.reset();
  return true;
}

std::size_t CTcpListener::Connections() const {
  const std::lock_guard lock(m_connectionsLock);
  return m_connections.size();
}

void CTcpListener::Accepted(const std::shared_ptr<lx::net::TcpConnection>& connection) {
  m_acceptFailures->End(GetTickCount());
  connection->SetOptions(SocketOptions(m_lifetime));
  const lx::net::Ipv4Endpoint from = connection->Peer();
  Peer peer{-1, from.address, from.port, lx::net::FormatIpv4(from.address), m_lifetime.idleLimit};
  bool served = false;
  if (const std::optional<int> slot = m_admit(peer)) {
    if (m_handover == Handover::kConnection) {
      peer.connection = connection;
      peer.loop = &m_context;
    } else {
      peer.fd = connection->ReleaseDescriptor();
    }
    // When no descriptor could be released, Hand is not reached and the slot's earlier connection
    // stays.
    served = (peer.connection || peer.fd >= 0) && Hand(peer, *slot);
  }
  if (!served) connection->Close();  // a refused peer's end; nothing once its descriptor went
  Idle();
}

bool CTcpListener::Hand(const Peer& peer, int slot) {
  // The earlier connection ends before the owner is asked to serve, so a null answer leaves the
  // slot empty: if slot 2 held a peer and its successor cannot be served, both are gone.
  const bool replaced = EndConnection(slot);
  std::unique_ptr<Connection> connection = m_serve(peer, slot, replaced);
  if (!connection) return false;
  const std::lock_guard lock(m_connectionsLock);
  m_connections[slot] = std::move(connection);
  return true;
}

void CTcpListener::AcceptFailed(const std::error_code& error, bool listening) {
  const std::string text = "Accept failed with error " + std::to_string(error.value());
  if (listening) {
    // Retried failures can repeat quickly, so they go through the rate-limited line; the one that
    // ends the listener is logged directly.
    m_acceptFailures->Write(text + "; trying again.", GetTickCount());
  } else if (m_log) {
    m_log(llmLxErrors, text + "; the listener ends.");
  }
  Idle();
}

void CTcpListener::Idle() {
  if (m_idle) m_idle();
  // Each call starts the full minute again: after an accept at 40 s, the timer next fires at 100
  // s, not at 60 s.
  m_idleTimer.Start(kIdle, [this] { Idle(); });
}

}  // namespace lx::extitf
