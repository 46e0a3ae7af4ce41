// Where a frame reply is read from: a TCP connection, or bytes in memory for the tests and the
// fuzz target.
#pragma once

#include <cstddef>
#include <cstdint>

namespace lx::hybrid {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Receives exactly `count` bytes; each wait for more lasts at most `timeoutMs` (0: no limit).
  // A link status (HybridStatus.h).
  virtual int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) = 0;
};

}  // namespace lx::hybrid
