// lx::net::UdpLink: a datagram socket for code that sends and then waits for an answer on the
// calling thread. What arrives waits in a bounded queue until read; past the bound a datagram
// is dropped and counted. A receive failure ends receiving and is answered to the next read.
// The links share one loop (SharedIoContext) unless given another; a call waits for its own
// completion only, with no lock held that the loop takes (so never from a handler of that loop).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <system_error>
#include <vector>

#include "Platform/Net/IoContext.h"
#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/UdpSocket.h"

namespace lx::net {

class UdpLink {
 public:
  using Clock = std::chrono::steady_clock;
  enum class Read { kData, kTimedOut, kFailed };
  // Datagrams received and not yet read, at most.
  static constexpr std::size_t kQueueLimit = 256;

  explicit UdpLink(IoContext& context = SharedIoContext());
  ~UdpLink();
  UdpLink(const UdpLink&) = delete;
  UdpLink& operator=(const UdpLink&) = delete;

  // Opens (an open socket closed first, its queue dropped) and starts receiving.
  std::error_code Open(const UdpOptions& options);
  void Close();
  bool IsOpen() const { return m_open.load(); }
  std::error_code SendTo(std::span<const std::uint8_t> bytes, const Ipv4Endpoint& to);
  // The next datagram into `buffer` (its start when longer), its whole length in `size`;
  // kFailed once receiving ended on an error (FailedBy) or the socket is closed.
  Read Receive(std::span<std::uint8_t> buffer, std::size_t& size, Clock::time_point deadline);
  // The same, with the datagram's sender in `from`.
  Read Receive(std::span<std::uint8_t> buffer, std::size_t& size, Ipv4Endpoint& from, Clock::time_point deadline);
  std::error_code FailedBy() const;
  Ipv4Endpoint Local() const;
  // Datagrams dropped because the queue was full.
  std::uint64_t Dropped() const { return m_dropped.load(); }

 private:
  struct Queued {
    Ipv4Endpoint from;
    std::vector<std::uint8_t> bytes;
  };
  void OnReceived(const Datagram& datagram);
  void OnFailed(const std::error_code& error);

  UdpSocket m_socket;
  mutable std::mutex m_lock;  // the queue and the failure
  std::condition_variable m_changed;
  std::deque<Queued> m_queue;
  std::error_code m_failedBy;
  std::atomic<bool> m_open{false};
  std::atomic<std::uint64_t> m_dropped{0};
};

}  // namespace lx::net
