// One blocking TCP connection: to a hybrid frame's control card, or a diagnostics client's.
// Every wait is bounded, so a silent peer costs a caller seconds, never a hang.
#pragma once

#include <cstdint>
#include <string>

#include "Server/Hybrid/Frame/ByteSource.h"

namespace lx::hybrid {

class FrameSocket : public ByteSource {
 public:
  FrameSocket() = default;
  ~FrameSocket() override { Close(); }
  FrameSocket(const FrameSocket&) = delete;
  FrameSocket& operator=(const FrameSocket&) = delete;

  // Connects to a dotted IPv4 address, with linger on for 1 second; false when the address is
  // not one or the connection is not made within `timeoutMs`.
  bool Connect(const std::string& address, std::uint16_t port, unsigned timeoutMs);
  // Takes over a connected socket (one a server accepted).
  void Adopt(int fd) {
    Close();
    m_fd = fd;
  }
  bool IsValid() const { return m_fd >= 0; }
  void Close();

  // Sends all `count` bytes; each wait for room lasts at most `timeoutMs`. A link status.
  int SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutMs);
  int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) override;

 private:
  int m_fd = -1;
};

}  // namespace lx::hybrid
