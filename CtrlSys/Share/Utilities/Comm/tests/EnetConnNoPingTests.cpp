// A TCP open where echoes are forbidden to the caller, as on hosts and containers with the
// kernel's default net.ipv4.ping_group_range and no CAP_NET_RAW: the echo tells nothing about the
// peer, so the open goes on and connects, and a refusal is the peer's. The connection's echo
// answers "not permitted" here, whatever this host allows; the other connection tests make the
// echo answer (LX_PING_ALWAYS_ANSWERS) and so cannot see this rule.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "Platform/Net/Ping.h"
#include "Utilities/Comm/EnetConnection.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// A loopback port bound and not listening: a connection to it is refused.
class RefusingPort {
 public:
  RefusingPort() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = kLoopback;
    socklen_t length = sizeof address;
    if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
      m_port = ntohs(address.sin_port);
  }
  ~RefusingPort() {
    if (m_fd >= 0) ::close(m_fd);
  }
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  std::uint16_t Port() const { return m_port; }

 private:
  int m_fd;
  std::uint16_t m_port = 0;
};

TEST(TcpOpenWhereEchoesAreForbidden, ConnectsWithoutTheEchoAndAFailedOpenIsThePeers) {
  lx::testing::FakeLxepServer peer([](const lx::testing::LxepRequest&) { return lx::testing::FakeLxepServer::Writes{}; });
  RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);

  int notices = 0;
  int echoes = 0;
  const auto open = [&](std::uint16_t port, std::string& text) {
    CEnetConnection connection;
    connection.SetEcho([&](std::uint32_t, std::uint32_t) {
      ++echoes;
      return lx::PingResult::kNotPermitted;
    });
    connection.SetHostNotice([&](const std::string&) { ++notices; });
    CEnetConnectionStatus status;
    const bool ok = connection.OpenTcp(port, kLoopback, 0, status) && connection.IsOpen();
    text = status.GetText();
    return ok;
  };
  std::string peerText, refusalText;
  EXPECT_TRUE(open(peer.Port(), peerText)) << peerText;
  EXPECT_FALSE(open(refusing.Port(), refusalText));
  EXPECT_EQ(refusalText, "Connection to host refused.");
  EXPECT_EQ(echoes, 2) << "each open asks the echo first";
  EXPECT_EQ(notices, 1) << "the host's rule is told, once a process";
}

}  // namespace
