// Inside the network layer only: the Asio side of a TcpConnection, made by the acceptor and the
// client.
#pragma once

#include <array>
#include <atomic>
#include <deque>

#include "Platform/Net/IoContextImpl.h"
#include "Platform/Net/TcpConnection.h"

namespace lx::net {

struct TcpConnection::Impl : std::enable_shared_from_this<TcpConnection::Impl> {
  // `openCount`: the acceptor's count of open connections, taken down once this one ends.
  Impl(IoContext& context, asio::ip::tcp::socket socket, std::shared_ptr<std::atomic<std::size_t>> openCount);

  void Read();
  void Write();
  // Loop thread: ends the connection once; `notify` calls the closed handler.
  void End(const std::error_code& why, bool notify);

  IoContext& context;
  asio::ip::tcp::socket socket;
  Ipv4Endpoint peer;
  Ipv4Endpoint local;
  std::shared_ptr<std::atomic<std::size_t>> openCount;

  // Loop thread only.
  Handlers handlers;
  bool ended = false;
  bool started = false;
  bool reading = false;
  bool inputDone = false;  // the peer's half-close was reported: nothing more to read
  bool writing = false;
  std::deque<std::vector<std::uint8_t>> queue;
  std::array<std::uint8_t, 16384> chunk{};

  // Any thread.
  std::atomic<bool> open{true};
  std::atomic<bool> paused{false};
  std::atomic<std::size_t> queuedBytes{0};
  std::atomic<std::size_t> sendLimit{kDefaultSendLimit};
  std::atomic<std::uint64_t> refusedSends{0};
};

Ipv4Endpoint ToEndpoint(const asio::ip::tcp::endpoint& endpoint);
asio::ip::tcp::endpoint ToAsio(const Ipv4Endpoint& endpoint);

}  // namespace lx::net
