// Feeds arbitrary line traffic to the ES-Bus frame reader and every frame it reads to the
// bridge's message handling. The input is a run of pieces, each a length byte (0: a read that
// times out) and that many bytes, as successive reads of the line deliver them.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "EsBusFrame.h"
#include "PelltonBridge.h"

namespace {

class PieceLine : public lx::esbus::Line {
 public:
  PieceLine(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  bool Read(std::uint8_t* buffer, std::size_t count, std::size_t& received, std::uint32_t) override {
    received = 0;
    if (m_at >= m_size) return m_reads++ < 64;  // then the line fails, ending the reader
    const std::size_t piece = std::min<std::size_t>(m_data[m_at], m_size - m_at - 1);
    received = std::min(piece, count);
    std::copy(m_data + m_at + 1, m_data + m_at + 1 + received, buffer);
    m_at += 1 + received;
    return true;
  }
  bool Write(const std::uint8_t*, std::size_t) override { return true; }
  bool Done() const { return m_at >= m_size; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
  int m_reads = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ComPtr<CPelltonBridge> bridge = MakeComObject<CPelltonBridge>(PelltonBridgeServices{});
  PieceLine line(data, size);
  lx::esbus::Frame frame{};
  while (lx::esbus::ReadFrame(line, frame, 10, 20)) bridge->HandleEsBusMessage(frame);
  return 0;
}
