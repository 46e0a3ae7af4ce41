/*
 * Runs a server that has no applications on loopback addresses and checks where it listens, how it
 * treats a caller it does not know and that a bad address fails its start. Connect picks the
 * address a caller comes from, and ClosedUnanswered takes over that descriptor and closes it.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ExternalItf/NativeProtocol/NpServer.h"

namespace lx::np {
namespace {

// A TCP connection from `source` to `target`:`port`; -1 when refused.
int Connect(const char* source, const char* target, std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  inet_pton(AF_INET, source, &local.sin_addr);
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_port = htons(port);
  inet_pton(AF_INET, target, &remote.sin_addr);
  // Binding first fixes the address the server sees; the local port stays 0, so the system picks
  // one.
  if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the server closes the connection (within 10 s) without sending anything.
bool ClosedUnanswered(int fd) {
  pollfd wait{fd, POLLIN, 0};
  char byte = 0;
  // Only an orderly close makes recv return 0; a byte, a reset or a timeout counts as not closed.
  // For -1 from Connect, poll ignores the descriptor and the result is false after 10 s.
  const bool closed = poll(&wait, 1, 10000) == 1 && recv(fd, &byte, 1, 0) == 0;
  close(fd);
  return closed;
}

TEST(NpServer, ListensOnTheConfiguredAddressOnlyAndClosesStrangers) {
  // Declared before the server, so that both outlive it and its log callback.
  std::mutex lock;
  std::vector<std::string> logged;
  NpServerSettings settings;
  settings.listenAddress = "127.0.0.2";
  settings.port = 0;
  NpServer server({}, settings, [&](std::int32_t, LxLocalLogMode, const std::string& text) {
    std::lock_guard held(lock);
    logged.push_back(text);
  });
  ASSERT_TRUE(server.Start());
  const std::uint16_t port = server.BoundPort();
  ASSERT_NE(port, 0);
  EXPECT_EQ(Connect("127.0.0.1", "127.0.0.1", port), -1);  // not listening there
  const int stranger = Connect("127.0.0.3", "127.0.0.2", port);
  ASSERT_GE(stranger, 0);
  EXPECT_TRUE(ClosedUnanswered(stranger));
  // The second refusal within the minute is counted, not written.
  EXPECT_TRUE(ClosedUnanswered(Connect("127.0.0.3", "127.0.0.2", port)));
  std::size_t refusals = 0;
  std::lock_guard held(lock);
  for (const std::string& line : logged) {
    if (line.rfind("NP Service App IP Addresses don't match: Remote IP: [127.0.0.3]", 0) == 0) ++refusals;
  }
  EXPECT_EQ(refusals, 1u);
}

TEST(NpServer, AnAddressThatCannotBeHadFailsTheStart) {
  NpServerSettings settings;
  settings.listenAddress = "not an address";
  settings.port = 0;
  NpServer server({}, settings, [](std::int32_t, LxLocalLogMode, const std::string&) {});
  EXPECT_FALSE(server.Start());
}

}  // namespace
}  // namespace lx::np
