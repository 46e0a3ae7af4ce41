// A client of raw client-protocol frames on the loopback interface, for what the protocol's own
// client never sends, or a reply awaited as long as the caller says: what it sends is not
// checked, what comes back is read whole.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <vector>

#include "Utilities/EECP/EECPBuffer.h"

class RawEECPClient {
 public:
  explicit RawEECPClient(std::uint16_t port) : m_socket(m_io) {
    m_socket.connect({asio::ip::address_v4::loopback(), port});
  }

  void Send(const std::vector<std::uint8_t>& bytes) { asio::write(m_socket, asio::buffer(bytes)); }
  // A frame of these words, word 2 set to its length.
  void SendWords(std::vector<std::uint32_t> words) {
    std::vector<std::uint8_t> frame(4 * words.size());
    words[2] = static_cast<std::uint32_t>(frame.size());
    for (std::size_t i = 0; i < words.size(); ++i) lx::eecp::PutWord(frame.data() + 4 * i, words[i]);
    Send(frame);
  }
  template <class Msg>
  void SendRequest(std::uint32_t seq, const Msg& msg) {
    CEECPBuffer frame;
    lx::eecp::EncodeRequest(frame, seq, msg);
    const auto bytes = frame.Bytes();
    Send({bytes.begin(), bytes.end()});
  }
  // Tells the server that nothing more comes (it closes the connection once it has read all).
  void FinishSending() { m_socket.shutdown(asio::ip::tcp::socket::shutdown_send); }
  // The next whole frame; empty when none came within the time.
  std::vector<std::uint8_t> Receive(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::vector<std::uint8_t> frame(16);
    if (!ReadExactly(frame.data(), 16, limit)) return {};
    const std::uint32_t length = lx::eecp::GetWord(frame.data() + 8);
    if (length < 16 || length > lx::eecp::kMaxFrameLength) return {};
    frame.resize(length);
    if (!ReadExactly(frame.data() + 16, length - 16, limit)) return {};
    return frame;
  }

 private:
  bool ReadExactly(std::uint8_t* into, std::size_t n, std::chrono::milliseconds limit) {
    bool done = false, ok = false;
    asio::async_read(m_socket, asio::buffer(into, n), [&](const asio::error_code& error, std::size_t) {
      done = true;
      ok = !error;
    });
    m_io.restart();
    m_io.run_for(limit);
    if (!done) {
      m_socket.cancel();
      m_io.restart();
      m_io.run();
    }
    return ok;
  }

  asio::io_context m_io;
  asio::ip::tcp::socket m_socket;
};

// Word `index` of a frame; a value no reply holds when the frame is shorter.
inline std::uint32_t WordOf(const std::vector<std::uint8_t>& frame, std::size_t index) {
  return frame.size() >= 4 * (index + 1) ? lx::eecp::GetWord(frame.data() + 4 * index) : 0xDEADBEEF;
}
