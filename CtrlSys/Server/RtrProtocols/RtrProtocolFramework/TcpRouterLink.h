// CTcpRouterLink: the TCP connection of a plug-in to its router, for device code that asks and
// waits on the calling thread. A connect gives up at its deadline (the call holds the plug-in's
// lock, and a router that never answers must not hold it longer); what arrives is kept until
// read, bounded (a router that floods past the bound loses the connection, or, for a protocol
// whose router may talk more than it is read, is held back until the reader catches up); a
// send is refused
// once the connection is gone. Its state may be asked from any thread without the plug-in's lock.
// On the network layer's loop, one thread per link.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <system_error>

#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpClient.h"

namespace lx::rtrprotocol {

class CTcpRouterLink {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Read { kData, kTimedOut, kClosed };
  // What a router that sends past the input bound gets.
  enum class Overflow { kClose, kHoldBack };
  // Bytes received and not yet read, at most; past it the connection is closed.
  static constexpr std::size_t kInputLimit = 1 << 20;

  explicit CTcpRouterLink(Overflow overflow = Overflow::kClose);
  ~CTcpRouterLink();
  CTcpRouterLink(const CTcpRouterLink&) = delete;
  CTcpRouterLink& operator=(const CTcpRouterLink&) = delete;

  // Connects to `address` (IPv4, network order) and `port`, an open connection closed first;
  // the error when no connection came within `deadline` (std::errc::timed_out).
  std::error_code Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds deadline);
  // Closes the connection; false when there was none.
  bool Close();
  bool IsOpen() const { return m_open.load(); }
  // Queues every byte for sending; false when there is no connection or the send queue refused.
  bool Send(std::span<const std::uint8_t> bytes);
  // Exactly `buffer.size()` bytes before `deadline`; kTimedOut leaves what came unread.
  Read ReceiveExact(std::span<std::uint8_t> buffer, Clock::time_point deadline);
  // Drops what arrived and was not read.
  void DropInput();
  // Connections closed because the router sent more than was read.
  std::uint64_t FloodCloses() const { return m_floodCloses.load(); }
  // Times a router was held back at the bound (Overflow::kHoldBack).
  std::uint64_t HoldBacks() const { return m_holdBacks.load(); }

 private:
  void OnReceived(std::span<const std::uint8_t> bytes);
  void OnClosed();

  const Overflow m_overflow;
  lx::net::IoContext m_io;
  std::unique_ptr<lx::net::TcpClient> m_client;
  std::mutex m_lock;  // the connection and the input
  std::condition_variable m_changed;
  std::shared_ptr<lx::net::TcpConnection> m_connection;
  std::deque<std::uint8_t> m_input;
  bool m_heldBack = false;  // reading paused until the input is read down
  std::atomic<bool> m_open{false};
  std::atomic<std::uint64_t> m_floodCloses{0};
  std::atomic<std::uint64_t> m_holdBacks{0};
};

}  // namespace lx::rtrprotocol
