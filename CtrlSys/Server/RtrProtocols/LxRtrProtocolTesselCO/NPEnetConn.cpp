#include "LxRtrProtocolTesselCO/NPEnetConn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace {

std::string LastError() { return " WSAGetLastError() = " + std::to_string(errno); }

// 1 readable, 0 time-out, -1 failure.
int WaitReadable(int socket, std::uint32_t timeoutMs) {
  pollfd p{socket, POLLIN, 0};
  int rc;
  do {
    rc = ::poll(&p, 1, static_cast<int>(timeoutMs));
  } while (rc < 0 && errno == EINTR);
  return rc < 0 ? -1 : (rc == 0 ? 0 : 1);
}

}  // namespace

std::string DottedAddress(std::uint32_t address) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = address;
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

bool CNPEnetConn::OpenTCPSocket(std::uint16_t port, std::uint32_t address) {
  CloseSocket();
  m_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_socket < 0) {
    m_log.Log(llmLxErrors, "Cannot get socket in CNPEnetConn::OpenTCPSocket" + LastError());
    return false;
  }
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  remote.sin_addr.s_addr = address;
  if (::connect(m_socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) != 0) {
    m_log.Log(llmLxErrors, "Connect failed for " + DottedAddress(address) + LastError());
    ::close(m_socket);
    m_socket = -1;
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
  const ssize_t sent = ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent != static_cast<ssize_t>(bytes.size())) {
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
  int ready = WaitReadable(m_socket, 250);
  if (ready != 1) ready = WaitReadable(m_socket, timeoutMs);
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
