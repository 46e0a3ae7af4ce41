// lx::net::TcpClient: connects to a TCP peer within a deadline. A peer that never answers (its
// SYNs dropped) fails with std::errc::timed_out once the deadline has passed, not after the
// kernel's minutes of retries. An attempt that the loop's stop leaves without an outcome (or made
// while the loop does not run) fails with std::errc::operation_canceled at once.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <system_error>
#include <utility>

#include "Platform/Net/Endpoint.h"
#include "Platform/Net/IoContext.h"
#include "Platform/Net/TcpConnection.h"

namespace lx::net {

class TcpClient {
 public:
  // Runs once on the loop thread: the connection (not yet started), or null with the reason.
  using Done = std::function<void(const std::error_code& error, std::shared_ptr<TcpConnection> connection)>;

  explicit TcpClient(IoContext& context);
  // Cancels an attempt under way: its handler does not run after the destructor returns.
  ~TcpClient();
  TcpClient(const TcpClient&) = delete;
  TcpClient& operator=(const TcpClient&) = delete;

  // Any thread. An attempt already under way is cancelled and its handler never runs.
  void Connect(const Ipv4Endpoint& remote, std::chrono::milliseconds deadline, Done done);
  // The same, waiting on the calling thread for the outcome (so never from a handler of the
  // client's loop): the connection (not yet started), or null with the reason.
  std::pair<std::error_code, std::shared_ptr<TcpConnection>> ConnectAndWait(const Ipv4Endpoint& remote,
                                                                             std::chrono::milliseconds deadline);
  void Cancel();

  struct Impl;

 private:
  IoContext& m_context;
  std::shared_ptr<Impl> m_impl;
  std::uint64_t m_stopHook;
};

}  // namespace lx::net
