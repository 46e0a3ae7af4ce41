// The listener against real sockets: each connection it accepts carries the lifetime its owner
// chose, and one without keep-alive has none; a slot serves one peer at a time.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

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

int Connect(std::uint16_t port) {
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  const timeval limit{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return client;
}

// What a client hears next: a byte (1), the end of its connection (0) or nothing within 5 s (-1).
int Hears(int client) {
  char byte = 0;
  const ssize_t received = ::recv(client, &byte, 1, 0);
  return received > 0 ? 1 : static_cast<int>(received);
}

// Connects to the listener and returns the peer it handed over (the socket left open).
CTcpListener::Peer AcceptOne(const CTcpListener::Lifetime& lifetime) {
  std::promise<CTcpListener::Peer> accepted;
  CTcpListener listener(
      lifetime, [](const CTcpListener::Peer&) { return 0; },
      [&](const CTcpListener::Peer& peer, int, bool) {
        accepted.set_value(peer);
        return std::unique_ptr<CTcpListener::Connection>();
      },
      {});
  int error = 0;
  EXPECT_TRUE(listener.Start("127.0.0.1", 0, &error)) << error;
  const int client = Connect(listener.Port());
  auto future = accepted.get_future();
  EXPECT_EQ(future.wait_for(5s), std::future_status::ready);
  ::close(client);
  return future.get();
}

// The owner's side of a served peer: it greets the peer and closes the socket when ended.
class Greeted final : public CTcpListener::Connection {
 public:
  explicit Greeted(int fd) : m_fd(fd) { (void)!::send(m_fd, "!", 1, MSG_NOSIGNAL); }
  ~Greeted() override { ::close(m_fd); }

 private:
  const int m_fd;
};

// A listener whose owner serves each peer in the slot its client port's place in `slots` names
// (a peer not named is refused), and notes which slots replaced a connection.
class SlottedListener {
 public:
  SlottedListener()
      : m_listener(
            {},
            [this](const CTcpListener::Peer& peer) -> std::optional<int> {
              const std::lock_guard lock(m_lock);
              const auto found = m_slots.find(peer.port);
              if (found == m_slots.end()) return std::nullopt;
              return found->second;
            },
            [this](const CTcpListener::Peer& peer, int slot, bool replaced) {
              const std::lock_guard lock(m_lock);
              if (replaced) m_replaced.push_back(slot);
              return std::make_unique<Greeted>(peer.fd);
            },
            {}) {
    int error = 0;
    EXPECT_TRUE(m_listener.Start("127.0.0.1", 0, &error)) << error;
  }

  // A client served in `slot` (-1: refused), once the listener has handed it on.
  int Client(int slot) {
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(client, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    socklen_t length = sizeof local;
    ::getsockname(client, reinterpret_cast<sockaddr*>(&local), &length);
    if (slot >= 0) {
      const std::lock_guard lock(m_lock);
      m_slots[ntohs(local.sin_port)] = slot;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_listener.Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const timeval limit{5, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // A served client is greeted; a refused one hears its end.
    EXPECT_EQ(Hears(client), slot >= 0 ? 1 : 0);
    m_clients.push_back(client);
    return client;
  }

  // The listener holds a connection once its owner's Serve returned, which may be a moment after
  // the peer was greeted: waits (5 s at most) for the count.
  std::size_t ConnectionsOnceSettled(std::size_t expected) {
    const auto limit = std::chrono::steady_clock::now() + 5s;
    while (m_listener.Connections() != expected && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
    return m_listener.Connections();
  }

  std::vector<int> Replaced() {
    const std::lock_guard lock(m_lock);
    return m_replaced;
  }
  CTcpListener& Listener() { return m_listener; }

  ~SlottedListener() {
    m_listener.Stop();
    for (const int client : m_clients) ::close(client);
  }

 private:
  std::mutex m_lock;
  std::map<std::uint16_t, int> m_slots;  // client port -> slot
  std::vector<int> m_replaced;
  std::vector<int> m_clients;
  CTcpListener m_listener;
};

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

TEST(TcpListener, ANewerPeerInASlotEndsTheEarlierOneWhileOtherSlotsServeOn) {
  SlottedListener listener;
  const int first = listener.Client(0);
  const int other = listener.Client(1);
  const int newer = listener.Client(0);
  EXPECT_EQ(Hears(first), 0);  // ended before the newer one was greeted
  EXPECT_EQ(listener.Replaced(), (std::vector<int>{0}));
  EXPECT_EQ(listener.ConnectionsOnceSettled(2), 2u);

  listener.Client(-1);  // a refused peer leaves the slots as they were
  EXPECT_EQ(listener.Listener().Connections(), 2u);

  EXPECT_TRUE(listener.Listener().EndConnection(1));
  EXPECT_FALSE(listener.Listener().EndConnection(1));
  EXPECT_EQ(Hears(other), 0);
  listener.Listener().Stop();  // the rest end with the listener
  EXPECT_EQ(Hears(newer), 0);
  EXPECT_EQ(listener.Listener().Connections(), 0u);
}

}  // namespace
