/*
 * Holds one TCP socket as an atomic descriptor, with -1 for none. Opening stores the new
 * descriptor only after the connect has succeeded, while sending and receiving load it once and
 * work on that copy.
 */
#include "LxRtrProtocolPanasonicCO/PanasonicEnetConn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "RtrProtocolFramework/TcpRouterSocket.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::panasonic {

namespace {

std::string LastError() { return " WSAGetLastError() = " + std::to_string(errno); }

}  // namespace

bool CPEnetConn::OpenTCPSocket(std::uint16_t port, std::uint32_t address) {
  CloseSocket();
  const int socket = rtrprotocol::ConnectTcp(address, port, kConnectTimeout);
  if (socket < 0) {
    m_log.Log(llmLxErrors, "Connect failed for " + rtrprotocol::DottedAddress(address) + LastError());
    return false;
  }
  m_socket = socket;
  m_log.Log(llmLxAllEvents, "Connected to " + rtrprotocol::DottedAddress(address));
  return true;
}

bool CPEnetConn::CloseSocket() {
  // The exchange hands the descriptor to one caller only. A second close gets -1 and returns
  // false, so the same number is not closed twice.
  const int socket = m_socket.exchange(-1);
  if (socket < 0) return false;
  m_log.Log(llmLxAllEvents, "Closed socket " + std::to_string(socket));
  ::shutdown(socket, SHUT_RDWR);
  ::close(socket);
  return true;
}

bool CPEnetConn::SendTCPMsg(std::span<const std::uint8_t> bytes) {
  const int socket = m_socket.load();
  if (socket < 0) return false;
  if (!rtrprotocol::SendAll(socket, bytes)) {
    // Logged before CloseSocket, because closing may change errno.
    m_log.Log(llmLxErrors, "send() failed in CPEnetConn::SendTCPMsg" + LastError());
    CloseSocket();
    return false;
  }
  return true;
}

CPEnetConn::RecvResult CPEnetConn::RecvByte(std::uint8_t& byte, std::uint32_t timeoutMs) {
  const int socket = m_socket.load();
  if (socket < 0) return RecvResult::NoSocket;
  const int ready = rtrprotocol::WaitReadable(socket, std::chrono::milliseconds(timeoutMs));
  if (ready < 0) {
    m_log.Log(llmLxErrors, "select() failed in CPEnetConn::RecvByte" + LastError());
    return RecvResult::Failed;
  }
  if (ready == 0) {
    m_log.Log(llmLxErrors, "RecvByte timeout " + std::to_string(timeoutMs) + " ms.");
    return RecvResult::Timeout;
  }
  // recv returns 0 when the peer has closed the connection, so an orderly close also ends as
  // Failed.
  if (::recv(socket, &byte, 1, 0) != 1) {
    m_log.Log(llmLxErrors, "recv() failed in CPEnetConn::RecvByte" + LastError());
    return RecvResult::Failed;
  }
  return RecvResult::Byte;
}

}  // namespace lx::panasonic
