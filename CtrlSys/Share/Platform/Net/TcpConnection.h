// lx::net::TcpConnection: one TCP connection, from a TcpAcceptor or a TcpClient. Its handlers
// run on the loop thread; Send and Close may be called from any thread. What waits to be sent is
// bounded: a Send past the bound is refused and counted, never queued.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <system_error>
#include <vector>

#include "Platform/Net/Endpoint.h"

namespace lx::net {

class TcpConnection {
 public:
  struct Handlers {
    std::function<void(std::span<const std::uint8_t> bytes)> received;
    // The peer or an error ended the connection (not called after the owner's Close).
    std::function<void(const std::error_code& why)> closed;
  };
  static constexpr std::size_t kDefaultSendLimit = 1 << 20;  // bytes waiting to be sent

  struct Impl;
  explicit TcpConnection(std::shared_ptr<Impl> impl);
  // Closes, without calling the closed handler.
  ~TcpConnection();
  TcpConnection(const TcpConnection&) = delete;
  TcpConnection& operator=(const TcpConnection&) = delete;

  // Starts reading; until then nothing is received.
  void Start(Handlers handlers, std::size_t sendLimit = kDefaultSendLimit);
  // False (and counted) when closed or when the bytes would pass the bound.
  bool Send(std::vector<std::uint8_t> bytes);
  void Close();

  bool IsOpen() const;
  Ipv4Endpoint Peer() const;
  Ipv4Endpoint Local() const;
  std::uint64_t RefusedSends() const;

 private:
  std::shared_ptr<Impl> m_impl;
};

}  // namespace lx::net
