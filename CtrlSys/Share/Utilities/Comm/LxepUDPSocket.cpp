#include "Utilities/Comm/LxepUDPSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstring>

#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Comm/LxepFrame.h"

namespace {

constexpr std::size_t kReceiveBytes = 512;

bool SetResult(LxepUdpResult& result, std::int32_t code, std::int32_t wsa) {
  result = {code, wsa};
  return code == LxepUdpResult::kSuccess;
}

bool SocketFailure(LxepUdpResult& result) {
  return SetResult(result, LxepUdpResult::kSocketError, WSAGetLastError());
}

bool NoSocket(LxepUdpResult& result) {
  return SetResult(result, LxepUdpResult::kSocketError, WSAENOTSOCK);
}

bool SetNonBlocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ((flags & O_NONBLOCK) || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0);
}

// Waits until the socket has something to read or the deadline has passed; false at the deadline.
bool WaitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd readable{fd, POLLIN, 0};
    const int ready = ::poll(&readable, 1, static_cast<int>(std::min<std::int64_t>(left.count(), INT32_MAX)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return true;  // the next read reports the failure
  }
}

}  // namespace

CLxepUDPSocketWin::~CLxepUDPSocketWin() {
  LxepUdpResult ignored;
  Close(ignored);
}

bool CLxepUDPSocketWin::Open(std::uint32_t localAddress, std::uint16_t localPort,
                             LxepUdpResult& result) {
  Close(result);
  m_socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) return SocketFailure(result);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = localAddress;
  sa.sin_port = htons(localPort);
  int on = 1;
  socklen_t len = sizeof sa;
  if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0 ||
      ::setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
    SocketFailure(result);
    ::close(m_socket);
    m_socket = -1;
    return false;
  }
  // A port that cannot be read back is taken as the one asked for.
  m_localPort = ::getsockname(m_socket, reinterpret_cast<sockaddr*>(&sa), &len) == 0
                    ? ntohs(sa.sin_port)
                    : localPort;
  return SetResult(result, LxepUdpResult::kSuccess, 0);
}

bool CLxepUDPSocketWin::Open(std::uint16_t localPort, LxepUdpResult& result) {
  return Open(htonl(INADDR_ANY), localPort, result);
}

bool CLxepUDPSocketWin::Reopen(LxepUdpResult& result) { return Open(m_localPort, result); }

void CLxepUDPSocketWin::Close(LxepUdpResult& result) {
  SetResult(result, LxepUdpResult::kSuccess, 0);
  if (m_socket >= 0) {
    ::close(m_socket);
    m_socket = -1;
  }
  m_localPort = 0;
}

bool CLxepUDPSocketWin::SendMessage(std::uint32_t address, std::uint16_t port,
                                    std::uint32_t* message, LxepUdpResult& result) {
  const std::uint32_t words = std::min(message[lx::lxep::kLength], kMaxMessageBytes) / 4;
  ConvertWords(message, words, true);
  return SendRaw(address, port, message, result);
}

bool CLxepUDPSocketWin::ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                                       LxepUdpResult& result) {
  std::uint32_t address;
  return ReceiveMessage(buffer, timeoutMs, result, address);
}

bool CLxepUDPSocketWin::ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                                       LxepUdpResult& result, std::uint32_t& senderAddress) {
  std::uint16_t port;
  return ReceiveMessage(buffer, timeoutMs, result, senderAddress, port);
}

bool CLxepUDPSocketWin::ReceiveMessage(std::uint32_t* buffer, std::uint32_t timeoutMs,
                                       LxepUdpResult& result, std::uint32_t& senderAddress,
                                       std::uint16_t& senderPort) {
  if (!ReceiveRaw(buffer, timeoutMs, result, senderAddress, senderPort)) return false;
  ConvertWords(buffer, ntohl(buffer[lx::lxep::kLength]) / 4, false);
  return true;
}

bool CLxepUDPSocketWin::SendAndReceive(std::uint32_t address, std::uint16_t port,
                                       std::uint32_t* message, std::uint32_t* reply,
                                       std::uint32_t timeoutMs, LxepUdpResult& result) {
  return SendMessage(address, port, message, result) && ReceiveMessage(reply, timeoutMs, result);
}

bool CLxepUDPSocketWin::SendRaw(std::uint32_t address, std::uint16_t port,
                                const std::uint32_t* message, LxepUdpResult& result) {
  if (m_socket < 0) return NoSocket(result);
  if (!SetNonBlocking(m_socket)) return SocketFailure(result);
  const std::size_t length = std::min(ntohl(message[lx::lxep::kLength]), kMaxMessageBytes);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = address;
  to.sin_port = htons(port);
  const ssize_t n = ::sendto(m_socket, message, length, MSG_NOSIGNAL,
                             reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (n < 0 || static_cast<std::size_t>(n) != length) return SocketFailure(result);
  return SetResult(result, LxepUdpResult::kSuccess, 0);
}

bool CLxepUDPSocketWin::ReceiveRaw(std::uint32_t* buffer, std::uint32_t timeoutMs,
                                   LxepUdpResult& result, std::uint32_t& senderAddress,
                                   std::uint16_t& senderPort) {
  NoSocket(result);
  senderAddress = 0;
  if (m_socket < 0) {
    LxepUdpResult reopened;
    Reopen(reopened);  // for later calls; this one still fails
    return NoSocket(result);
  }
  if (!SetNonBlocking(m_socket)) return SocketFailure(result);
  // Waits on the socket itself, so that a datagram is taken as soon as it arrives and an idle
  // wait costs no wake-ups.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    const ssize_t n = ::recvfrom(m_socket, buffer, kReceiveBytes, 0,
                                 reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) {
      const int wsa = WSAGetLastError();
      if (wsa == WSAEWOULDBLOCK || wsa == WSAETIMEDOUT || wsa == WSAEINTR) {
        if (!WaitReadable(m_socket, deadline)) return false;
        continue;
      }
      return SetResult(result, LxepUdpResult::kSocketError, wsa);
    }
    if (n == 0) return SocketFailure(result);
    if (static_cast<std::size_t>(n) < kMinMessageBytes) {
      return SetResult(result, LxepUdpResult::kInvalidMessage, 0);
    }
    const std::uint32_t length = ntohl(buffer[lx::lxep::kLength]);
    if (length > kMaxMessageBytes || length != static_cast<std::uint32_t>(n)) {
      return SetResult(result, LxepUdpResult::kInvalidMessage, 0);
    }
    senderAddress = from.sin_addr.s_addr;
    senderPort = ntohs(from.sin_port);
    return SetResult(result, LxepUdpResult::kSuccess, 0);
  }
}

bool CLxepUDPSocketWin::TransactRaw(std::uint32_t address, std::uint16_t port,
                                    const std::uint32_t* message, std::uint32_t* reply,
                                    std::uint32_t timeoutMs, LxepUdpResult& result) {
  std::uint32_t from;
  std::uint16_t fromPort;
  return SendRaw(address, port, message, result) &&
         ReceiveRaw(reply, timeoutMs, result, from, fromPort);
}
