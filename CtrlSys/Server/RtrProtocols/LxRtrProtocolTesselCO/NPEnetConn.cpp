#include "LxRtrProtocolTesselCO/NPEnetConn.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "RtrProtocolFramework/TcpRouterSocket.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace {

std::string LastError() { return " WSAGetLastError() = " + std::to_string(errno); }

}  // namespace

std::string DottedAddress(std::uint32_t address) { return rtrprotocol::DottedAddress(address); }

bool CNPEnetConn::OpenTCPSocket(std::uint16_t port, std::uint32_t address) {
  CloseSocket();
  m_socket = rtrprotocol::ConnectTcp(address, port, kConnectTimeout);
  if (m_socket < 0) {
    m_log.Log(llmLxErrors, "Connect failed for " + DottedAddress(address) + LastError());
    return false;
  }
  m_log.Log(llmLxAllEvents, "Connected to " + DottedAddress(address));
  return true;
}

bool CNPEnetConn::CloseSocket() {
  if (m_socket < 0) return false;
  m_log.Log(llmLxAllEvents, "Closed socket " + std::to_string(m_socket));
  ::shutdown(m_socket, SHUT_RDWR);
  ::close(m_socket);
  m_socket = -1;
  return true;
}

int CNPEnetConn::SendTCPMsg(std::span<const std::uint8_t> bytes) {
  if (m_socket < 0) {
    m_log.Log(llmLxErrors, "CNPEnetConn::SendTCPMsg() : SocketExists() == false!");
    return -1;
  }
  if (!rtrprotocol::SendAll(m_socket, bytes)) {
    m_log.Log(llmLxErrors, "CNPEnetConn::SendTCPMsg() : send() failed!" + LastError());
    CloseSocket();
    return -2;
  }
  return 0;
}

CNPEnetConn::RecvResult CNPEnetConn::RecvByte(std::uint8_t& byte, std::uint32_t timeoutMs) {
  if (m_socket < 0) {
    m_log.Log(llmLxErrors, "CNPEnetConn::RecvByte() : SocketExists() == false!");
    return RecvResult::NoSocket;
  }
  // A short first wait, then the caller's: a silent peer is given both.
  int ready = rtrprotocol::WaitReadable(m_socket, std::chrono::milliseconds(250));
  if (ready != 1) ready = rtrprotocol::WaitReadable(m_socket, std::chrono::milliseconds(timeoutMs));
  if (ready < 0) {
    m_log.Log(llmLxErrors, "CNPEnetConn::RecvByte() : select() failed!" + LastError());
    return RecvResult::Failed;
  }
  if (ready == 0) {
    m_log.Log(llmLxErrors, "CNPEnetConn::RecvByte() : timeout: " + std::to_string(timeoutMs) + " ms.");
    return RecvResult::Timeout;
  }
  if (::recv(m_socket, &byte, 1, 0) != 1) {
    m_log.Log(llmLxErrors, " CNPEnetConn::RecvByte() : recv() failed!" + LastError());
    return RecvResult::Failed;
  }
  return RecvResult::Byte;
}

}  // namespace lx::tessel
