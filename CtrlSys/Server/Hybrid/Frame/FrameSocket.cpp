#include "FrameSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

// 1: ready, 0: timed out, -1: failed or the peer reported an error condition.
int WaitFor(int fd, short events, unsigned timeout) {
  pollfd pfd{fd, events, 0};
  const int timeoutMs = timeout == 0 ? -1 : static_cast<int>(timeout);
  int rc;
  do {
    rc = ::poll(&pfd, 1, timeoutMs);
  } while (rc < 0 && errno == EINTR);
  if (rc <= 0) return rc;
  // A hang-up with bytes still to read is read first; the receive then sees the close.
  if ((pfd.revents & (POLLERR | POLLNVAL)) != 0) return -1;
  return 1;
}

}  // namespace

bool FrameSocket::Connect(const std::string& address, std::uint16_t port, unsigned timeoutMs) {
  Close();
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  if (::inet_pton(AF_INET, address.c_str(), &remote.sin_addr) != 1) return false;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const linger lingerOption{1, 1};
  bool connected = ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lingerOption, sizeof lingerOption) == 0;
  if (connected && ::connect(fd, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    // The connect runs on while we wait, so a stop request is never held up by the system's
    // own connect time-out.
    int error = 0;
    socklen_t length = sizeof error;
    connected = errno == EINPROGRESS && WaitFor(fd, POLLOUT, timeoutMs) == 1 &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
  }
  if (!connected) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  return true;
}

void FrameSocket::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

int FrameSocket::SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutMs) {
  std::size_t sent = 0;
  while (sent < count) {
    if (m_fd < 0) return kLinkWriteError;
    const int ready = WaitFor(m_fd, POLLOUT, timeoutMs);
    if (ready == 0) return kLinkTimedOut;
    if (ready < 0) return kLinkWriteError;
    const ssize_t n = ::send(m_fd, data + sent, count - sent, MSG_NOSIGNAL);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) return kLinkClosed;
    if (n < 0) return kLinkWriteError;
    sent += static_cast<std::size_t>(n);
  }
  return kLinkOk;
}

int FrameSocket::ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) {
  std::size_t received = 0;
  while (received < count) {
    if (m_fd < 0) return kLinkReadError;
    const int ready = WaitFor(m_fd, POLLIN, timeoutMs);
    if (ready == 0) return kLinkTimedOut;
    if (ready < 0) return kLinkReadError;
    const ssize_t n = ::recv(m_fd, buffer + received, count - received, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n == 0) return kLinkClosed;
    if (n < 0) return kLinkReadError;
    if (static_cast<std::size_t>(n) > count - received) return kLinkOsError;
    received += static_cast<std::size_t>(n);
  }
  return kLinkOk;
}

}  // namespace lx::hybrid
