// lx::net::TcpLink: a TCP client connection for code that asks and waits on the calling thread
// (a router plug-in, a protocol client). A connect gives up at its deadline (the caller may hold
// its device's lock, and a peer that never answers must not hold it longer); what arrives is
// kept until read, bounded (a peer that floods past the bound loses the connection, or, for a
// protocol whose peer may talk more than it is read, is held back until the reader catches up);
// a send is refused once the connection is gone. Its state may be asked from any thread. It also
// serves a connection an acceptor handed over (Adopt), for code that serves a peer the same way.
// The links share one loop (SharedIoContext) unless given another; a call waits for its own
// completion only, with no lock held that the loop takes (so never from a handler of that loop).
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
#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/TcpConnection.h"

namespace lx::net {

class TcpLink {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Read { kData, kTimedOut, kClosed };
  // What a peer that sends past the input bound gets.
  enum class Overflow { kClose, kHoldBack };
  // What the peer's orderly end of its sending does: close the link, or (for a peer that may
  // half-close and still wait for answers) end the input only, the link still sending.
  enum class PeerEnd { kCloses, kEndsInput };
  // Bytes received and not yet read, at most; past it the connection is closed.
  static constexpr std::size_t kInputLimit = 1 << 20;

  explicit TcpLink(Overflow overflow = Overflow::kClose, PeerEnd peerEnd = PeerEnd::kCloses,
                   IoContext& context = SharedIoContext());
  ~TcpLink();
  TcpLink(const TcpLink&) = delete;
  TcpLink& operator=(const TcpLink&) = delete;

  // Connects to `address` (IPv4, network order) and `port`, an open connection closed first,
  // and sets `options` on it; the error when no connection came within `deadline`
  // (std::errc::timed_out) or the options could not be set (the connection then closed).
  std::error_code Connect(std::uint32_t address, std::uint16_t port, std::chrono::milliseconds deadline,
                          const TcpOptions& options = {});
  // Serves `connection` (not yet started: one an acceptor handed over), an open one closed first.
  void Adopt(std::shared_ptr<TcpConnection> connection);
  // Closes the connection; false when there was none.
  bool Close();
  bool IsOpen() const { return m_open.load(); }
  // Queues every byte for sending; false when there is no connection or the send queue refused.
  bool Send(std::span<const std::uint8_t> bytes);
  // Waits until every byte queued has gone to the system (what a blocking send waits for);
  // false at the deadline or when the connection ended first.
  bool Flush(Clock::time_point deadline);
  // Exactly `buffer.size()` bytes before `deadline`; kTimedOut leaves what came unread.
  Read ReceiveExact(std::span<std::uint8_t> buffer, Clock::time_point deadline);
  // What has come, at least one byte and at most `buffer.size()`, before `deadline`; kData sets
  // `received` to their count.
  Read ReceiveSome(std::span<std::uint8_t> buffer, Clock::time_point deadline, std::size_t& received);
  // Drops what arrived and was not read.
  void DropInput();
  // What ended the last connection (IsEndOfStream for the peer's orderly end); none while it is
  // open or after the owner's Close.
  std::error_code ClosedBy() const;
  // The local end of the open connection; port 0 when closed.
  Ipv4Endpoint Local() const;
  // Connections closed because the router sent more than was read.
  std::uint64_t FloodCloses() const { return m_floodCloses.load(); }
  // Times a router was held back at the bound (Overflow::kHoldBack).
  std::uint64_t HoldBacks() const { return m_holdBacks.load(); }

 private:
  void OnReceived(std::span<const std::uint8_t> bytes);
  void OnClosed(const std::error_code& why);
  void OnInputEnded();
  void OnDrained();
  // Waits until `least` bytes are in, the input ended or the deadline passed, and takes as many
  // as there are, up to the buffer's size.
  Read Take(std::span<std::uint8_t> buffer, std::size_t least, Clock::time_point deadline, std::size_t& taken);

  const Overflow m_overflow;
  const PeerEnd m_peerEnd;
  std::unique_ptr<TcpClient> m_client;
  mutable std::mutex m_lock;  // the connection, the input and the reason it closed
  std::condition_variable m_changed;
  std::shared_ptr<TcpConnection> m_connection;
  std::error_code m_closedBy;
  std::deque<std::uint8_t> m_input;
  bool m_heldBack = false;  // reading paused until the input is read down
  bool m_inputEnded = false;  // PeerEnd::kEndsInput: the peer sends no more
  std::atomic<bool> m_open{false};
  std::atomic<std::uint64_t> m_floodCloses{0};
  std::atomic<std::uint64_t> m_holdBacks{0};
};

}  // namespace lx::net
