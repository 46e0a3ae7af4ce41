/*
 * Plays the controller's end of the connection on a background thread. Run accepts a peer, cuts
 * its byte stream into frames, records them and passes requests to the current handler, which
 * answers through the same object. One connection is served at a time, and when it ends the loop
 * accepts the next. m_lock guards the handler and the recorded frames; m_socketLock guards
 * replacing, shutting down and closing the socket.
 */
#include "Utilities/EECP/testutils/FakeEECPServer.h"

#include "Utilities/Comm/LxepFrame.h"

using asio::ip::tcp;

FakeEECPServer::FakeEECPServer(const char* address, std::uint16_t port)
    : m_acceptor(m_io, tcp::endpoint(asio::ip::make_address_v4(address), port)), m_socket(m_io) {
  // Port 0 lets the system choose a free port, so the actual one is read back.
  m_port = m_acceptor.local_endpoint().port();
  m_thread = std::thread([this] { Run(); });
}

FakeEECPServer::~FakeEECPServer() {
  // Set before the shutdown, so the read loop that the shutdown ends finds it on its way back to
  // accept.
  m_stop = true;
  Disconnect();
  // A blocking accept does not wake when the acceptor closes: knock once so the loop sees m_stop.
  std::error_code ec;
  asio::io_context io;
  tcp::socket knock(io);
  knock.connect(m_acceptor.local_endpoint(ec), ec);
  if (m_thread.joinable()) m_thread.join();
}

void FakeEECPServer::SetHandler(Handler handler) {
  std::lock_guard lock(m_lock);
  m_handler = std::move(handler);
}

void FakeEECPServer::SendRaw(std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  asio::write(m_socket, asio::buffer(bytes.data(), bytes.size()), ec);
}

void FakeEECPServer::Send(CEECPBuffer& frame) {
  frame.SealLength();
  SendRaw(frame.Bytes());
}

void FakeEECPServer::ErrorReply(const CEECPBuffer& request, std::uint32_t status) {
  CEECPBuffer out;
  out.StartReply(request, lx::eecp::kErrorReply, ++m_seq);
  out.AppendStatus(status);
  Send(out);
}

std::vector<CEECPBuffer> FakeEECPServer::Received() {
  std::lock_guard lock(m_lock);
  return m_received;
}

std::vector<CEECPBuffer> FakeEECPServer::Received(std::uint32_t code) {
  std::vector<CEECPBuffer> out;
  for (CEECPBuffer& f : Received())
    if (f.Code() == code) out.push_back(f);
  return out;
}

FakeEECPServer::Handler AckingRegistration(FakeEECPServer::Handler next) {
  return [next](FakeEECPServer& s, const CEECPBuffer& req) {
    // Registrations are answered here and never reach `next`, so handlers that count frames do not
    // count them.
    if (req.Code() == lx::eecp::kRegisterForDBChanges) s.Reply(req, lx::eecp::AckReply{});
    else if (next) next(s, req);
  };
}

void FakeEECPServer::Disconnect() {
  std::error_code ec;
  std::lock_guard lock(m_socketLock);
  m_socket.shutdown(tcp::socket::shutdown_both, ec);
}

void FakeEECPServer::Run() {
  while (!m_stop) {
    std::error_code ec;
    tcp::socket peer(m_io);
    m_acceptor.accept(peer, ec);
    // The destructor's knock ends here: it is accepted but not served.
    if (ec || m_stop) return;
    {
      std::lock_guard lock(m_socketLock);
      m_socket = std::move(peer);
    }
    lx::lxep::StreamReader reader(lx::eecp::kHeaderSize, lx::eecp::kMaxFrameLength);
    std::uint8_t chunk[65536];
    for (;;) {
      std::size_t n = m_socket.read_some(asio::buffer(chunk), ec);
      if (ec || n == 0) break;
      reader.Feed(std::span<const std::uint8_t>(chunk, n));
      while (auto bytes = reader.Next()) {
        CEECPBuffer frame;
        frame.Append(*bytes);
        // Copied under the lock but called without it, as a handler may itself call Received or
        // SetHandler, which take m_lock.
        Handler handler;
        {
          std::lock_guard lock(m_lock);
          m_received.push_back(frame);
          handler = m_handler;
        }
        // Replies from the client are recorded but not handled, or an answer could be answered in
        // turn.
        if (handler && !(frame.Code() & lx::eecp::kReplyBit)) handler(*this, frame);
      }
    }
    std::lock_guard lock(m_socketLock);
    m_socket.close(ec);
  }
}
