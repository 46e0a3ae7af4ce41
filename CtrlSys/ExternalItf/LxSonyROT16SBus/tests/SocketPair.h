// A connected pair of loopback TCP sockets for the message tests: the test is the peer on one
// end, the code under test reads or writes the other.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lx::sbus::test {

// A listening loopback socket on a free port.
class Listener {
 public:
  Listener() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_fd, 4);
    socklen_t size = sizeof address;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
  }
  ~Listener() { ::close(m_fd); }
  std::uint16_t Port() const { return m_port; }
  int Accept() { return ::accept(m_fd, nullptr, nullptr); }

 private:
  int m_fd = -1;
  std::uint16_t m_port = 0;
};

struct SocketPair {
  SocketPair() {
    Listener listener;
    local = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(listener.Port());
    ::connect(local, reinterpret_cast<sockaddr*>(&address), sizeof address);
    peer = listener.Accept();
  }
  ~SocketPair() {
    ::close(local);
    ClosePeer();
  }
  void PeerSends(const std::vector<std::uint8_t>& bytes) const { ::send(peer, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
  std::vector<std::uint8_t> PeerReads(std::size_t count) const {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
      const ssize_t n = ::recv(peer, bytes.data() + done, count - done, 0);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
  }
  void ClosePeer() {
    if (peer >= 0) ::close(peer);
    peer = -1;
  }

  int local = -1;
  int peer = -1;
};

}  // namespace lx::sbus::test
