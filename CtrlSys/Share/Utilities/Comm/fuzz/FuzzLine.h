// The fuzz input as the bytes a serial line delivers, for the fuzz targets of the LXSP link and
// of the tools built on it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace lx::fuzz {

// Serves the fuzz input as what the wire delivers; the first byte of each read picks its size.
class Source {
 public:
  Source(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
  std::size_t Take(std::uint8_t* out, std::size_t want) {
    if (m_at >= m_size) return 0;
    const std::size_t pick = 1 + m_data[m_at++] % 64;
    const std::size_t n = std::min({want, pick, m_size - m_at});
    std::memcpy(out, m_data + m_at, n);
    m_at += n;
    return n;
  }
  bool Empty() const { return m_at >= m_size; }

 private:
  const std::uint8_t* m_data;
  std::size_t m_size;
  std::size_t m_at = 0;
};

// An LXSP port (SerialCommLxsp or a class built on it) whose line is the fuzz input, with the
// frame layout of an opened port; the temporary read time-outs of a real port are skipped and
// idle waits do not sleep.
template <typename Port>
class FuzzLine : public Port {
 public:
  template <typename... Args>
  explicit FuzzLine(Source& source, Args&&... args)
      : Port(std::forward<Args>(args)...), m_source(source) {
    this->SetFrameLayout(6, 5, 1);
  }
  int ReceiveFrameWithTimeout(std::uint8_t* buffer, std::size_t size, std::size_t& received,
                              std::uint32_t) override {
    return this->ReceiveFrameRaw(buffer, size, received);
  }
  bool ReadRaw(std::uint8_t* buffer, std::size_t count, std::size_t& received) override {
    received = m_source.Take(buffer, count);
    return true;
  }
  bool WriteRaw(const std::uint8_t*, std::size_t) override { return true; }
  void WaitIdle() override {}
  void DiscardInput(std::uint32_t) override {}

 private:
  Source& m_source;
};

}  // namespace lx::fuzz
