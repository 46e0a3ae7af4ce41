// One TCP connection: to a hybrid frame's control card, or a diagnostics client's, as a blocking
// link on the process's network loop. Every wait is bounded, so a silent peer costs a caller
// seconds, never a hang. A peer that ends its sending is still answered: its reads end, sending
// goes on until a send fails or the connection is closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Net/TcpConnection.h"
#include "Platform/Net/TcpLink.h"
#include "Server/Hybrid/Frame/FrameTransport.h"

namespace lx::hybrid {

class FrameSocket : public FrameTransport {
 public:
  FrameSocket();
  ~FrameSocket() override { Close(); }
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Connects to a dotted IPv4 address; false when the address is not one or the connection is
  // not made within `timeoutMs`.
  bool Connect(const std::string& address, std::uint16_t port, unsigned timeoutMs);
  // Takes over a connection a server accepted (not yet started).
  void Adopt(std::shared_ptr<lx::net::TcpConnection> connection);
  // A connection was made or taken over and not closed since.
  bool IsValid() const { return m_valid; }
  void Close();

  // Sends all `count` bytes and waits at most `timeoutMs` until the system has taken them.
  // A link status.
  int SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutMs) override;
  int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) override;

 private:
  // What the peer sends waits in the system's buffers while it is not read, as on a plain socket.
  lx::net::TcpLink m_link;
  bool m_valid = false;
};

}  // namespace lx::hybrid
