#include "LxRtrProtocolTesselCO/NPEnetConn.h"

#include <string>

#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"
#include "Utilities/Log/LogFileManager2.h"

namespace lx::tessel {
namespace {

// A reply byte is waited for this long before the caller's own time-out starts.
constexpr std::chrono::milliseconds kFirstWait{250};

}  // namespace

std::string DottedAddress(std::uint32_t address) { return rtrprotocol::DottedRouterAddress(address); }

bool CNPEnetConn::OpenTCPSocket(std::uint16_t port, std::uint32_t address) {
  CloseSocket();
  const std::error_code error = m_link.Connect(address, port, kConnectTimeout);
  if (error) {
    m_log.Log(llmLxErrors, "Connect failed for " + DottedAddress(address) + " WSAGetLastError() = " +
                               std::to_string(error.value()));
    return false;
  }
  m_address = address;
  m_exists = true;
  m_log.Log(llmLxAllEvents, "Connected to " + DottedAddress(address));
  return true;
}

bool CNPEnetConn::CloseSocket() {
  if (!m_exists) return false;
  m_log.Log(llmLxAllEvents, "Closed socket to " + DottedAddress(m_address));
  m_link.Close();
  m_exists = false;
  return true;
}

int CNPEnetConn::SendTCPMsg(std::span<const std::uint8_t> bytes) {
  if (!m_exists) {
    m_log.Log(llmLxErrors, "CNPEnetConn::SendTCPMsg() : SocketExists() == false!");
    return -1;
  }
  if (!m_link.Send(bytes)) {
    m_log.Log(llmLxErrors, "CNPEnetConn::SendTCPMsg() : send() failed! The connection is gone.");
    CloseSocket();
    return -2;
  }
  return 0;
}

CNPEnetConn::RecvResult CNPEnetConn::RecvByte(std::uint8_t& byte, std::uint32_t timeoutMs) {
  if (!m_exists) {
    m_log.Log(llmLxErrors, "CNPEnetConn::RecvByte() : SocketExists() == false!");
    return RecvResult::NoSocket;
  }
  // A short first wait, then the caller's: a silent peer is given both.
  const auto deadline = rtrprotocol::CTcpRouterLink::Clock::now() + kFirstWait + std::chrono::milliseconds(timeoutMs);
  switch (m_link.ReceiveExact(std::span(&byte, 1), deadline)) {
    case rtrprotocol::CTcpRouterLink::Read::kData:
      return RecvResult::Byte;
    case rtrprotocol::CTcpRouterLink::Read::kTimedOut:
      m_log.Log(llmLxErrors, "CNPEnetConn::RecvByte() : timeout: " + std::to_string(timeoutMs) + " ms.");
      return RecvResult::Timeout;
    case rtrprotocol::CTcpRouterLink::Read::kClosed:
      break;
  }
  m_log.Log(llmLxErrors, " CNPEnetConn::RecvByte() : recv() failed! The connection was closed.");
  return RecvResult::Failed;
}

}  // namespace lx::tessel
