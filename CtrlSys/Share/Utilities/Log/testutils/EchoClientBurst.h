// A burst of telnet-echo clients for tests and benchmarks: `count` clients connect at once to a
// loopback port, and each waits until the echo answers it (the first bytes of its history, or the
// close of a client beyond the echo's bound).
#pragma once

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lx::testing {

// The clients the echo answered within `limit`.
inline std::size_t ConnectAtOnceAndCountAnswers(std::uint16_t port, std::size_t count,
                                                std::chrono::steady_clock::duration limit) {
  asio::io_context io;
  const asio::ip::tcp::endpoint echo{asio::ip::address_v4::loopback(), port};
  std::vector<std::unique_ptr<asio::ip::tcp::socket>> clients;
  std::array<char, 64> ignored{};
  std::size_t answered = 0;
  for (std::size_t i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<asio::ip::tcp::socket>(io));
    asio::ip::tcp::socket& client = *clients.back();
    client.async_connect(echo, [&](const asio::error_code& error) {
      if (error) return;
      client.async_read_some(asio::buffer(ignored), [&](const asio::error_code&, std::size_t) { ++answered; });
    });
  }
  io.run_for(limit);
  return answered;
}

}  // namespace lx::testing
