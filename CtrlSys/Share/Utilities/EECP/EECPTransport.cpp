#include "Utilities/EECP/EECPTransport.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <utility>

using namespace lx::eecp;

namespace {

lx::lxep::StreamReader MakeReader() { return lx::lxep::StreamReader(kHeaderSize, kMaxFrameLength); }

std::error_code LastSystemError() { return {errno, std::system_category()}; }

bool SetOption(int fd, int level, int name) {
  const int on = 1;
  return ::setsockopt(fd, level, name, &on, sizeof on) == 0;
}

// A peer that stops reading fails a send after this long instead of holding the send lock.
bool BoundSends(int fd) {
  const timeval limit{5, 0};
  return ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit) == 0;
}

}  // namespace

std::shared_ptr<CEECPTransport> CEECPTransport::Connect(std::uint32_t address, std::uint16_t port,
                                                        std::error_code& error) {
  error.clear();
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = LastSystemError();
    return nullptr;
  }
  std::shared_ptr<CEECPTransport> transport(new CEECPTransport(fd));
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(address);
  int rc = 0;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  } while (rc != 0 && errno == EINTR);
  // Requests and the answers to the server's messages are small and go one after another: held
  // back for the acknowledgement of the one before, each would wait for the peer's delayed ACK.
  if (rc != 0 || !SetOption(fd, SOL_SOCKET, SO_KEEPALIVE) || !SetOption(fd, IPPROTO_TCP, TCP_NODELAY) ||
      !BoundSends(fd)) {
    error = LastSystemError();
    return nullptr;
  }
  return transport;
}

CEECPTransport::CEECPTransport(int fd) : m_fd(fd), m_reader(MakeReader()) {}

CEECPTransport::~CEECPTransport() { ::close(m_fd); }

void CEECPTransport::Shutdown() { ::shutdown(m_fd, SHUT_RDWR); }

std::error_code CEECPTransport::LastError() const {
  std::lock_guard lock(m_errorLock);
  return m_lastError;
}

CEECPTransport::Result CEECPTransport::ReadAvailable() {
  std::uint8_t chunk[16384];
  ssize_t n = 0;
  do {
    n = ::recv(m_fd, chunk, sizeof chunk, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n == 0) return kClosed;
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return kNothing;
    std::lock_guard lock(m_errorLock);
    m_lastError = LastSystemError();
    return kSocketError;
  }
  m_reader.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)));
  return kFrame;
}

CEECPTransport::Result CEECPTransport::TakeFrame(CEECPBuffer& buf) {
  if (m_reader.Broken()) {
    // A length outside 16..131071: nothing after it can be trusted as a frame boundary.
    buf.SetLength(0);
    m_reader = MakeReader();
    return kMalformed;
  }
  std::optional<std::vector<std::uint8_t>> frame = m_reader.Next();
  if (!frame) return kNothing;
  buf.SetLength(0);
  buf.Append(*frame);
  return IsSoundHeader(*frame) ? kFrame : kMalformed;
}

bool CEECPTransport::SendMessage(CEECPBuffer& buf) {
  std::lock_guard lock(m_sendLock);
  buf.SealLength();
  const std::uint8_t* next = buf.Data();
  std::size_t left = buf.Length();
  while (left > 0) {
    // No SIGPIPE for a peer that has gone: the failed send says so.
    const ssize_t n = ::send(m_fd, next, left, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::lock_guard errorLock(m_errorLock);
      m_lastError = LastSystemError();
      return false;
    }
    next += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}
