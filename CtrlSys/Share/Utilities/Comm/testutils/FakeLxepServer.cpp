#include "Utilities/Comm/testutils/FakeLxepServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "Utilities/Comm/LxepFrame.h"

namespace lx::testing {

std::vector<std::uint8_t> LxepMessage(std::uint32_t code, std::vector<std::uint32_t> words,
                                      std::uint32_t source, std::uint32_t sequence) {
  std::vector<std::uint32_t> all{source, sequence,
                                 static_cast<std::uint32_t>(16 + 4 * words.size()), code};
  all.insert(all.end(), words.begin(), words.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : all) {
    bytes.insert(bytes.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                               static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
  }
  return bytes;
}

std::vector<std::uint8_t> LxepReply(std::uint32_t code, std::uint32_t answered,
                                    std::vector<std::uint32_t> fields) {
  fields.insert(fields.begin(), answered);
  return LxepMessage(code, std::move(fields));
}

FakeLxepServer::FakeLxepServer(Handler handler, std::uint16_t port, std::uint32_t address)
    : m_handler(std::move(handler)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Also on a port the system chooses: a server started again on the port of an earlier one must
  // bind while the earlier one's connections still close (they carry the option from their listener).
  const int reuse = 1;
  if (m_listen >= 0) ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(address);
  sa.sin_port = htons(port);
  socklen_t len = sizeof sa;
  if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 ||
      ::listen(m_listen, 4) != 0 ||
      ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&sa), &len) != 0) {
    throw std::runtime_error("FakeLxepServer: cannot listen on port " + std::to_string(port));
  }
  m_port = ntohs(sa.sin_port);
  m_thread = std::thread([this] { Run(); });
}

FakeLxepServer::~FakeLxepServer() {
  m_stop = true;
  m_thread.join();
  ::close(m_listen);
}

std::vector<LxepRequest> FakeLxepServer::Requests() const {
  std::lock_guard lock(m_mutex);
  return m_requests;
}

void FakeLxepServer::Run() {
  while (!m_stop) {
    pollfd pfd{m_listen, POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    ++m_connections;
    Serve(fd);
    ::close(fd);
  }
}

void FakeLxepServer::Serve(int fd) {
  lx::lxep::StreamReader reader;
  std::vector<std::uint8_t> chunk(4096);
  while (!m_stop && !reader.Broken()) {
    pollfd pfd{fd, POLLIN, 0};
    if (::poll(&pfd, 1, 20) <= 0) continue;
    const ssize_t n = ::recv(fd, chunk.data(), chunk.size(), 0);
    if (n <= 0) return;
    reader.Feed({chunk.data(), static_cast<std::size_t>(n)});
    while (auto message = reader.Next()) {
      LxepRequest request;
      request.source = lx::lxep::WordAt(*message, 0);
      request.sequence = lx::lxep::WordAt(*message, 1);
      request.length = lx::lxep::WordAt(*message, 2);
      request.code = lx::lxep::WordAt(*message, 3);
      for (std::size_t i = 4; i < message->size() / 4; ++i) {
        request.body.push_back(lx::lxep::WordAt(*message, i));
      }
      {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
      }
      bool first = true;
      for (const auto& write : m_handler(request)) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        first = false;
        if (write.empty()) return;  // an empty write closes the connection
        if (::send(fd, write.data(), write.size(), MSG_NOSIGNAL) < 0) return;
      }
    }
  }
}

}  // namespace lx::testing
