// A hardware panel for tests: its own UDP socket on a loopback address, sending panel messages
// to the server and reading what the server sends back, with bounded waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lx::panel::testing {

struct Datagram {
  std::uint16_t seq = 0;
  std::uint16_t code = 0;
  std::vector<std::uint8_t> payload;
};

class ScriptedPanel {
 public:
  // A socket on `address` (any loopback address), port chosen by the system.
  explicit ScriptedPanel(std::uint16_t serverPort, const std::string& address = "127.0.0.1")
      : m_serverPort(serverPort) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
      throw std::runtime_error("the scripted panel's socket could not be bound");
    }
    socklen_t length = sizeof local;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_address = local.sin_addr.s_addr;
    m_port = ntohs(local.sin_port);
  }
  ~ScriptedPanel() { ::close(m_fd); }
  ScriptedPanel(const ScriptedPanel&) = delete;
  ScriptedPanel& operator=(const ScriptedPanel&) = delete;

  std::uint32_t Address() const { return m_address; }  // network order
  std::uint16_t Port() const { return m_port; }

  // Raw bytes to the server's receive port.
  void SendRaw(const std::vector<std::uint8_t>& bytes) const {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(m_serverPort);
    ::sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  void Send(std::uint16_t code, const std::vector<std::uint8_t>& payload, std::uint16_t seq = 0x1234) const {
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(seq >> 8), static_cast<std::uint8_t>(seq),
                                       static_cast<std::uint8_t>(code >> 8), static_cast<std::uint8_t>(code)};
    const auto length = static_cast<std::uint32_t>(payload.size());
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(length >> shift));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    SendRaw(bytes);
  }

  // The start-up announcement: the panel ID, and the type byte unless it is omitted.
  void Announce(std::int32_t panelId, std::optional<std::uint8_t> typeCode) const {
    std::vector<std::uint8_t> payload;
    for (int shift = 24; shift >= 0; shift -= 8) payload.push_back(static_cast<std::uint8_t>(panelId >> shift));
    if (typeCode) payload.push_back(*typeCode);
    Send(305, payload);
  }

  // The next datagram within `timeout`.
  std::optional<Datagram> Receive(std::chrono::milliseconds timeout) const {
    pollfd ready{m_fd, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(timeout.count())) <= 0) return std::nullopt;
    std::uint8_t buffer[2048];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (n < 8) return std::nullopt;
    Datagram d;
    d.seq = static_cast<std::uint16_t>((buffer[0] << 8) | buffer[1]);
    d.code = static_cast<std::uint16_t>((buffer[2] << 8) | buffer[3]);
    d.payload.assign(buffer + 8, buffer + n);
    return d;
  }

  // The next datagram of `code` within `timeout`, skipping others (polls, acknowledgements).
  std::optional<Datagram> WaitFor(std::uint16_t code, std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      std::optional<Datagram> d = Receive(left);
      if (!d || d->code == code) return d;
    }
  }

 private:
  int m_fd = -1;
  std::uint16_t m_serverPort;
  std::uint32_t m_address = 0;
  std::uint16_t m_port = 0;
};

}  // namespace lx::panel::testing
