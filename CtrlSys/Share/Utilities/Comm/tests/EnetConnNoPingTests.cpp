// A TCP open where echoes are forbidden to the caller, as on hosts and containers with the
// kernel's default net.ipv4.ping_group_range and no CAP_NET_RAW: the echo tells nothing about the
// peer, so the open goes on and connects, and a refusal is the peer's. The other connection
// tests make the echo answer (LX_PING_ALWAYS_ANSWERS) and so cannot see this rule.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "Platform/Net/Ping.h"
#include "Platform/Registry/testutils/TempRegistry.h"
#include "Utilities/Comm/EnetConnection.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// Capabilities belong to a thread: the calling thread alone loses CAP_NET_RAW (the raw ICMP
// socket), the rest of the test process keeps it.
bool DropRawSocketsOnThisThread() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
  return ::syscall(SYS_capset, &header, data) == 0;
}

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

struct Opened {
  bool pingForbidden = false;
  bool toPeer = false, toRefusingPort = false;
  std::string peerText, refusalText;
  int notices = 0;
  std::chrono::milliseconds took{0};
};

TEST(TcpOpenWhereEchoesAreForbidden, ConnectsWithoutTheEchoAndAFailedOpenIsThePeers) {
  ::unsetenv("LX_PING_ALWAYS_ANSWERS");  // another case of this program may have set it
  lx::testing::TempRegistry registry;    // and no switch in the registry either
  lx::testing::FakeLxepServer peer([](const lx::testing::LxepRequest&) { return lx::testing::FakeLxepServer::Writes{}; });
  RefusingPort refusing;
  ASSERT_NE(refusing.Port(), 0);

  Opened opened;
  std::thread([&] {
    if (!DropRawSocketsOnThisThread()) return;
    opened.pingForbidden = lx::PingIpv4(kLoopback, 200) == lx::PingResult::kNotPermitted;
    if (!opened.pingForbidden) return;
    const auto open = [&](std::uint16_t port, std::string& text) {
      CEnetConnection connection;
      connection.SetHostNotice([&](const std::string&) { ++opened.notices; });
      CEnetConnectionStatus status;
      const bool ok = connection.OpenTcp(port, kLoopback, 0, status) && connection.IsOpen();
      text = status.GetText();
      return ok;
    };
    const auto start = std::chrono::steady_clock::now();
    opened.toPeer = open(peer.Port(), opened.peerText);
    opened.toRefusingPort = open(refusing.Port(), opened.refusalText);
    opened.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  }).join();
  if (!opened.pingForbidden) GTEST_SKIP() << "echoes are permitted to this process's groups on this host";

  EXPECT_TRUE(opened.toPeer) << opened.peerText;
  EXPECT_FALSE(opened.toRefusingPort);
  EXPECT_EQ(opened.refusalText, "Connection to host refused.");
  EXPECT_EQ(opened.notices, 1) << "the host's rule is told, once a process";
  EXPECT_LT(opened.took, std::chrono::milliseconds(CEnetConnection::kPingTimeoutMs)) << "no wait for an echo";
}

}  // namespace
