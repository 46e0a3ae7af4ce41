#include "ExpanderLink.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panel::tallyexp {

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSliceMs = 50;

class SocketGuard {
 public:
  SocketGuard() : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {}
  ~SocketGuard() {
    if (m_fd >= 0) close(m_fd);
  }
  SocketGuard(const SocketGuard&) = delete;
  SocketGuard& operator=(const SocketGuard&) = delete;
  int Get() const { return m_fd; }
  int Release() { return std::exchange(m_fd, -1); }

 private:
  int m_fd;
};

// Starts a connection on a non-blocking socket and waits for it in slices; 0 when connected,
// else the errno of the failure (ETIMEDOUT when the time ran out or a stop was asked).
int ConnectWithin(int fd, std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs,
                  const CExpanderLink::StopCheck& stop) {
  sockaddr_in target{};
  target.sin_family = AF_INET;
  target.sin_addr.s_addr = address;
  target.sin_port = htons(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0) return 0;
  if (errno != EINPROGRESS) return errno;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!(stop && stop())) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd entry{fd, POLLOUT, 0};
    const int ready = poll(&entry, 1, static_cast<int>(std::min<long long>(left, kSliceMs)));
    if (ready < 0 && errno != EINTR) return errno;
    if (ready <= 0) continue;
    int error = 0;
    socklen_t length = sizeof error;
    getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    return error;
  }
  return ETIMEDOUT;
}

}  // namespace

std::string DottedAddress(std::uint32_t address) {
  in_addr in{};
  in.s_addr = address;
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &in, text, sizeof text) ? text : "";
}

bool TcpConnects(std::uint32_t address, std::uint16_t port, std::uint32_t timeoutMs) {
  SocketGuard socketGuard;
  return socketGuard.Get() >= 0 && ConnectWithin(socketGuard.Get(), address, port, timeoutMs, {}) == 0;
}

CExpanderLink::CExpanderLink(CLogFileManager2* log, std::uint32_t address, std::uint16_t port)
    : m_log(log), m_address(address), m_port(port), m_dotted(DottedAddress(address)) {}

CExpanderLink::~CExpanderLink() {
  std::lock_guard guard(m_lock);
  CloseLocked();
}

void CExpanderLink::Log(LxLocalLogMode level, const std::string& text) const {
  if (m_log && m_log->IsLevelEnabled(level)) m_log->Log(level, text);
}

void CExpanderLink::LogSocketError(int wsaError) const {
  Log(wsaError == WSAECONNREFUSED ? llmLxDebug : llmLxSystemEvents,
      "Socket error [" + std::to_string(wsaError) + "] connecting to tally expander at " + m_dotted + ".");
}

bool CExpanderLink::Connect(std::uint32_t timeoutMs, const StopCheck& stop) {
  Disconnect();
  Log(llmLxAllEvents, "Attempting to connect to Tally Expander at " + m_dotted + ".");
  SocketGuard socketGuard;
  if (socketGuard.Get() < 0) return false;
  if (const int error = ConnectWithin(socketGuard.Get(), m_address, m_port, timeoutMs, stop); error != 0) {
    LogSocketError(lx::WsaErrorFromErrno(error));
    return false;
  }
  Log(llmLxSystemEvents, "Connected to tally expander at " + m_dotted + ".");
  std::lock_guard guard(m_lock);
  CloseLocked();
  m_socket = socketGuard.Release();
  return true;
}

void CExpanderLink::CloseLocked() {
  if (m_socket < 0) return;
  close(m_socket);
  m_socket = -1;
}

void CExpanderLink::Disconnect() {
  std::lock_guard guard(m_lock);
  if (m_socket < 0) return;
  Log(llmLxSystemEvents, "Disconnecting from tally expander at " + m_dotted + ".");
  CloseLocked();
}

bool CExpanderLink::IsConnected() const {
  std::lock_guard guard(m_lock);
  return m_socket >= 0;
}

bool CExpanderLink::Send(std::string_view frame) {
  std::lock_guard guard(m_lock);
  if (m_socket < 0) return false;
  const ssize_t sent = send(m_socket, frame.data(), frame.size(), MSG_NOSIGNAL);
  if (sent == static_cast<ssize_t>(frame.size())) return true;
  // A frame cut in two would garble the stream: the connection is renewed instead.
  Log(llmLxSystemEvents, "A frame to tally expander at " + m_dotted + " could not be sent whole.");
  CloseLocked();
  return false;
}

CExpanderLink::ReadResult CExpanderLink::Read(std::string* bytes) {
  std::lock_guard guard(m_lock);
  if (m_socket < 0) return ReadResult::kClosed;
  char buffer[512];
  const ssize_t received = recv(m_socket, buffer, sizeof buffer, 0);
  if (received > 0) {
    bytes->assign(buffer, static_cast<std::size_t>(received));
    return ReadResult::kData;
  }
  if (received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return ReadResult::kNoData;
  Log(llmLxSystemEvents, "Tally expander at " + m_dotted + " closed the connection.");
  CloseLocked();
  return ReadResult::kClosed;
}

}  // namespace lx::panel::tallyexp
