#include "Utilities/Comm/EnetConnection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <iomanip>

#include "Platform/Net/Ping.h"
#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/Comm/TrafficLog.h"
#include "Utilities/Log/LogCaught.h"

namespace {

std::int32_t LastWsaError() { return WSAGetLastError(); }

sockaddr_in MakeAddress(std::uint32_t addressNet, std::uint16_t portNet) {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addressNet;
  sa.sin_port = portNet;
  return sa;
}

// Texts of a failed UDP open or receive.
std::string UdpFailureText(std::int32_t wsa) {
  if (wsa == WSAENETDOWN) return "Network is down.";
  if (wsa == WSAEHOSTDOWN || wsa == WSAEHOSTUNREACH) return "Host is down or unreachable.";
  return "Error creating UDP socket.";
}

std::string ConnectFailureText(std::int32_t wsa) {
  switch (wsa) {
    case WSAENETDOWN: return "Network is down.";
    case WSAETIMEDOUT: return "Connection attempt timed out. ";
    case WSAECONNREFUSED: return "Connection to host refused.";
    case WSAEHOSTDOWN:
    case WSAEHOSTUNREACH: return "Host is down or unreachable.";
    default: return "Connection to host failed.";
  }
}

// Connects the blocking `socket`, giving up after `timeoutMs`: an address that drops SYNs
// would otherwise hold the caller for the system's full retry time (minutes). False with errno
// set (ETIMEDOUT at the deadline); the socket is blocking again on success.
bool ConnectWithin(int socket, const sockaddr_in& remote, std::uint32_t timeoutMs) {
  const int flags = ::fcntl(socket, F_GETFL);
  if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0) return false;
  if (::connect(socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd p{socket, POLLOUT, 0};
    int ready;
    do {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      ready = ::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    } while (ready < 0 && errno == EINTR);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready <= 0 || ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
      errno = ready == 0 ? ETIMEDOUT : (error != 0 ? error : errno);
      return false;
    }
  }
  return ::fcntl(socket, F_SETFL, flags) == 0;
}

}  // namespace

bool CPingUtils::Ping(std::uint32_t address, std::uint32_t timeoutMs) {
  return lx::PingIpv4(address, timeoutMs) == lx::PingResult::kAnswered;
}

CEnetConnection::~CEnetConnection() {
  try {
    Close();
    if (m_socket >= 0) {
      CloseSocket();
    }
  } catch (const CSocketException& e) {
    if (m_log.is_open()) m_log << "Failed in release of WinSock Ref: " << e.GetText();
  } catch (...) {
    if (m_log.is_open()) m_log << lx::CaughtExceptionLine("~CEnetConnection()");
  }
  lx::comm::CloseTrafficLog(m_log);
}

bool CEnetConnection::IsLogging() const { return m_log.is_open(); }
void CEnetConnection::LogTimeStamp() { lx::comm::LogTrafficTimeStamp(m_log); }
bool CEnetConnection::OpenLog(const std::string& fileName) {
  return lx::comm::OpenTrafficLog(m_log, fileName);
}
void CEnetConnection::CloseLog() { lx::comm::CloseTrafficLog(m_log); }
void CEnetConnection::SetTcpMode(bool tcp) { m_tcpMode = tcp; }

void CEnetConnection::StoreEndpoints(std::uint16_t port, std::uint32_t address,
                                     std::uint32_t localAddress) {
  m_port = port;
  m_address = address;
  m_localAddress = localAddress;
}

bool CEnetConnection::OpenTcp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenTcp(status);
}

bool CEnetConnection::OpenTcp(std::uint16_t port, CEnetConnectionStatus& status) {
  m_port = port;
  return OpenTcp(status);
}

bool CEnetConnection::OpenTcp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress) {
  StoreEndpoints(port, address, localAddress);
  return OpenTcp();
}

