/*
 * Runs the listening side of a port and keeps the set of its connections. CLxepIOCPServer owns one
 * ServerCore per run: Open binds, Run starts the delay timer and the workers, and Stop winds
 * everything down. Each accepted socket passes Admit, gets a protocol object from the factory, is
 * wrapped in a ConnectionLink, entered by Insert and only then started. The acceptor and its timer
 * are used on the accept strand once the workers run, while the connection set, the counts per
 * peer and the stop flag are guarded by m_lock.
 */
#include "Utilities/LxepServer/LxepIOCPServer.h"

#include <algorithm>

#include "Utilities/LxepServer/ConnectionLink.h"
#include "Utilities/Log/LogCaught.h"

namespace lx::lxep {

namespace {

// After an accept failed (out of descriptors, say), the next one waits this long.
constexpr std::chrono::milliseconds kAcceptRetryPause{100};

}  // namespace

// The work guard keeps the workers inside run() while nothing is pending. The acceptor and timer
// are built on the strand, so the strand must be declared before them.
ServerCore::ServerCore(const LxepServerSettings& settings, std::shared_ptr<CLxepIOCPProtocolFactory> factory)
    : m_settings(settings),
      m_factory(std::move(factory)),
      m_work(asio::make_work_guard(m_io)),
      m_acceptStrand(asio::make_strand(m_io)),
      m_acceptor(m_acceptStrand),
      m_acceptTimer(m_acceptStrand) {}

ServerCore::~ServerCore() { Stop(); }

void ServerCore::Warn(const std::string& text) const {
  if (!m_settings.warn) return Log(text);
  m_settings.warn(text);
}

void ServerCore::Log(const std::string& text) const {
  if (m_settings.log) m_settings.log(text);
}

bool ServerCore::Open(std::string* why) {
  asio::error_code error;
  const asio::ip::address_v4 address = asio::ip::make_address_v4(m_settings.bindAddress, error);
  const asio::ip::tcp::endpoint endpoint(address, m_settings.port);
  // Each step runs only if the ones before it succeeded, so `error` still holds the first failure
  // when the reason is written.
  if (!error) m_acceptor.open(endpoint.protocol(), error);
  if (!error) m_acceptor.set_option(asio::socket_base::reuse_address(true), error);
  if (!error) m_acceptor.bind(endpoint, error);
  if (!error) m_acceptor.listen(asio::socket_base::max_listen_connections, error);
  if (error) {
    const std::string reason =
        "Cannot listen on " + m_settings.bindAddress + ":" + std::to_string(m_settings.port) + ": " + error.message();
    if (why != nullptr) {
      *why = reason;
    } else {
      Log(reason);
    }
    return false;
  }
  // Read back from the socket, because with port 0 the system chooses the number.
  m_boundPort = m_acceptor.local_endpoint(error).port();
  return true;
}

void ServerCore::Run() {
  m_acceptTimer.expires_after(m_settings.startDelay);
  m_acceptTimer.async_wait(asio::bind_executor(m_acceptStrand, [this](const asio::error_code& error) {
    if (!error) Accept();
  }));
  // A setting of 0 still gives one thread; without any, no handler would ever run.
  const unsigned workers = std::max(1u, m_settings.workers);
  for (unsigned i = 0; i < workers; ++i) m_workers.emplace_back([this] { m_io.run(); });
}

void ServerCore::Accept() {
  // The new socket is made on m_io rather than on the accept strand, so its work is not serialized
  // with accepting.
  m_acceptor.async_accept(m_io, asio::bind_executor(m_acceptStrand, [this](const asio::error_code& error,
                                                                            asio::ip::tcp::socket socket) {
                            OnAccept(error, std::move(socket));
                          }));
}

void ServerCore::OnAccept(const asio::error_code& error, asio::ip::tcp::socket socket) {
  // Ends the accept chain on stop, including for an accept that had already succeeded when the
  // acceptor was closed; its socket closes as it goes out of scope.
  if (error == asio::error::operation_aborted || !m_acceptor.is_open()) return;
  if (error) {
    Log("Accepting a client on port " + std::to_string(m_boundPort) + " failed: " + error.message());
    // Without the pause, a lasting failure would make accept fail again at once, in a busy loop
    // that fills the log.
    m_acceptTimer.expires_after(kAcceptRetryPause);
    m_acceptTimer.async_wait(asio::bind_executor(m_acceptStrand, [this](const asio::error_code& e) {
      if (!e) Accept();
    }));
    return;
  }
  // The next accept is under way before this client is handled, but its handler waits for the
  // strand, so clients are still admitted one after another.
  Accept();
  if (!Admit(socket)) return Refuse(socket);
  std::shared_ptr<CLxepIOCPProtocol> protocol;
  try {
    protocol = m_factory->Create();
  } catch (...) {
    Log(lx::CaughtExceptionLine("creating the protocol of a client"));
  }
  // A factory that throws or returns null costs only this client: the socket closes on return.
  if (!protocol) return;
  auto link = std::make_shared<ConnectionLink>(*this, std::move(socket), std::move(protocol));
  // Entered before it starts, so that Stop can find it. On 0 the link is dropped without having
  // started.
  const std::uint64_t number = Insert(link);
  if (number != 0) link->Start(number);
}

void ServerCore::Refuse(asio::ip::tcp::socket& socket) {
  asio::error_code ignored;
  // A linger time of zero makes the close reset the connection instead of shutting it down in the
  // usual way, so no TIME_WAIT state is left behind.
  socket.set_option(asio::socket_base::linger(true, 0), ignored);
  socket.close(ignored);
}

bool ServerCore::Admit(asio::ip::tcp::socket& socket) {
  asio::error_code error;
  const asio::ip::tcp::endpoint remote = socket.remote_endpoint(error);
  if (error) return false;
  const std::string who = remote.address().to_string();
  const std::string port = std::to_string(m_boundPort);
  if (!remote.address().is_v4() || !m_settings.admission.Admits(remote.address().to_v4().to_uint())) {
    Log("Refused a connection from " + who + " on port " + port + ": only " + m_settings.admission.Describe() +
        " may connect.");
    return false;
  }
  const std::uint32_t peer = remote.address().to_v4().to_uint();
  const std::string refusal = BoundRefusal(peer, IsLoopbackAddress(peer));
  if (!refusal.empty()) {
    Log("Refused a connection from " + who + " on port " + port + ": " + refusal + ".");
    return false;
  }
  return true;
}

// A peer that already holds connections may not take the room kept for new peers, and no client
// from elsewhere the room kept for loopback ones. Only the accept strand takes connections in, so
// a bound checked here still holds when it does.
std::string ServerCore::BoundRefusal(std::uint32_t peer, bool loopback) const {
  std::lock_guard guard(m_lock);
  const std::size_t open = m_connections.size();
  const auto found = m_perPeer.find(peer);
  const std::size_t held = found == m_perPeer.end() ? 0 : found->second;
  const std::size_t max = m_settings.maxConnections;
  // With max 64, 4 kept for loopback and 10 for new peers, others may fill 60 and holders 50. At
  // 55 open, a peer that holds one is refused and a new one gets in; at 60 both are refused, and
  // loopback goes on to 64. The min calls keep the unsigned subtractions from wrapping when a
  // reserve exceeds what is left.
  const std::size_t roomForOthers = max - std::min(m_settings.roomForLoopback, max);
  const std::size_t roomForHolders = roomForOthers - std::min(m_settings.roomForNewPeers, roomForOthers);
  if (open >= max) {
    return std::to_string(max) + " connections are open, the most it serves";
  }
  if (held >= m_settings.maxConnectionsPerPeer) {
    return "the address holds " + std::to_string(held) + " connections, the most one address may";
  }
  // Placed after the total and the per-address bound, so those two hold for loopback clients as
  // well.
  if (loopback && m_settings.roomForLoopback > 0) return {};
  if (open >= roomForOthers) {
    return std::to_string(open) + " connections are open and the rest is kept for this host's own programs";
  }
  if (held > 0 && open >= roomForHolders) {
    return std::to_string(open) + " connections are open and the rest is kept for addresses that hold none";
  }
  return {};
}

std::uint64_t ServerCore::Insert(const std::shared_ptr<ConnectionLink>& link) {
  std::lock_guard guard(m_lock);
  // Tested under the lock that Stop sets the flag under: a link is either in the set Stop copies
  // or turned away here.
  if (m_stopping) return 0;
  m_connections.insert(link);
  ++m_perPeer[link->Peer()];
  // Counts up before returning, so the first number is 1 and 0 stays free to mean refused.
  return ++m_accepted;
}

std::size_t ServerCore::ConnectionCount() const {
  std::lock_guard guard(m_lock);
  return m_connections.size();
}

void ServerCore::Remove(const std::shared_ptr<ConnectionLink>& link) {
  std::lock_guard guard(m_lock);
  // Removing a link twice must not lower the peer's count twice.
  if (m_connections.erase(link) == 0) return;
  const auto peer = m_perPeer.find(link->Peer());
  // The entry goes with its last connection, so the map does not grow with every address ever
  // seen.
  if (peer != m_perPeer.end() && --peer->second == 0) m_perPeer.erase(peer);
}

void ServerCore::Stop() {
  std::set<std::shared_ptr<ConnectionLink>> connections;
  {
    std::lock_guard guard(m_lock);
    if (m_stopping) return;
    m_stopping = true;
    // Closing works from a copy with the lock released, since Remove takes the same lock.
    connections = m_connections;
  }
  // Posted because the acceptor and timer belong to the strand, where a handler may be using them
  // now.
  asio::post(m_acceptStrand, [this] {
    asio::error_code ignored;
    m_acceptTimer.cancel();
    m_acceptor.close(ignored);
  });
  for (const auto& link : connections) link->Close(nullptr);
  connections.clear();
  // With the guard gone, run() returns once no work is left, and the joins wait for that. Stop
  // must therefore not be called from a worker's own handler, as that thread would be joining
  // itself.
  m_work.reset();
  for (std::thread& worker : m_workers) worker.join();
  m_workers.clear();
  std::lock_guard guard(m_lock);
  // No worker runs any more, so links still in the set are let go of here, while m_io, which their
  // sockets need, still exists.
  m_connections.clear();
  m_perPeer.clear();
}

}  // namespace lx::lxep

