// Inside the LXEP server: the socket side of one connection (its strand, receive buffer, send
// queue and the timer of an unfinished message) and the server core that owns the acceptor, the workers and the set of
// connections. Not for the users of the server, who see CLxepIOCPServer and CLxepIOCPProtocol.
//
// Sending: a message queued while nothing waits to be sent goes out at once from the queueing
// thread (a non-blocking send under the connection's send lock), so that a reply or a
// notification costs no hand-off to a worker and no completion to wake one for; only what the
// socket did not take waits in the queue, written by the strand until the queue is empty.
#pragma once

#include <array>
#include <asio.hpp>
#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Utilities/LxepServer/LxepIOCPServer.h"

namespace lx::lxep {

class ServerCore;

class ConnectionLink : public std::enable_shared_from_this<ConnectionLink> {
 public:
  ConnectionLink(ServerCore& core, asio::ip::tcp::socket socket, std::shared_ptr<CLxepIOCPProtocol> protocol);
  ~ConnectionLink();

  // Binds the connection object and starts reading.
  void Start(std::uint64_t number);
  // Any thread: sends the bytes, at once when nothing waits before them, else after what waits;
  // only what the socket did not take at once is copied to wait.
  void Queue(std::span<const std::uint8_t> bytes);
  // Any thread: ends the connection; `why` goes to the server's log.
  void Close(const char* why);
  // The peer's IPv4 address (host order; 0 for another kind).
  std::uint32_t Peer() const { return m_peer; }

 private:
  void Read();
  void OnRead(const asio::error_code& error, std::size_t bytes);
  void HandleReceived();
  void Process(std::vector<std::uint8_t> bytes);
  std::vector<std::uint8_t> ReplaceOversized(std::span<const std::uint8_t> bytes);
  // Queue's sending, of bytes whose size was already dealt with.
  void QueueAsItIs(std::span<const std::uint8_t> bytes);
  // With the send lock held and nothing queued: how much of `bytes` the socket took at once
  // (0 with `error` set when the socket failed).
  std::size_t SendNowLocked(std::span<const std::uint8_t> bytes, std::error_code& error);
  void Write();
  void OnWrite(const asio::error_code& error);
  std::size_t QueuedBytes();
  void ArmFrameTimer();
  void DisarmFrameTimer();
  void EnableKeepAlive();
  void ResumeReading();
  void CloseNow(const char* why);
  // Closes at once, warning of a message's length word that no message can have.
  void CloseForLength(std::uint32_t length);
  // The server's log line of a close: "Closed the connection from ... : it <why>."
  std::string ClosedLine(const std::string& why) const;
  void DetachProtocol();

  ServerCore& m_core;
  asio::strand<asio::io_context::executor_type> m_strand;
  asio::ip::tcp::socket m_socket;
  const std::uint32_t m_peer;
  asio::steady_timer m_frameTimer;  // runs while a message is awaited: the first one, or one begun
  std::uint64_t m_frameTimerArming = 0;  // a wait that finds another arming since is stale
  bool m_frameTimerArmed = false;
  bool m_completedAny = false;  // a whole message has come
  std::shared_ptr<CLxepIOCPProtocol> m_protocol;
  LxepReceiveBuffer m_received;
  std::array<std::uint8_t, 8192> m_chunk{};
  bool m_reading = false;
  bool m_closed = false;

  // The send side, shared by the strand and any thread that sends; the socket is closed under it,
  // so that a send never meets a descriptor that was closed or reused.
  std::mutex m_sendLock;
  std::deque<std::vector<std::uint8_t>> m_sendQueue;  // not empty only while m_writing
  std::size_t m_queuedBytes = 0;
  std::size_t m_inFlight = 0;  // entries of the queue the write in progress carries
  bool m_writing = false;      // the strand writes the queue
  bool m_sendClosed = false;
};

class ServerCore {
 public:
  ServerCore(const LxepServerSettings& settings, std::shared_ptr<CLxepIOCPProtocolFactory> factory);
  ~ServerCore();

  // Binds and listens; false when it cannot, with the reason in `why` (logged instead when null).
  bool Open(std::string* why);
  void Run();
  void Stop();
  std::size_t ConnectionCount() const;
  // Why a bound on connections refuses a client from `peer` ("" when none does).
  std::string BoundRefusal(std::uint32_t peer, bool loopback) const;
  // Takes the connection into the set: its number, or 0 once the server stops.
  std::uint64_t Insert(const std::shared_ptr<ConnectionLink>& link);
  std::uint16_t BoundPort() const { return m_boundPort; }

  const LxepServerSettings& Settings() const { return m_settings; }
  asio::io_context& Io() { return m_io; }
  void Log(const std::string& text) const;
  void Warn(const std::string& text) const;
  void Remove(const std::shared_ptr<ConnectionLink>& link);

 private:
  void Accept();
  void OnAccept(const asio::error_code& error, asio::ip::tcp::socket socket);
  bool Admit(asio::ip::tcp::socket& socket);
  static void Refuse(asio::ip::tcp::socket& socket);

  const LxepServerSettings m_settings;
  const std::shared_ptr<CLxepIOCPProtocolFactory> m_factory;
  asio::io_context m_io;
  asio::executor_work_guard<asio::io_context::executor_type> m_work;
  asio::strand<asio::io_context::executor_type> m_acceptStrand;  // the acceptor and its timer
  asio::ip::tcp::acceptor m_acceptor;
  asio::steady_timer m_acceptTimer;  // the start delay, and the pause after a failed accept
  std::vector<std::thread> m_workers;
  std::uint16_t m_boundPort = 0;

  mutable std::mutex m_lock;
  std::set<std::shared_ptr<ConnectionLink>> m_connections;
  std::map<std::uint32_t, std::size_t> m_perPeer;  // connections held by each peer address
  std::uint64_t m_accepted = 0;
  bool m_stopping = false;
};

}  // namespace lx::lxep