bool CEnetConnection::OpenTcp(CEnetConnectionStatus& status) {
  if (IsOpen()) {
    CloseTcp();
  }
  if (!CPingUtils::Ping(m_address, kPingTimeoutMs)) {
    status.SetError("Host unreachable.", 0);
    return false;
  }
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    status.SetError("Error allocating socket.", LastWsaError());
    return false;
  }
  int on = 1;
  if (::setsockopt(m_socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0) {
    const std::int32_t wsa = LastWsaError();
    CloseSocket();
    status.SetError("Setting socket option keep-alive failed. ", wsa);
    return false;
  }
  const sockaddr_in remote = MakeAddress(m_address, htons(m_port));
  if (!ConnectWithin(m_socket, remote, kConnectTimeoutMs)) {
    const std::int32_t wsa = LastWsaError();
    CloseSocket();
    status.SetError(ConnectFailureText(wsa), wsa);
    return false;
  }
  if (m_log.is_open()) m_log << "Opened Socket:  " << std::dec << m_socket.load() << '\n';
  return true;
}

bool CEnetConnection::OpenTcp() {
  CEnetConnectionStatus status;
  if (!OpenTcp(status)) {
    RaiseError(status.GetText(), status.GetErrorCode());
  }
  return true;
}

bool CEnetConnection::OpenUdp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdp(std::uint16_t port, std::uint32_t address,
                              std::uint32_t localAddress) {
  StoreEndpoints(port, address, localAddress);
  CEnetConnectionStatus status;
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdp(CEnetConnectionStatus& status) { return OpenUdpSocket(false, status); }

bool CEnetConnection::OpenUdp() {
  CEnetConnectionStatus status;
  return OpenUdp(status);
}

bool CEnetConnection::OpenUdpBound(std::uint16_t port, std::uint32_t address,
                                   std::uint32_t localAddress, CEnetConnectionStatus& status) {
  StoreEndpoints(port, address, localAddress);
  return OpenUdpSocket(true, status);
}

bool CEnetConnection::OpenUdpSocket(bool bound, CEnetConnectionStatus& status) {
  if (m_socket >= 0) {
    CloseSocket();
  }
  m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    return false;
  }
  int on = 1;
  // The bound open takes the port in host order like every other use of the field.
  const sockaddr_in local = bound ? MakeAddress(m_localAddress, htons(m_port))
                                  : MakeAddress(htonl(INADDR_ANY), 0);
  if (::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      ::bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const std::int32_t wsa = LastWsaError();
    CloseUdp();
    status.SetError(UdpFailureText(wsa), wsa);
    return false;
  }
  return true;
}

bool CEnetConnection::SetBlocking(bool blocking) {
  const int flags = ::fcntl(m_socket, F_GETFL);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return wanted == flags || ::fcntl(m_socket, F_SETFL, wanted) == 0;
}

void CEnetConnection::LogWords(const char* label, const void* buffer, std::size_t bytes,
                               bool breakLines) {
  if (!m_log.is_open()) return;
  m_log << label << std::hex;
  const auto* p = static_cast<const unsigned char*>(buffer);
  for (std::size_t i = 0; i + 4 <= bytes; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, p + i, 4);
    m_log << word << "  ";
    const std::size_t index = i / 4;
    if (breakLines && index % 16 == 0) m_log << '\n';
  }
  m_log << std::dec << '\n';
}

bool CEnetConnection::SendTcp(const void* buffer, std::size_t length) {
  if (!IsOpen()) return false;
  if (!SetBlocking(true)) {
    const std::int32_t wsa = LastWsaError();
    CloseTcp();
    RaiseError("Network subsystem has failed.", wsa);
  }
  const auto* p = static_cast<const std::uint8_t*>(buffer);
  std::size_t sent = 0;
  while (sent < length) {
    // MSG_NOSIGNAL: a peer that went away is a failed send, not a signal to the process.
    const ssize_t n = ::send(m_socket, p + sent, length - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const std::int32_t wsa = LastWsaError();
      LogWords("Failed to Send: ", buffer, length, false);
      CloseTcp();
      RaiseError("Send has failed.", wsa);
    }
    sent += static_cast<std::size_t>(n);
  }
  LogWords("Sent          : ", buffer, length, false);
  return true;
}

