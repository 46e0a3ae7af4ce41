/*
 * Sends and receives LXEP messages as single UDP datagrams over a UdpLink. The Message methods
 * take host order and wrap the Raw methods, which work in network order and do the size checks. A
 * successful call fills the result with success, and a failed one returns false with the reason in
 * it. A receive that finds the socket closed or failed also tries to open it again, so that later
 * calls can work.
 */
#include "Utilities/Comm/LxepUDPSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <span>

#include "Platform/Sys/WinSockErrors.h"
#include "Utilities/Comm/LxepFrame.h"

namespace {

// One byte above the 511-byte message limit; receive buffers passed in must hold this much.
constexpr std::size_t kReceiveBytes = 512;

// Overwrites both fields, so no WinSock number from an earlier call lingers, and returns the
// success flag for callers to pass straight on.
bool SetResult(LxepUdpResult& result, std::int32_t code, std::int32_t wsa) {
  result = {code, wsa};
  return code == LxepUdpResult::kSuccess;
}

bool SocketFailure(LxepUdpResult& result, const std::error_code& error) {
  return SetResult(result, LxepUdpResult::kSocketError, lx::WsaErrorFromErrno(error.value()));
}

bool NoSocket(LxepUdpResult& result) {
  return SetResult(result, LxepUdpResult::kSocketError, WSAENOTSOCK);
}

}  // namespace

CLxepUDPSocketWin::~CLxepUDPSocketWin() {
  LxepUdpResult ignored;
  Close(ignored);
}

bool CLxepUDPSocketWin::Open(std::uint32_t localAddress, std::uint16_t localPort,
                             LxepUdpResult& result) {
  // Closing first resets the stored address and port to 0, and they stay so if the open below
  // fails.
  Close(result);
  lx::net::UdpOptions options;
  // The link takes the address in host order, unlike this interface; the port is in host order on
  // both sides.
  options.local = {ntohl(localAddress), localPort};
  options.broadcast = true;
  options.largestDatagram = kReceiveBytes;
  if (const std::error_code failed = m_link.Open(options)) return SocketFailure(result, failed);
  m_localAddress = localAddress;
  // Read back from the link because a requested port of 0 lets the system choose one; Reopen needs
  // the actual number.
  m_localPort = m_link.Local().port;
  return SetResult(result, LxepUdpResult::kSuccess, 0);
}

bool CLxepUDPSocketWin::Open(std::uint16_t localPort, LxepUdpResult& result) {
  return Open(htonl(INADDR_ANY), localPort, result);
}

// The port is passed by value, so Open still has it after Close has zeroed m_localPort.
bool CLxepUDPSocketWin::Reopen(LxepUdpResult& result) { return Open(m_localPort, result); }

void CLxepUDPSocketWin::Close(LxepUdpResult& result) {
  SetResult(result, LxepUdpResult::kSuccess, 0);
  m_link.Close();
  m_localAddress = 0;
  m_localPort = 0;
}

bool CLxepUDPSocketWin::SendMessage(std::uint32_t address, std::uint16_t port,
                                    std::uint32_t* message, LxepUdpResult& result) {
  // The length must be read before the conversion swaps it too. A length of 20 converts 5 words;
  // SendRaw then reads the length back from network order.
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
  // ReceiveRaw has already matched the length to the datagram size, so this stays inside the
  // buffer: at most 511 / 4 = 127 words, or 508 bytes. The length is still in network order here,
  // hence the ntohl.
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
  if (!IsOpen()) return NoSocket(result);
  const std::size_t length = std::min(ntohl(message[lx::lxep::kLength]), kMaxMessageBytes);
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(message), length);
  if (const std::error_code failed = m_link.SendTo(bytes, {ntohl(address), port})) {
    return SocketFailure(result, failed);
  }
  return SetResult(result, LxepUdpResult::kSuccess, 0);
}

bool CLxepUDPSocketWin::ReceiveRaw(std::uint32_t* buffer, std::uint32_t timeoutMs,
                                   LxepUdpResult& result, std::uint32_t& senderAddress,
                                   std::uint16_t& senderPort) {
  // Preset for the timeout path, which returns without touching the result: a timed-out receive
  // reports kSocketError with WSAENOTSOCK.
  NoSocket(result);
  senderAddress = 0;
  if (!IsOpen()) {
    LxepUdpResult reopened;
    Reopen(reopened);  // for later calls; this one still fails
    return NoSocket(result);
  }
  const auto deadline = lx::net::UdpLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
  std::size_t size = 0;
  lx::net::Ipv4Endpoint from;
  switch (m_link.Receive({reinterpret_cast<std::uint8_t*>(buffer), kReceiveBytes}, size, from, deadline)) {
    case lx::net::UdpLink::Read::kTimedOut:
      return false;
    case lx::net::UdpLink::Read::kFailed:
      return ReceiveFailed(result);
    case lx::net::UdpLink::Read::kData:
      break;
  }
  // An empty datagram is the peer's "nothing to answer": a failure of this receive, with no
  // socket error behind it.
  if (size == 0) return SetResult(result, LxepUdpResult::kSocketError, 0);
  // Must precede reading the length word, which a shorter datagram might not contain.
  if (size < kMinMessageBytes) return SetResult(result, LxepUdpResult::kInvalidMessage, 0);
  const std::uint32_t length = ntohl(buffer[lx::lxep::kLength]);
  // One datagram holds exactly one message: a length word of 24 in a 20-byte datagram is rejected,
  // as is 20 in a 24-byte one.
  if (length > kMaxMessageBytes || length != size) {
    return SetResult(result, LxepUdpResult::kInvalidMessage, 0);
  }
  senderAddress = htonl(from.address);
  senderPort = from.port;
  return SetResult(result, LxepUdpResult::kSuccess, 0);
}

bool CLxepUDPSocketWin::ReceiveFailed(LxepUdpResult& result) {
  const std::error_code failed = m_link.FailedBy();
  // No error code means the link did not fail, so the socket is left closed rather than opened
  // again.
  if (!failed) return NoSocket(result);  // closed meanwhile
  SocketFailure(result, failed);
  LxepUdpResult reopened;
  // The separate result keeps the outcome of reopening from overwriting the failure reported to
  // the caller.
  Open(m_localAddress, m_localPort, reopened);
  return false;
}

bool CLxepUDPSocketWin::TransactRaw(std::uint32_t address, std::uint16_t port,
                                    const std::uint32_t* message, std::uint32_t* reply,
                                    std::uint32_t timeoutMs, LxepUdpResult& result) {
  std::uint32_t from;
  std::uint16_t fromPort;
  // A failed send skips the receive, so its error stays in the result and no time is spent
  // waiting.
  return SendRaw(address, port, message, result) &&
         ReceiveRaw(reply, timeoutMs, result, from, fromPort);
}
