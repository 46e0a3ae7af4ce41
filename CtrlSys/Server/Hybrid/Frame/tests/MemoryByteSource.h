// Bytes in memory read as a frame connection: once they are used up every read answers
// `endStatus` (timed out unless set otherwise). MemoryFrame is such a connection for the frame
// link: what the frame sends is in memory, what the link sends is kept.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Server/Hybrid/Frame/ByteSource.h"
#include "Server/Hybrid/Frame/FrameTransport.h"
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

// By default the frame's end is a connection it closed after its last byte.
class MemoryFrame final : public FrameTransport {
 public:
  explicit MemoryFrame(std::vector<std::uint8_t> replies, int endStatus = kLinkClosed)
      : m_replies(std::move(replies), endStatus) {}

  int SendAll(const std::uint8_t* data, std::size_t count, unsigned) override {
    m_sent.insert(m_sent.end(), data, data + count);
    return kLinkOk;
  }
  int ReceiveBytes(std::uint8_t* buffer, std::size_t count, unsigned timeoutMs) override {
    return m_replies.ReceiveBytes(buffer, count, timeoutMs);
  }
  const std::vector<std::uint8_t>& Sent() const { return m_sent; }

 private:
  MemoryByteSource m_replies;
  std::vector<std::uint8_t> m_sent;
};

}  // namespace lx::hybrid::test