bool CEnetConnection::ReceiveMessage(void* buffer, std::size_t size, std::uint32_t timeoutMs) {
  if (!IsOpen()) return false;
  if (!SetBlocking(false)) {
    const std::int32_t wsa = LastWsaError();
    CloseSocket();
    RaiseError("Network subsystem has failed.", wsa);
  }
  auto* p = static_cast<std::uint8_t*>(buffer);
  const bool fromHeader = size == lx::lxep::kMaxMessageBytes;
  std::size_t received = 0;
  std::size_t expected = fromHeader ? 12 : size;  // the length word first
  bool lengthKnown = !fromHeader;
  while (received < expected) {
    WaitSocket(kReadable, timeoutMs);
    const ssize_t n = ::recv(m_socket, p + received, expected - received, 0);
    if (n < 0) {
      const std::int32_t wsa = LastWsaError();
      if (received == 0 && wsa == WSAEWOULDBLOCK) return false;
      CloseTcp();
      RaiseError("Socket_error, receive TCP Msg. has failed. Socket closed", wsa);
    }
    if (n == 0) {
      CloseTcp();
      RaiseError("Receive TCP Msg. has failed. Socket has been closed", -1);
    }
    received += static_cast<std::size_t>(n);
    // A message ends only where its own length word says, whatever size the first read had.
    if (!lengthKnown && received >= 12) {
      std::uint32_t length;
      std::memcpy(&length, p + 8, 4);
      length = ntohl(length);
      if (length < lx::lxep::kHeaderBytes || length > size) return false;
      expected = length;
      lengthKnown = true;
    }
  }
  LogWords("Received      : ", buffer, received, false);
  return true;
}

bool CEnetConnection::ReceiveExact(void* buffer, std::size_t count, CEnetConnectionStatus& status,
                                   std::uint32_t timeoutMs) {
  if (!m_tcpMode) {
    return ReceiveUdp(buffer, count, status, timeoutMs);
  }
  if (!IsOpen()) return false;
  if (!SetBlocking(false)) {
    const std::int32_t wsa = LastWsaError();
    CloseSocket();
    status.SetError("Network subsystem has failed.", wsa);
    return false;
  }
  auto* p = static_cast<std::uint8_t*>(buffer);
  std::size_t received = 0;
  while (received < count) {
    if (!WaitSocket(kReadable, status, timeoutMs)) return false;
    const ssize_t n = ::recv(m_socket, p + received, count - received, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      const std::int32_t wsa = LastWsaError();
      if (wsa == WSAEWOULDBLOCK) return false;
      CloseTcp();
      RaiseError("Socket_error, receive TCP Msg. has failed. Socket closed", wsa);
    }
    if (n == 0) {
      // The peer closed: whatever part of the message came, the connection is gone.
      CloseTcp();
      status.SetError("Receive TCP Msg. has failed. Socket has been closed", -1);
      return false;
    }
    received += static_cast<std::size_t>(n);
  }
  LogWords("Received      : ", buffer, count, true);
  return true;
}

bool CEnetConnection::WaitSocket(int kind, CEnetConnectionStatus& status, std::uint32_t timeoutMs) {
  short events;
  switch (kind) {
    case kReadable: events = POLLIN; break;
    case kWritable: events = POLLOUT; break;
    case kErrorState: events = POLLPRI; break;
    default:
      status.SetError("State Check Failed.", LastWsaError());
      return false;
  }
  if (!IsOpen()) {
    status.SetError("State Check Failed.", WSAENOTSOCK);
    return false;
  }
  pollfd pfd{m_socket, events, 0};
  int rc;
  do {
    rc = ::poll(&pfd, 1, static_cast<int>(std::min<std::uint32_t>(timeoutMs, INT32_MAX)));
  } while (rc < 0 && errno == EINTR);
  if (rc > 0) return true;
  if (rc < 0) {
    status.SetError("State Check Failed.", LastWsaError());
    return false;
  }
  if (m_tcpMode) CloseTcp();
  status.SetError("Readable Socket State Check Failed. Closing socket.", -1);
  return false;
}

