// A controller's client-protocol port for tests: accepts one client on 127.0.0.1 and answers
// each request through a handler; records what it received.
#pragma once

#include <asio.hpp>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "Utilities/EECP/EECPBuffer.h"
#include "Utilities/EECP/EECPMessages.h"

class FakeEECPServer {
 public:
  using Handler = std::function<void(FakeEECPServer&, const CEECPBuffer& request)>;

  // Listens on `address` (default 127.0.0.1) and `port` (0: any free one).
  explicit FakeEECPServer(const char* address = "127.0.0.1", std::uint16_t port = 0);
  ~FakeEECPServer();

  std::uint16_t Port() const { return m_port; }
  void SetHandler(Handler handler);
  // Sends raw bytes as they are (to split or join frames at will).
  void SendRaw(std::span<const std::uint8_t> bytes);
  void Send(CEECPBuffer& frame);
  template <class Msg>
  void Reply(const CEECPBuffer& request, const Msg& msg) {
    CEECPBuffer out;
    lx::eecp::EncodeReply(out, ++m_seq, request.Sequence(), msg);
    Send(out);
  }
  template <class Msg>
  void Push(const Msg& msg) {
    CEECPBuffer out;
    lx::eecp::EncodeRequest(out, ++m_seq, msg);
    Send(out);
  }
  void ErrorReply(const CEECPBuffer& request, std::uint32_t status);
  // Frames received so far (requests and the client's answers), all or those with one code.
  std::vector<CEECPBuffer> Received();
  std::vector<CEECPBuffer> Received(std::uint32_t code);
  void Disconnect();

 private:
  void Run();

  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  asio::ip::tcp::socket m_socket;
  // Held while the server thread replaces or closes the socket and while another thread shuts
  // it down; reads and writes go on without it, so that a shutdown can end a blocked one.
  std::mutex m_socketLock;
  std::uint16_t m_port = 0;
  std::uint32_t m_seq = 0;
  std::mutex m_lock;
  Handler m_handler;
  std::vector<CEECPBuffer> m_received;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// Acknowledges the database-change registration that every client sends first and hands the
// other requests to `next` (when given).
FakeEECPServer::Handler AckingRegistration(FakeEECPServer::Handler next);
