#include "Utilities/EECP/EECPTransport.h"

#include <chrono>
#include <utility>

using namespace lx::eecp;

namespace {
constexpr int kWaitMs = 10;
constexpr int kStallAllowance = 5;

lx::lxep::StreamReader MakeReader() { return lx::lxep::StreamReader(kHeaderSize, kMaxFrameLength); }
}  // namespace

CEECPTransport::CEECPTransport() : m_socket(m_io), m_reader(MakeReader()) {}

CEECPTransport::~CEECPTransport() { Close(); }

std::error_code CEECPTransport::Connect(std::uint32_t address, std::uint16_t port) {
  Close();
  std::error_code ec;
  asio::ip::tcp::endpoint ep(asio::ip::address_v4(address), port);
  m_socket.connect(ep, ec);
  if (!ec) m_socket.set_option(asio::socket_base::keep_alive(true), ec);
  // Requests and the answers to the server's messages are small and go one after another: held
  // back for the acknowledgement of the one before, each would wait for the peer's delayed ACK.
  if (!ec) m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (ec) {
    m_lastError = ec;
    Close();
  }
  return ec;
}

void CEECPTransport::Close() {
  std::error_code ignored;
  if (m_socket.is_open()) {
    m_socket.shutdown(asio::socket_base::shutdown_both, ignored);
    m_socket.close(ignored);
  }
  m_reader = MakeReader();
  m_pendingFrame.reset();
}

bool CEECPTransport::WaitForData(int ms) {
  if (!m_socket.is_open()) return false;
  if (m_pendingFrame || m_reader.Broken()) return true;
  if (m_reader.Pending() > 0 && (m_pendingFrame = m_reader.Next())) return true;
  std::error_code ec;
  if (m_socket.available(ec) > 0) return true;
  bool ready = false;
  m_io.restart();
  m_socket.async_wait(asio::socket_base::wait_read, [&](const std::error_code& e) {
    if (!e) ready = true;
  });
  m_io.run_for(std::chrono::milliseconds(ms));
  if (!m_io.stopped()) {
    m_socket.cancel(ec);
    m_io.run();
  }
  return ready;
}

CEECPTransport::Result CEECPTransport::ReadAvailable() {
  std::uint8_t chunk[16384];
  std::error_code ec;
  std::size_t n = m_socket.read_some(asio::buffer(chunk), ec);
  if (ec == asio::error::eof) return kClosed;
  if (ec == asio::error::would_block || ec == asio::error::timed_out) return kNothing;
  if (ec) {
    m_lastError = ec;
    return kSocketError;
  }
  if (n == 0) return kClosed;
  m_reader.Feed(std::span<const std::uint8_t>(chunk, n));
  return kFrame;
}

CEECPTransport::Result CEECPTransport::TakeFrame(CEECPBuffer& buf) {
  if (m_reader.Broken()) {
    // A length outside 16..131071: nothing after it can be trusted as a frame boundary.
    buf.SetLength(0);
    m_reader = MakeReader();
    m_pendingFrame.reset();
    return kMalformed;
  }
  std::optional<std::vector<std::uint8_t>> frame = std::exchange(m_pendingFrame, std::nullopt);
  if (!frame) frame = m_reader.Next();
  if (!frame) return kNothing;
  buf.SetLength(0);
  buf.Append(*frame);
  return IsSoundHeader(*frame) ? kFrame : kMalformed;
}

CEECPTransport::Result CEECPTransport::ReceiveMessage(CEECPBuffer& buf) {
  if (!m_socket.is_open()) return kSocketError;
  Result taken = TakeFrame(buf);
  if (taken != kNothing) return taken;
  if (!WaitForData(kWaitMs)) return kNothing;
  for (;;) {
    taken = TakeFrame(buf);
    if (taken != kNothing) return taken;
    Result read = ReadAvailable();
    if (read != kFrame) return read;
    taken = TakeFrame(buf);
    if (taken != kNothing || m_reader.Pending() == 0) return taken;
    // Part of a frame (header included) is in: wait for the rest, five rounds at most.
    int allowance = kStallAllowance;
    while (!WaitForData(kWaitMs)) {
      if (--allowance == 0) {
        m_reader = MakeReader();
        return kNothing;
      }
    }
  }
}

bool CEECPTransport::SendMessage(CEECPBuffer& buf) {
  std::lock_guard lock(m_sendLock);
  if (!m_socket.is_open()) return false;
  buf.SealLength();
  std::error_code ec;
  std::size_t sent = asio::write(m_socket, asio::buffer(buf.Data(), buf.Length()), ec);
  if (ec) m_lastError = ec;
  return !ec && sent == buf.Length();
}
