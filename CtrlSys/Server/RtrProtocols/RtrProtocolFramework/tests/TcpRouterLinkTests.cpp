// The TCP link of the router plug-ins against a router played on a real loopback socket, and
// the address grammar of their init strings.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "RtrProtocolFramework/RtrProtocolTcpDevice.h"
#include "RtrProtocolFramework/TcpRouterLink.h"

namespace {

using lx::rtrprotocol::CTcpRouterLink;
using Read = CTcpRouterLink::Read;
using namespace std::chrono_literals;

TEST(TcpRouterAddress, TheEFormAndTheBareAddress) {
  struct Case {
    std::string text;
    const char* address;  // null: refused
    std::optional<std::uint32_t> timeoutMs;
  } cases[] = {
      {"E,10.1.2.3", "10.1.2.3", std::nullopt},
      {"e,10.1.2.3,t700", "10.1.2.3", 700},
      {"E,10.1.2.3,T", "10.1.2.3", 0},
      {"10.1.2.3", "10.1.2.3", std::nullopt},
      {"E10.1.2.3", nullptr, std::nullopt},
      {"E,router-a", nullptr, std::nullopt},
      {"E,10.1.2", nullptr, std::nullopt},
      {"255.255.255.255", nullptr, std::nullopt},
      {"E,10.1.2.3,T" + std::string(40, '7'), nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto parsed = lx::rtrprotocol::ParseTcpRouterAddress(c.text);
    ASSERT_EQ(parsed.has_value(), c.address != nullptr) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->address, ::inet_addr(c.address)) << c.text;
    EXPECT_EQ(parsed->timeoutMs, c.timeoutMs) << c.text;
    EXPECT_EQ(lx::rtrprotocol::DottedRouterAddress(parsed->address), c.address);
  }
}

// A router on a loopback port: it accepts one connection at a time.
class LoopbackRouter {
 public:
  LoopbackRouter() {
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    EXPECT_EQ(::listen(m_listen, 4), 0);
    socklen_t length = sizeof at;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length);
    m_port = ntohs(at.sin_port);
  }
  ~LoopbackRouter() {
    if (m_peer >= 0) ::close(m_peer);
    ::close(m_listen);
  }
  std::uint16_t Port() const { return m_port; }
  void Accept() { m_peer = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC); }
  // The next connection, for the caller to keep and close.
  int TakePeer() { return ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC); }
  void Send(const std::vector<std::uint8_t>& bytes) {
    ASSERT_EQ(::send(m_peer, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  std::vector<std::uint8_t> Receive(std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t got = 0;
    while (got < count) {
      const ssize_t n = ::recv(m_peer, bytes.data() + got, count - got, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  }
  void Hangs() {
    ::close(m_peer);
    m_peer = -1;
  }

 private:
  int m_listen = -1;
  int m_peer = -1;
  std::uint16_t m_port = 0;
};

const std::uint32_t kLoopback = ::inet_addr("127.0.0.1");

TEST(TcpRouterLink, ExchangesBytesAndReportsTimeOutsAndTheRoutersHangUp) {
  LoopbackRouter router;
  CTcpRouterLink link;
  ASSERT_FALSE(link.Connect(kLoopback, router.Port(), 2s));
  router.Accept();
  EXPECT_TRUE(link.IsOpen());
  const std::vector<std::uint8_t> request{1, 2, 3};
  ASSERT_TRUE(link.Send(request));
  EXPECT_EQ(router.Receive(3), request);

  router.Send({7, 8, 9, 10});
  std::uint8_t answer[3] = {};
  ASSERT_EQ(link.ReceiveExact(answer, CTcpRouterLink::Clock::now() + 2s), Read::kData);
  EXPECT_EQ(std::vector<std::uint8_t>(answer, answer + 3), (std::vector<std::uint8_t>{7, 8, 9}));
  // One byte is there, two are asked for: the wait ends at its deadline and the byte stays.
  const auto started = CTcpRouterLink::Clock::now();
  EXPECT_EQ(link.ReceiveExact(std::span(answer, 2), started + 100ms), Read::kTimedOut);
  EXPECT_GE(CTcpRouterLink::Clock::now() - started, 100ms);
  ASSERT_EQ(link.ReceiveExact(std::span(answer, 1), CTcpRouterLink::Clock::now() + 1s), Read::kData);
  EXPECT_EQ(answer[0], 10);

  router.Hangs();
  EXPECT_EQ(link.ReceiveExact(std::span(answer, 1), CTcpRouterLink::Clock::now() + 2s), Read::kClosed);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.Send(request));
}

TEST(TcpRouterLink, ARouterThatFloodsPastTheBoundLosesTheConnection) {
  LoopbackRouter router;
  CTcpRouterLink link;
  ASSERT_FALSE(link.Connect(kLoopback, router.Port(), 2s));
  router.Accept();
  const std::vector<std::uint8_t> block(64 * 1024, 0x55);
  for (std::size_t sent = 0; sent <= CTcpRouterLink::kInputLimit; sent += block.size()) router.Send(block);
  const auto deadline = CTcpRouterLink::Clock::now() + 5s;
  while (link.IsOpen() && CTcpRouterLink::Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(link.IsOpen());
  EXPECT_EQ(link.FloodCloses(), 1u);
}

// Held back instead, a router that sends far past the bound loses neither its connection nor a
// byte: it waits while the reader falls behind.
TEST(TcpRouterLink, AHeldBackRouterLosesNothingOfWhatItSendsPastTheBound) {
  LoopbackRouter router;
  CTcpRouterLink link(CTcpRouterLink::Overflow::kHoldBack);
  ASSERT_FALSE(link.Connect(kLoopback, router.Port(), 2s));
  router.Accept();
  constexpr std::size_t kTotal = 4 * CTcpRouterLink::kInputLimit;
  std::vector<std::uint8_t> sent(kTotal);
  for (std::size_t i = 0; i < kTotal; ++i) sent[i] = static_cast<std::uint8_t>(i % 251);
  std::thread sender([&] { router.Send(sent); });
  // Nothing is read until the router has been held back at the bound.
  const auto limit = CTcpRouterLink::Clock::now() + 20s;
  while (link.HoldBacks() == 0 && CTcpRouterLink::Clock::now() < limit) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(link.HoldBacks(), 1u);
  std::vector<std::uint8_t> received(kTotal);
  std::size_t got = 0;
  for (; got < kTotal; got += 4096) {
    if (link.ReceiveExact(std::span(received.data() + got, 4096), CTcpRouterLink::Clock::now() + 10s) != Read::kData)
      break;
  }
  sender.join();
  EXPECT_EQ(got, kTotal);
  EXPECT_GE(link.HoldBacks(), 1u);
  EXPECT_TRUE(received == sent) << "bytes lost or out of order";
  EXPECT_TRUE(link.IsOpen());
  EXPECT_EQ(link.FloodCloses(), 0u);
}

std::size_t ThreadsOfThisProcess() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// A plug-in host drives many routers: their links share the process's one network thread, and
// each still carries its own router's bytes.
TEST(TcpRouterLink, ManyLinksShareOneNetworkThread) {
  LoopbackRouter router;
  std::vector<std::unique_ptr<CTcpRouterLink>> links;
  std::vector<int> peers;
  const auto connect = [&] {
    links.push_back(std::make_unique<CTcpRouterLink>());
    ASSERT_FALSE(links.back()->Connect(kLoopback, router.Port(), 2s));
    peers.push_back(router.TakePeer());
  };
  connect();  // the shared loop runs from the first link on
  const std::size_t threads = ThreadsOfThisProcess();
  for (int i = 0; i < 16; ++i) connect();
  EXPECT_EQ(ThreadsOfThisProcess(), threads);
  for (std::size_t i = 0; i < peers.size(); ++i) {
    const auto mark = static_cast<std::uint8_t>(i);
    ASSERT_EQ(::send(peers[i], &mark, 1, MSG_NOSIGNAL), 1);
  }
  for (std::size_t i = 0; i < links.size(); ++i) {
    std::uint8_t got = 0xFF;
    ASSERT_EQ(links[i]->ReceiveExact(std::span(&got, 1), CTcpRouterLink::Clock::now() + 2s), Read::kData) << i;
    EXPECT_EQ(got, i);
  }
  for (const int peer : peers) ::close(peer);
}

TEST(TcpRouterLink, ARouterThatIsNotListeningIsAFailedConnect) {
  std::uint16_t port = 0;
  {
    LoopbackRouter gone;  // its port, free again once it closed
    port = gone.Port();
  }
  CTcpRouterLink link;
  EXPECT_TRUE(link.Connect(kLoopback, port, 2s));
  EXPECT_FALSE(link.IsOpen());
  EXPECT_FALSE(link.Close());
}

}  // namespace
