// The listener against real sockets: each connection it accepts carries the lifetime its owner
// chose, and one without keep-alive has none.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "TcpListener.h"

namespace {

using lx::extitf::CTcpListener;
using namespace std::chrono_literals;

int IntOption(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
  return value;
}

// Connects to the listener and returns the peer it handed over.
CTcpListener::Peer AcceptOne(const CTcpListener::Lifetime& lifetime) {
  std::promise<CTcpListener::Peer> accepted;
  CTcpListener listener(lifetime, [&](const CTcpListener::Peer& peer) { accepted.set_value(peer); }, {});
  int error = 0;
  EXPECT_TRUE(listener.Start("127.0.0.1", 0, &error)) << error;
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(listener.Port());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  auto future = accepted.get_future();
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  ::close(client);
  return future.get();
}

struct LifetimeCase {
  const char* name;
  CTcpListener::Lifetime lifetime;
};

TEST(TcpListener, EachAcceptedConnectionCarriesTheOwnersLifetime) {
  CTcpListener::Lifetime probed;
  probed.keepAliveIdle = 30s;
  probed.keepAliveInterval = 10s;
  probed.keepAliveProbes = 3;
  probed.sendTimeout = 2s;
  probed.noDelay = true;
  CTcpListener::Lifetime idle;
  idle.idleLimit = 320000ms;
  for (const LifetimeCase& c : {LifetimeCase{"kept alive", probed}, LifetimeCase{"idle limit only", idle}}) {
    SCOPED_TRACE(c.name);
    const CTcpListener::Peer peer = AcceptOne(c.lifetime);
    ASSERT_GE(peer.fd, 0);
    EXPECT_EQ(peer.addressText, "127.0.0.1");
    EXPECT_EQ(peer.idleLimit, c.lifetime.idleLimit);
    const bool keptAlive = c.lifetime.keepAliveIdle.count() > 0;
    EXPECT_EQ(IntOption(peer.fd, SOL_SOCKET, SO_KEEPALIVE) != 0, keptAlive);
    EXPECT_EQ(IntOption(peer.fd, IPPROTO_TCP, TCP_NODELAY) != 0, c.lifetime.noDelay);
    if (keptAlive) {
      EXPECT_EQ(IntOption(peer.fd, IPPROTO_TCP, TCP_KEEPIDLE), 30);
      EXPECT_EQ(IntOption(peer.fd, IPPROTO_TCP, TCP_KEEPINTVL), 10);
      EXPECT_EQ(IntOption(peer.fd, IPPROTO_TCP, TCP_KEEPCNT), 3);
    }
    timeval sendTimeout{};
    socklen_t length = sizeof sendTimeout;
    ASSERT_EQ(::getsockopt(peer.fd, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, &length), 0);
    EXPECT_EQ(sendTimeout.tv_sec, c.lifetime.sendTimeout.count());
    ::close(peer.fd);
  }
}

}  // namespace
