// Bytes in memory read as a frame connection: once they are used up every read answers
// `endStatus` (timed out unless set otherwise).
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Server/Hybrid/Frame/ByteSource.h"
#include "Server/Hybrid/Frame/HybridStatus.h"

namespace lx::hybrid::test {

class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::vector<std::uint8_t> bytes, int endStatus = kLinkTimedOut)
      : m_bytes(std::move(bytes)), m_endStatus(endStatus) {}

  int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned) override {
    if (m_bytes.size() - m_next < count) {
      m_next = m_bytes.size();
      return m_endStatus;
    }
    std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(m_next), count, buffer);
    m_next += count;
    return kLinkOk;
  }
  std::size_t Remaining() const { return m_bytes.size() - m_next; }

 private:
  std::vector<std::uint8_t> m_bytes;
  std::size_t m_next = 0;
  int m_endStatus;
};

}  // namespace lx::hybrid::test
