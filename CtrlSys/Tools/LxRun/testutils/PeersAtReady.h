// What an outside peer of each kind sends the controller the moment the run says "Ready.", and
// whether it is answered: a Probel controller's interrogate over TCP (SW-P-08 or SW-P-02), an
// ES-Bus master's frame on its serial line, the README's native-protocol example, and an R80 that
// answers the interface that connects out to it (the S-Bus interface).
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "Utilities/EsBus/EsBusFrame.h"
#include "Utilities/SwpProtocol/SwpFraming.h"

namespace lx::run::testing {

// Reads from `fd` until `answered` holds for what came, at most `limit`.
inline bool ReadUntil(int fd, const std::function<bool(const std::string&)>& answered, std::chrono::milliseconds limit) {
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!answered(received)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd ready{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) != 1) return false;
    char block[256];
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got <= 0) return false;
    received.append(block, static_cast<std::size_t>(got));
  }
  return true;
}

// A Probel controller on `port` of this host: connects, sends one interrogate of destination 4
// (from 0; SW-P-08: on matrix and level 0), and tells whether a tally answers it within 2 s.
inline bool ProbelInterrogateAnswered(std::uint16_t port, bool swp08) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // SW-P-02: 0xFF, interrogate (1), the destination's high and low bits, a 7-bit checksum.
  constexpr std::uint8_t kP2Interrogate = 0x01, kP2Tally = 0x03, kDestination = 4;
  const std::vector<std::uint8_t> request =
      swp08 ? lx::swp::BuildP8Frame(std::vector<std::uint8_t>{0x01, 0x00, 0x00, kDestination})
            : std::vector<std::uint8_t>{0xFF, kP2Interrogate, 0x00, kDestination,
                                        static_cast<std::uint8_t>(-(kP2Interrogate + kDestination) & 0x7F)};
  const std::string tally = swp08 ? std::string{char(lx::swp::kDle), char(lx::swp::kStx), char(0x03)}
                                  : std::string{char(0xFF), char(kP2Tally)};
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0 &&
                        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()) &&
                        ReadUntil(fd, [&tally](const std::string& got) { return got.find(tally) != std::string::npos; },
                                  std::chrono::seconds(2));
  ::close(fd);
  return answered;
}

// An ES-Bus master on the far end `device` of the interface's line: sends a read of the status
// field and tells whether the interface acknowledges it within 2 s (frames it sends meanwhile,
// its announcement among them, are skipped).
inline bool EsBusFrameAcknowledged(const std::string& device) {
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const std::vector<std::uint8_t> frame = lx::esbus::BuildFrame(std::vector<std::uint8_t>{0x22, 0x40});
  const auto acknowledged = [](const std::string& got) {
    for (std::size_t at = 0; at < got.size(); ++at) {
      const auto byte = static_cast<std::uint8_t>(got[at]);
      if (byte == lx::esbus::kAck) return true;
      if (byte == lx::esbus::kStx && at + 1 < got.size()) at += static_cast<std::uint8_t>(got[at + 1]) + 2;
    }
    return false;
  };
  const bool answered = ::write(fd, frame.data(), frame.size()) == static_cast<ssize_t>(frame.size()) &&
                        ReadUntil(fd, acknowledged, std::chrono::seconds(2));
  ::close(fd);
  return answered;
}

// The README's native-protocol example as a shell line (nc sends it, ends its sending and reads
// the answers for a second more), and the answers it gets from the demo site.
inline constexpr const char* kNativeExample =
    R"(printf '\x01N0BK\tE\tON01\x04\x01N0TD\tDST01\tSRC0242\x04' | nc -q 1 127.0.0.1 12345 | tr '\001\004\t' '<>,')";
inline constexpr const char* kNativeExampleAnswers = "<N0KB,E,ON,F8><N0ER,00,TD,D8>";

// A peer that an interface connects out to: listening on `port` of 127.0.0.1; -1 when it cannot be had.
inline int ListenAsPeer(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const int yes = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0 &&
      ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd, 4) == 0) {
    return fd;
  }
  if (fd >= 0) ::close(fd);
  return -1;
}

// An R80 on `listener` (ListenAsPeer) that answers as its protocol says: each connection the
// interface makes is taken and sent Primary Start, which makes the interface's link valid, and is
// held open; counted. On a thread of its own until destroyed, which closes the listener too.
class AnsweringR80 {
 public:
  explicit AnsweringR80(int listener) : m_listener(listener), m_thread([this] { Run(); }) {}
  ~AnsweringR80() {
    m_stop = true;
    m_thread.join();
    for (const int connection : m_connections) ::close(connection);
    ::close(m_listener);
  }
  AnsweringR80(const AnsweringR80&) = delete;
  AnsweringR80& operator=(const AnsweringR80&) = delete;

  int Connections() const { return m_count.load(); }

 private:
  void Run() {
    // A ROT16 Primary Start of station 1: length 6, type 0x22.
    constexpr std::uint8_t kPrimaryStart[] = {0, 6, 0, 0, 0x22, 1, 0, 0};
    while (!m_stop) {
      pollfd pending{m_listener, POLLIN, 0};
      if (::poll(&pending, 1, 100) != 1) continue;
      const int connection = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ::send(connection, kPrimaryStart, sizeof kPrimaryStart, MSG_NOSIGNAL);
      m_connections.push_back(connection);
      ++m_count;
    }
  }

  const int m_listener;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_count{0};
  std::vector<int> m_connections;  // the thread's
  std::thread m_thread;
};

}  // namespace lx::run::testing
