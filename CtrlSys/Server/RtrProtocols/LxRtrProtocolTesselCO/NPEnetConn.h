// The TCP connection to the control system, on the plug-ins' TCP link: a connect that gives up
// after kConnectTimeout (it runs under the plug-in's locks), whole-buffer sends and reads of one
// byte at a time, each with its own wait. A failed send closes the socket, so that the router
// server sees the channel down and opens it again; a failed read (the control system closed its
// end) leaves it standing until a send fails on it or the channel is closed.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <span>
#include <string>

#include "RtrProtocolFramework/TcpRouterLink.h"

class CLogFileManager2;

namespace lx::tessel {

// An IPv4 address in network order as dotted text.
std::string DottedAddress(std::uint32_t address);

class CNPEnetConn {
 public:
  static constexpr std::chrono::milliseconds kConnectTimeout{3000};
  enum class RecvResult { Byte, Timeout, NoSocket, Failed };

  explicit CNPEnetConn(CLogFileManager2& log) : m_log(log) {}
  ~CNPEnetConn() { CloseSocket(); }
  CNPEnetConn(const CNPEnetConn&) = delete;
  CNPEnetConn& operator=(const CNPEnetConn&) = delete;

  // Address in network order. True when connected.
  bool OpenTCPSocket(std::uint16_t port, std::uint32_t address);
  bool CloseSocket();
  bool SocketExists() const { return m_exists; }
  // 0 sent; -1 no socket; -2 send failed (the socket is closed).
  int SendTCPMsg(std::span<const std::uint8_t> bytes);
  RecvResult RecvByte(std::uint8_t& byte, std::uint32_t timeoutMs);

 private:
  CLogFileManager2& m_log;
  // A chatty control system is held back, not cut off: every frame it sends is read in turn.
  rtrprotocol::CTcpRouterLink m_link{rtrprotocol::CTcpRouterLink::Overflow::kHoldBack};
  // Changed under the plug-in's command lock; read also by calls that only ask whether it is open.
  std::atomic<bool> m_exists{false};
  std::uint32_t m_address = 0;  // network order, of the connection standing
};

}  // namespace lx::tessel
