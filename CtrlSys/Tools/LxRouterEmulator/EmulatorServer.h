// Serves an emulated router on one port number over TCP and UDP: any number of TCP
// connections, each request read whole (a request whose rest does not arrive within
// kRestOfRequestMs closes its connection), and one request per UDP datagram, answered to its
// sender. All requests are served one at a time on the thread that calls Run.
#pragma once

#include <asio.hpp>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "LxRouterEmulator/LxspCardResponder.h"
#include "LxRouterEmulator/RtrXptEmulator.h"

namespace lx::emulator {

inline constexpr std::uint32_t kRestOfRequestMs = 100;
// What an emulator tells when its port cannot be bound.
inline constexpr const char* kBindFailure = "Could not bind socket.";

class CEmulatorServer {
 public:
  CEmulatorServer(CRtrXptEmulator& router, TraceSink trace);
  ~CEmulatorServer();
  CEmulatorServer(const CEmulatorServer&) = delete;
  CEmulatorServer& operator=(const CEmulatorServer&) = delete;

  // Binds TCP (listening with the system's largest backlog) and UDP to `address` (any local
  // address by default) on `port`; port 0 takes a free port, the same for both. False when
  // either cannot be bound.
  bool Bind(std::uint16_t port, const asio::ip::address_v4& address = asio::ip::address_v4::any());
  std::uint16_t Port() const { return m_port; }
  // Serves until Stop; then closes every connection.
  void Run();
  // From any thread.
  void Stop();
  // Runs `work` on the serving thread after the handlers that are ready now: after an answer
  // that is being made, which has gone out by then unless the socket was full.
  void Defer(std::function<void()> work);
  // Also serves the card's serial side on the (pseudo-terminal) descriptor `fd`, which stays
  // the caller's: it must outlive the server.
  void ServeSerial(int fd, CLxspCardResponder& card);
  // Stops on SIGINT or SIGTERM, and raises the router's fault on SIGUSR1 and clears it on
  // SIGUSR2, signals the calling thread blocks (before starting any other).
  void StopOnTerminationSignals();

 private:
  class Session;

  bool BindBoth(std::uint16_t port, const asio::ip::address_v4& address);
  void Accept();
  void ReceiveDatagram();
  void ReadSerial();
  void WriteSerial(const std::vector<std::uint8_t>& bytes);
  void WriteUnasked(const std::vector<std::uint8_t>& bytes);
  void WaitForSignal();

  CRtrXptEmulator& m_router;
  TraceSink m_trace;
  asio::io_context m_io;
  asio::ip::tcp::acceptor m_acceptor;
  asio::ip::udp::socket m_udp;
  asio::posix::stream_descriptor m_signals;  // the signals' descriptor
  asio::posix::stream_descriptor m_serial;
  CLxspCardResponder* m_card = nullptr;
  std::array<std::uint8_t, 512> m_serialBuffer{};
  asio::ip::udp::endpoint m_sender;
  std::vector<std::uint8_t> m_datagram;
  std::uint16_t m_port = 0;
};

}  // namespace lx::emulator
