// A device-discovery endpoint: one UDP socket and its receive thread. As a responder (port
// 49999) it answers every request with its own device type; as a querier (any port) it sends
// requests, by unicast or by directed broadcast on every interface, and collects the answers.
#pragma once

#include <asio.hpp>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "Utilities/Discovery/DiscoveryMessages.h"

namespace lx::discovery {

struct DiscoveryAnswer {
  std::uint32_t address = 0;  // the replier, host order
  std::uint32_t flag = 0;
  std::uint32_t deviceType = 0;
};

class DiscoveryEndpoint {
 public:
  // Answers kept per query; later ones are dropped.
  static constexpr std::size_t kMaxAnswers = 200;

  DiscoveryEndpoint() = default;
  // Ends the receive thread.
  ~DiscoveryEndpoint();
  DiscoveryEndpoint(const DiscoveryEndpoint&) = delete;
  DiscoveryEndpoint& operator=(const DiscoveryEndpoint&) = delete;

  // Opens the socket on every local address and starts the thread; false when the port cannot
  // be bound (the endpoint then neither answers nor asks). A second start does nothing.
  bool StartResponder(std::uint16_t port = kPort);
  bool StartQuerier();
  // 0: requests are not answered (the value until it is set).
  void SetOwnDeviceType(std::uint32_t type);

  // Sends one request to the address (host order) and collects the answers that arrive within
  // `wait`, one per replying address, in arrival order.
  std::vector<DiscoveryAnswer> Query(std::uint32_t address, std::chrono::milliseconds wait,
                                     std::uint16_t port = kPort);
  // The same by directed broadcast on every interface in turn, answers added up.
  std::vector<DiscoveryAnswer> QueryAllNetworks(std::chrono::milliseconds wait);

 private:
  bool Start(std::uint16_t port);
  void Receive();
  void Handle(const DiscoveryMessage& message, const asio::ip::udp::endpoint& from);
  void SendTo(std::vector<std::uint8_t> bytes, const asio::ip::udp::endpoint& to);

  asio::io_context m_io;
  asio::ip::udp::socket m_socket{m_io};
  asio::ip::udp::endpoint m_sender;
  std::array<std::uint8_t, kMaxDatagram + 1> m_buffer{};
  std::thread m_thread;

  std::mutex m_lock;  // the answers, the device type and the sequence counter
  std::vector<DiscoveryAnswer> m_answers;
  std::uint32_t m_ownDeviceType = 0;
  std::uint32_t m_sequence = 0;
};

// The query side as the configuration tool uses it: a few unicast attempts per address.
class CLxepDeviceDiscovery {
 public:
  // The first call starts the querier and keeps the wait and the number of attempts.
  void Init(std::chrono::milliseconds wait, int attempts);
  // Up to the given attempts, until one brings an answer.
  bool Ask(std::uint32_t address);
  // The first answer's device type, when valid.
  bool GetDeviceType(std::uint32_t address, std::uint32_t& type);
  bool IsDeviceType(std::uint32_t address, std::uint32_t type, bool& match);
  // The position in `types` of the first answer's valid device type that is listed there.
  bool FindDeviceType(std::uint32_t address, const std::vector<std::uint32_t>& types, std::size_t& index);

 private:
  DiscoveryEndpoint m_endpoint;
  std::vector<DiscoveryAnswer> m_results;
  bool m_initialised = false;
  std::chrono::milliseconds m_wait{0};
  int m_attempts = 0;
};

}  // namespace lx::discovery