bool CEnetConnection::WaitSocket(int kind, std::uint32_t timeoutMs) {
  CEnetConnectionStatus status;
  if (!WaitSocket(kind, status, timeoutMs)) {
    RaiseError(status.GetText(), status.GetErrorCode());
  }
  return true;
}

void CEnetConnection::CloseSocket() {
  if (m_socket < 0) return;
  const int fd = m_socket;
  m_socket = -1;
  ::close(fd);
  if (m_log.is_open()) m_log << "Closed Socket:  " << std::dec << fd << '\n';
}

bool CEnetConnection::CloseTcp() {
  if (!m_tcpMode || m_socket < 0) return false;
  ::shutdown(m_socket, SHUT_RDWR);
  CloseSocket();
  return true;
}

void CEnetConnection::CloseUdp() { CloseSocket(); }

bool CEnetConnection::IsOpen() const { return m_socket >= 0; }

bool CEnetConnection::Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress,
                           CEnetConnectionStatus& status) {
  return m_tcpMode ? OpenTcp(port, address, localAddress, status)
                   : OpenUdp(port, address, localAddress, status);
}

bool CEnetConnection::Open(std::uint16_t port, std::uint32_t address, std::uint32_t localAddress) {
  return m_tcpMode ? OpenTcp(port, address, localAddress) : OpenUdp(port, address, localAddress);
}

bool CEnetConnection::Open(CEnetConnectionStatus& status) {
  return m_tcpMode ? OpenTcp(status) : OpenUdp(status);
}

bool CEnetConnection::Open() { return m_tcpMode ? OpenTcp() : OpenUdp(); }

void CEnetConnection::Close() {
  if (m_tcpMode) {
    CloseTcp();
  } else {
    CloseUdp();
  }
}

bool CEnetConnection::SendUdp(CEnetConnectionStatus& status, const void* buffer,
                              std::size_t length) {
  if (!IsOpen()) {
    status.SetError("Error sending UDP message.", WSAENOTSOCK);
    return false;
  }
  const sockaddr_in remote = MakeAddress(m_address, htons(m_port));
  const std::size_t bytes = static_cast<std::uint16_t>(length);
  const ssize_t n = ::sendto(m_socket, buffer, bytes, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
  if (n < 0 || static_cast<std::size_t>(n) != bytes) {
    status.SetError("Error sending UDP message.", LastWsaError());
    LogTraffic(kFailedToSend, buffer, bytes);
    return false;
  }
  LogTraffic(kSent, buffer, bytes);
  return true;
}

bool CEnetConnection::ReceiveUdp(void* buffer, std::size_t size, CEnetConnectionStatus& status,
                                 std::uint32_t timeoutMs) {
  if (!WaitSocket(kReadable, status, timeoutMs)) return false;
  const ssize_t n = ::recvfrom(m_socket, buffer, std::min(size, kMaxDatagram), 0, nullptr, nullptr);
  if (n < 0) {
    const std::int32_t wsa = LastWsaError();
    CloseUdp();
    status.SetError(UdpFailureText(wsa), wsa);
    return false;
  }
  LogTraffic(kReceived, buffer, static_cast<std::size_t>(n));
  m_lastDatagram = static_cast<std::size_t>(n);
  return static_cast<std::size_t>(n) >= lx::lxep::kMinReplyBytes;
}

void CEnetConnection::LogTraffic(int kind, const void* bytes, std::size_t count) {
  if (m_log.is_open()) lx::comm::WriteByteDump(m_log, kind, bytes, count);
}

void CEnetConnection::RaiseError(const std::string& text, std::int32_t code) {
  throw CSocketException(true, text + " Error code returned was: " + std::to_string(code) + ".\n",
                         code);
}

void CEnetConnection::SetAddress(std::uint32_t address) {
  if (address == m_address) return;
  CloseTcp();
  m_address = address;
}

void CEnetConnection::SetPortAndAddress(std::uint16_t port, std::uint32_t address) {
  m_port = port;
  SetAddress(address);
}

std::uint16_t CEnetConnection::GetLocalPort() const {
  sockaddr_in sa{};
  socklen_t len = sizeof sa;
  if (m_socket < 0 || ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    return 0;
  }
  return ntohs(sa.sin_port);
}
