// Each case of a test program may move into a network namespace of its own: the process's shared
// network loop, which opens the sockets of the blocking links, moves with it each time, so that
// it reaches the ports of the case's own namespace.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "Platform/Net/SharedIoContext.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/TcpConnection.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

// A TCP listener on the loopback of the calling thread's namespace, on a port of its choice.
class LoopbackListener {
 public:
  LoopbackListener() : m_fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(m_fd, 4) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      return;
    }
    m_port = ntohs(address.sin_port);
  }
  ~LoopbackListener() {
    if (m_fd >= 0) ::close(m_fd);
  }
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  std::uint16_t Port() const { return m_port; }

 private:
  int m_fd;
  std::uint16_t m_port = 0;
};

TEST(PrivateNetworkNamespace, TheSharedNetworkLoopReachesThePortsOfEachNewNamespace) {
  for (int entry = 1; entry <= 3; ++entry) {
    std::string why;
    if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
    const LoopbackListener listener;
    ASSERT_NE(listener.Port(), 0) << "entry " << entry;
    lx::net::TcpClient client(lx::net::SharedIoContext());
    auto [error, connection] =
        client.ConnectAndWait({lx::net::kLoopbackAddress, listener.Port()}, std::chrono::seconds(5));
    EXPECT_FALSE(error) << "entry " << entry << ": " << error.message();
    if (connection) connection->Close();
  }
}

}  // namespace
