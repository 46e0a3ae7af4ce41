#include "FrameSocket.h"

#include <arpa/inet.h>

#include <chrono>
#include <optional>

#include "Platform/Net/Endpoint.h"
#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid {
namespace {

using lx::net::TcpLink;

// The end of one wait; a time-out of 0 waits without limit.
TcpLink::Clock::time_point WaitEnd(unsigned timeoutMs) {
  if (timeoutMs == 0) return TcpLink::Clock::time_point::max();
  return TcpLink::Clock::now() + std::chrono::milliseconds(timeoutMs);
}

}  // namespace

FrameSocket::FrameSocket() : m_link(TcpLink::Overflow::kHoldBack, TcpLink::PeerEnd::kEndsInput) {}

bool FrameSocket::Connect(const std::string& address, std::uint16_t port, unsigned timeoutMs) {
  Close();
  const std::optional<std::uint32_t> remote = lx::net::ParseIpv4(address);
  if (!remote) return false;
  m_valid = !m_link.Connect(htonl(*remote), port, std::chrono::milliseconds(timeoutMs));
  return m_valid;
}

void FrameSocket::Adopt(std::shared_ptr<lx::net::TcpConnection> connection) {
  Close();
  m_link.Adopt(std::move(connection));
  m_valid = true;
}

void FrameSocket::Close() {
  m_link.Close();
  m_valid = false;
}

// A send the queue has no room for, or that the system does not take in time, timed out; one on
// a connection that is gone failed.
int FrameSocket::SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutMs) {
  if (m_valid && m_link.Send({data, count}) && m_link.Flush(WaitEnd(timeoutMs))) return kLinkOk;
  return m_valid && m_link.IsOpen() ? kLinkTimedOut : kLinkWriteError;
}

int FrameSocket::ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) {
  if (!m_valid) return kLinkReadError;
  for (std::size_t received = 0; received < count;) {
    std::size_t got = 0;
    switch (m_link.ReceiveSome({buffer + received, count - received}, WaitEnd(timeoutMs), got)) {
      case TcpLink::Read::kData: received += got; break;
      case TcpLink::Read::kTimedOut: return kLinkTimedOut;
      // The peer's orderly end leaves the link open; anything else ended it.
      case TcpLink::Read::kClosed: return m_link.IsOpen() ? kLinkClosed : kLinkReadError;
    }
  }
  return kLinkOk;
}

}  // namespace lx::hybrid
