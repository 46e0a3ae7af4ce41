// The connection the frame link exchanges over: a TCP connection to the frame (FrameSocket), or
// bytes in memory standing for what a frame sends.
#pragma once

#include <cstddef>
#include <cstdint>

#include "Server/Hybrid/Frame/ByteSource.h"

namespace lx::hybrid {

class FrameTransport : public ByteSource {
 public:
  // Sends all `count` bytes and waits at most `timeoutMs` until they are taken. A link status.
  virtual int SendAll(const std::uint8_t* data, std::size_t count, unsigned timeoutMs) = 0;
};

}  // namespace lx::hybrid