CLxepIOCPServer::CLxepIOCPServer() = default;

CLxepIOCPServer::~CLxepIOCPServer() { Stop(); }

bool CLxepIOCPServer::Start(const lx::lxep::LxepServerSettings& settings,
                            std::shared_ptr<CLxepIOCPProtocolFactory> factory, std::string* why) {
  if (m_core) return true;
  if (!factory) return false;
  auto core = std::make_unique<lx::lxep::ServerCore>(settings, std::move(factory));
  // A failed Open leaves m_core null, so Start can be tried again.
  if (!core->Open(why)) return false;
  // In place before its threads start: a connection's handler may ask the server (its count of
  // connections) at once.
  m_core = std::move(core);
  m_core->Run();
  return true;
}

void CLxepIOCPServer::Stop() {
  if (!m_core) return;
  // m_core stays set until the workers are joined, so a handler still finishing can ask for the
  // connection count.
  m_core->Stop();
  m_core.reset();
}

bool CLxepIOCPServer::IsRunning() const { return m_core != nullptr; }

std::size_t CLxepIOCPServer::CountActiveConnections() const { return m_core ? m_core->ConnectionCount() : 0; }

std::uint16_t CLxepIOCPServer::BoundPort() const { return m_core ? m_core->BoundPort() : 0; }
