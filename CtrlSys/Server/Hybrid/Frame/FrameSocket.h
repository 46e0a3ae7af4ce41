// One blocking TCP client connection to a hybrid frame's control card. Every wait is bounded,
// so a silent peer costs a caller seconds, never a hang. Used under the frame link's lock.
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
  // not one or the connection is not made within `timeoutSeconds`.
  bool Connect(const std::string& address, std::uint16_t port, unsigned timeoutSeconds);
  bool IsValid() const { return m_fd >= 0; }
  void Close();

  // Sends all `count` bytes; each wait for room lasts at most `timeoutSeconds`. A link status.
  int SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutSeconds);
  int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutSeconds) override;

 private:
  int m_fd = -1;
};

}  // namespace lx::hybrid
