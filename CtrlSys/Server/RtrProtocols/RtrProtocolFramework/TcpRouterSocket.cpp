/*
 * Gives plain blocking sockets a connect and a wait that end at a deadline. ConnectTcp creates the
 * socket, ConnectBefore connects it in non-blocking mode and waits in PollFor, and the caller
 * receives a blocking descriptor that it must close. WaitReadable shares the same PollFor.
 */
#include "RtrProtocolFramework/TcpRouterSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace lx::rtrprotocol {

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Clamped because poll takes a negative time-out as no time-out at all.
  return left > 0 ? static_cast<int>(left) : 0;
}

int PollFor(int socket, short events, Clock::time_point deadline) {
  pollfd p{socket, events, 0};
  int ready;
  // The time left is worked out anew after each signal, so interruptions do not move the deadline.
  while ((ready = ::poll(&p, 1, MillisecondsUntil(deadline))) < 0 && errno == EINTR) {
  }
  return ready;
}

bool ConnectBefore(int socket, const sockaddr_in& remote, Clock::time_point deadline) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    if (errno != EINPROGRESS) return false;
    const int ready = PollFor(socket, POLLOUT, deadline);
    int error = 0;
    socklen_t length = sizeof error;
    // Writable only means that the connect has ended; SO_ERROR tells how. A refused connect is
    // writable too, and its error is then put into errno.
    if (ready <= 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      errno = ready == 0 ? ETIMEDOUT : (error != 0 ? error : errno);
      return false;
    }
  }
  // Back to blocking mode, since SendAll would take a full send buffer on a non-blocking socket
  // for a failure.
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

}  // namespace

int ConnectTcp(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds timeout) {
  const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (socket < 0) return -1;
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = address;
  if (!ConnectBefore(socket, remote, Clock::now() + timeout)) {
    // Saved because close may overwrite the errno the caller is to read.
    const int error = errno;
    ::close(socket);
    errno = error;
    return -1;
  }
  return socket;
}

bool SendAll(int socket, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

int WaitReadable(int socket, std::chrono::milliseconds timeout) {
  const int ready = PollFor(socket, POLLIN, Clock::now() + timeout);
  return ready < 0 ? -1 : (ready == 0 ? 0 : 1);
}

std::string DottedAddress(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

}  // namespace lx::rtrprotocol
