#include "TcpListener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "Platform/Sys/TickCount.h"
#include "Utilities/CtrlState/RateLimitedLogLine.h"

namespace lx::extitf {
namespace {

constexpr int kBacklog = 10;
constexpr int kIdleMs = 60000;
constexpr int kAcceptRetryMs = 100;

}  // namespace

CTcpListener::CTcpListener(Lifetime lifetime, Admit admit, Serve serve, LogSink log, std::function<void()> idle)
    : m_lifetime(lifetime),
      m_admit(std::move(admit)),
      m_serve(std::move(serve)),
      m_log(std::move(log)),
      m_idle(std::move(idle)),
      m_acceptFailures(std::make_unique<LxRateLimitedLogLine>(
          [this](LxLocalLogMode level, const std::string& text) {
            if (m_log) m_log(level, text);
          },
          llmLxErrors, "Connections not accepted")) {}

CTcpListener::~CTcpListener() { Stop(); }

bool CTcpListener::Start(const std::string& address, std::uint16_t port, int* error) {
  sockaddr_in bound{};
  bound.sin_family = AF_INET;
  bound.sin_port = htons(port);
  if ((m_listen >= 0 && !m_ended) || inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1) {
    *error = EINVAL;
    return false;
  }
  Close();  // what an ended listener left
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int wake = ::eventfd(0, EFD_CLOEXEC);
  const int on = 1;
  if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  socklen_t length = sizeof bound;
  if (fd < 0 || wake < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 ||
      ::listen(fd, kBacklog) != 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
    *error = errno;
    if (fd >= 0) ::close(fd);
    if (wake >= 0) ::close(wake);
    return false;
  }
  m_listen = fd;
  m_wake = wake;
  m_port = ntohs(bound.sin_port);
  m_ended = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void CTcpListener::Stop() {
  Close();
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

void CTcpListener::Hand(const Peer& peer) {
  const std::optional<int> slot = m_admit(peer);
  if (!slot) {
    ::close(peer.fd);
    return;
  }
  const bool replaced = EndConnection(*slot);
  std::unique_ptr<Connection> connection = m_serve(peer, *slot, replaced);
  if (!connection) return;
  const std::lock_guard lock(m_connectionsLock);
  m_connections[*slot] = std::move(connection);
}

void CTcpListener::Close() {
  if (m_wake >= 0) {
    const std::uint64_t one = 1;
    (void)!::write(m_wake, &one, sizeof one);
  }
  if (m_thread.joinable()) m_thread.join();
  if (m_listen >= 0) ::close(m_listen);
  if (m_wake >= 0) ::close(m_wake);
  m_listen = -1;
  m_wake = -1;
}

bool CTcpListener::Stopped(int ms) {
  pollfd wake{m_wake, POLLIN, 0};
  return ::poll(&wake, 1, ms) > 0;
}

bool CTcpListener::RetryAccept(int error) {
  if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) return false;
  m_acceptFailures->Write("Accept failed with error " + std::to_string(error) + "; trying again.", GetTickCount());
  return true;
}

void CTcpListener::ApplyLifetime(int fd) const {
  const int on = 1;
  if (m_lifetime.noDelay) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  if (m_lifetime.sendTimeout.count() > 0) {
    const timeval timeout{static_cast<time_t>(m_lifetime.sendTimeout.count()), 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  }
  if (m_lifetime.keepAliveIdle.count() <= 0) return;
  const int idle = static_cast<int>(m_lifetime.keepAliveIdle.count());
  const int interval = static_cast<int>(m_lifetime.keepAliveInterval.count());
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  if (interval > 0) ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  if (m_lifetime.keepAliveProbes > 0) {
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &m_lifetime.keepAliveProbes, sizeof m_lifetime.keepAliveProbes);
  }
}

void CTcpListener::Run() {
  for (;;) {
    pollfd fds[2] = {{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
    const int ready = ::poll(fds, 2, kIdleMs);
    if (m_idle) m_idle();
    if (fds[1].revents != 0) return;
    if (ready <= 0) continue;  // a minute without a peer, or a signal
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd = ::accept4(m_listen, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == EAGAIN || error == EWOULDBLOCK || error == ECONNABORTED) continue;
      if (RetryAccept(error)) {
        if (Stopped(kAcceptRetryMs)) return;
        continue;
      }
      if (m_log) m_log(llmLxErrors, "Accept failed with error " + std::to_string(error) + "; the listener ends.");
      m_ended = true;
      return;
    }
    m_acceptFailures->End(GetTickCount());
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    ApplyLifetime(fd);
    Hand(Peer{fd, ntohl(peer.sin_addr.s_addr), ntohs(peer.sin_port), text, m_lifetime.idleLimit});
  }
}

}  // namespace lx::extitf
