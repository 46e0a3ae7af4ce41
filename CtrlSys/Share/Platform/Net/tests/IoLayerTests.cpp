#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/TcpAcceptor.h"
#include "Platform/Net/TcpClient.h"
#include "Platform/Net/TcpLink.h"
#include "Platform/Net/testutils/LoopbackListener.h"
#include "Platform/Net/Timer.h"
#include "Platform/Net/UdpSocket.h"

namespace {

using namespace std::chrono_literals;
using lx::net::Admission;
using lx::net::Ipv4Endpoint;
using lx::net::kLoopbackAddress;

// Waits for a value another thread sets, with a time-out so that a fault fails instead of hanging.
template <typename T>
class Latch {
 public:
  void Set(T value) {
    std::lock_guard lock(m_lock);
    m_values.push_back(std::move(value));
    m_changed.notify_all();
  }
  std::optional<T> Wait(std::size_t index = 0, std::chrono::milliseconds limit = 3000ms) {
    std::unique_lock lock(m_lock);
    if (!m_changed.wait_for(lock, limit, [&] { return m_values.size() > index; })) return std::nullopt;
    return m_values[index];
  }
  std::size_t Count() {
    std::lock_guard lock(m_lock);
    return m_values.size();
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<T> m_values;
};

class IoLayer : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(context.Start()); }
  lx::net::IoContext context;
};

TEST_F(IoLayer, RunOnLoopRunsOnTheLoopThreadAndStopRunsWhatWasLeft) {
  bool onLoop = false;
  context.RunOnLoop([&] { onLoop = context.IsLoopThread(); });
  EXPECT_TRUE(onLoop);
  EXPECT_FALSE(context.IsLoopThread());

  std::promise<void> release;
  context.Post([f = release.get_future().share()] { f.wait(); });
  bool ranLater = false;
  context.Post([&] { ranLater = true; });
  release.set_value();
  context.Stop();
  EXPECT_TRUE(ranLater);
  EXPECT_FALSE(context.IsRunning());
}

TEST_F(IoLayer, TimerFiresOnceAndARestartOrCancelSilencesTheEarlierHandler) {
  lx::net::Timer timer(context);
  Latch<std::string> fired;
  timer.Start(20ms, [&] { fired.Set("replaced"); });
  timer.Start(40ms, [&] { fired.Set("second"); });
  EXPECT_EQ(fired.Wait(), "second");

  timer.Start(30ms, [&] { fired.Set("cancelled"); });
  timer.Cancel();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(fired.Count(), 1u);
}

// A server that echoes what it receives and records how each connection ended.
struct EchoServer {
  EchoServer(lx::net::IoContext& context, Admission admission)
      : context(context),
        acceptor(
            context, std::move(admission),
            [this](std::shared_ptr<lx::net::TcpConnection> c) {
              connections.push_back(c);  // loop thread
              lx::net::TcpConnection* raw = c.get();
              c->Start({[raw](std::span<const std::uint8_t> b) {
                          raw->Send({b.begin(), b.end()});
                        },
                        [this](const std::error_code& why) { ended.Set(why); }});
              peers.Set(c->Peer());
              decisions.Set(true);
            },
            [this](const Ipv4Endpoint&, const std::string&) { decisions.Set(false); }) {}
  // A peer closing while the server goes would otherwise call into members already destroyed.
  ~EchoServer() {
    context.RunOnLoop([this] {
      for (auto& c : connections) c->Close();
    });
  }
  lx::net::IoContext& context;
  lx::net::TcpAcceptor acceptor;
  std::vector<std::shared_ptr<lx::net::TcpConnection>> connections;
  Latch<Ipv4Endpoint> peers;  // of the admitted connections
  Latch<bool> decisions;      // one per connection: admitted or refused
  Latch<std::error_code> ended;
};

std::shared_ptr<lx::net::TcpConnection> Connect(lx::net::TcpClient& client, std::uint16_t port) {
  Latch<std::shared_ptr<lx::net::TcpConnection>> done;
  client.Connect({kLoopbackAddress, port}, 2000ms,
                 [&](const std::error_code&, std::shared_ptr<lx::net::TcpConnection> c) { done.Set(c); });
  return done.Wait().value_or(nullptr);
}

TEST_F(IoLayer, ClientAndAcceptorCarryBytesBothWaysAndThePeersCloseIsReported) {
  EchoServer server(context, Admission::Anyone());
  ASSERT_FALSE(server.acceptor.Listen({kLoopbackAddress, 0}));
  lx::net::TcpClient client(context);
  auto connection = Connect(client, server.acceptor.LocalEndpoint().port);
  ASSERT_TRUE(connection);
  Latch<std::string> echoed;
  connection->Start({[&](std::span<const std::uint8_t> b) { echoed.Set(std::string(b.begin(), b.end())); }, {}});
  ASSERT_TRUE(connection->Send({'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(echoed.Wait(), "hello");
  EXPECT_EQ(server.peers.Wait()->address, kLoopbackAddress);
  EXPECT_EQ(server.acceptor.OpenConnections(), 1u);

  connection->Close();
  const auto ended = server.ended.Wait();
  ASSERT_TRUE(ended.has_value());
  EXPECT_TRUE(lx::net::IsEndOfStream(*ended)) << ended->message();
  EXPECT_EQ(server.acceptor.OpenConnections(), 0u);
  EXPECT_FALSE(connection->Send({'x'}));
  EXPECT_EQ(connection->RefusedSends(), 1u);
}

TEST_F(IoLayer, AdmissionPolicyDecidesWhoIsLetIn) {
  struct Case {
    const char* name;
    Admission admission;
    int connections;
    int expectAdmitted;
  };
  const Case cases[] = {
      {"anyone", Admission::Anyone(), 2, 2},
      {"loopback only", Admission::LoopbackOnly(), 1, 1},
      {"another host's address", Admission::From({0x0A000001}), 1, 0},
      {"listed loopback", Admission::From({kLoopbackAddress}), 1, 1},
      {"at most one", Admission::AtMost(1), 3, 1},
      {"loopback and at most two", Admission::LoopbackOnly().And(Admission::AtMost(2)), 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EchoServer server(context, c.admission);
    ASSERT_FALSE(server.acceptor.Listen({kLoopbackAddress, 0}));
    std::vector<std::unique_ptr<lx::net::TcpClient>> clients;
    std::vector<std::shared_ptr<lx::net::TcpConnection>> kept;
    for (int i = 0; i < c.connections; ++i) {
      clients.push_back(std::make_unique<lx::net::TcpClient>(context));
      kept.push_back(Connect(*clients.back(), server.acceptor.LocalEndpoint().port));
      ASSERT_TRUE(server.decisions.Wait(i)) << "connection " << i << " neither admitted nor refused";
    }
    EXPECT_EQ(static_cast<int>(server.peers.Count()), c.expectAdmitted);
    EXPECT_EQ(static_cast<int>(server.acceptor.RefusedConnections()), c.connections - c.expectAdmitted);
  }
}

TEST_F(IoLayer, AnAcceptorAtItsLimitAdmitsAgainOnceAConnectionEnds) {
  EchoServer server(context, Admission::AtMost(1));
  ASSERT_FALSE(server.acceptor.Listen({kLoopbackAddress, 0}));
  lx::net::TcpClient first(context), second(context), third(context);
  auto a = Connect(first, server.acceptor.LocalEndpoint().port);
  ASSERT_EQ(server.decisions.Wait(0), true);
  auto b = Connect(second, server.acceptor.LocalEndpoint().port);
  ASSERT_EQ(server.decisions.Wait(1), false);
  a->Close();
  ASSERT_TRUE(server.ended.Wait(0));
  auto c = Connect(third, server.acceptor.LocalEndpoint().port);
  EXPECT_EQ(server.decisions.Wait(2), true);
}

// With no descriptor free for it, the accept fails: the failure is reported and the accept tried
// again, and the peer that waited is taken once a descriptor is free.
TEST_F(IoLayer, AnAcceptShortOfDescriptorsIsReportedAndTriedAgainUntilOneIsFree) {
  Latch<std::pair<int, bool>> failures;  // errno, still listening
  Latch<Ipv4Endpoint> accepted;
  lx::net::TcpAcceptor acceptor(
      context, Admission::Anyone(),
      [&](std::shared_ptr<lx::net::TcpConnection> c) {
        accepted.Set(c->Peer());
        c->Close();
      },
      {}, [&](const std::error_code& error, bool listening) { failures.Set({error.value(), listening}); });
  ASSERT_FALSE(acceptor.Listen({kLoopbackAddress, 0}));
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(client, 0);
  // The address build's UBSan checks a call on an object of a type it has not met yet by reading
  // the object through a pipe, two descriptors: the retry timer's type is met here, before they
  // run out.
  lx::net::Timer warmUp(context);
  Latch<bool> warmedUp;
  warmUp.Start(0ms, [&] { warmedUp.Set(true); });
  ASSERT_TRUE(warmedUp.Wait(0, 5000ms).has_value());
  const int lowestFree = ::dup(client);  // every descriptor below it is in use
  ::close(lowestFree);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(acceptor.LocalEndpoint().port);
  to.sin_addr.s_addr = htonl(kLoopbackAddress);
  const int connected = ::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const auto failure = failures.Wait(0, 20000ms);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  ASSERT_EQ(connected, 0);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->first, EMFILE);
  EXPECT_TRUE(failure->second);
  EXPECT_EQ(accepted.Wait(0, 20000ms)->address, kLoopbackAddress);
  EXPECT_TRUE(acceptor.IsListening());
  ::close(client);
}

TEST_F(IoLayer, SendsPastTheBoundAreRefusedAndCounted) {
  // The peer never reads, so what the kernel does not take stays queued until the bound.
  const lx::net::testing::LoopbackListener peer;
  ASSERT_NE(peer.Port(), 0);
  lx::net::TcpClient client(context);
  auto connection = Connect(client, peer.Port());
  ASSERT_TRUE(connection);
  connection->Start({}, 256 * 1024);
  int accepted = 0;
  while (connection->RefusedSends() == 0 && accepted < 4096) {
    if (connection->Send(std::vector<std::uint8_t>(64 * 1024, 'x'))) ++accepted;
  }
  EXPECT_EQ(connection->RefusedSends(), 1u);
  EXPECT_LT(accepted, 4096);
}

// With a bound on what waits unsent in the system's buffers, what a peer that does not read holds
// up waits on the connection, where its owner sees it, not megabytes of it in the system.
TEST_F(IoLayer, WhatThePeerHoldsUpWaitsOnTheConnectionBeyondTheSystemsUnsentBound) {
  const lx::net::testing::LoopbackListener peer;
  ASSERT_NE(peer.Port(), 0);
  lx::net::TcpClient client(context);
  auto connection = Connect(client, peer.Port());
  ASSERT_TRUE(connection);
  lx::net::TcpOptions options;
  options.noDelay = true;
  options.systemUnsentLimit = 16 * 1024;
  ASSERT_FALSE(connection->SetOptions(options));
  constexpr std::size_t kMessages = 100000;
  constexpr std::size_t kSize = 12;  // small messages, as a router's states are
  connection->Start({}, kMessages * kSize);
  for (std::size_t i = 0; i < kMessages; ++i) ASSERT_TRUE(connection->Send(std::vector<std::uint8_t>(kSize, 'x')));
  std::this_thread::sleep_for(500ms);
  EXPECT_GT(connection->QueuedBytes(), kMessages * kSize - 512 * 1024);
  connection->Close();
}

// A blocking link serving an accepted connection, its peer a plain socket that sends and then
// ends its sending: the bytes are read as they come, then the end; a link that keeps sending past
// the peer's end still answers, and its answer has gone out once Flush returns.
TEST_F(IoLayer, AnAdoptedLinkReadsToThePeersEndAndAnswersWhenItKeepsSending) {
  using lx::net::TcpLink;
  for (const TcpLink::PeerEnd peerEnd : {TcpLink::PeerEnd::kEndsInput, TcpLink::PeerEnd::kCloses}) {
    const bool keepsSending = peerEnd == TcpLink::PeerEnd::kEndsInput;
    SCOPED_TRACE(keepsSending ? "ends the input" : "closes");
    Latch<std::shared_ptr<lx::net::TcpConnection>> accepted;
    lx::net::TcpAcceptor acceptor(context, Admission::Anyone(),
                                  [&](std::shared_ptr<lx::net::TcpConnection> c) { accepted.Set(c); });
    ASSERT_FALSE(acceptor.Listen({kLoopbackAddress, 0}));
    const int peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(acceptor.LocalEndpoint().port);
    to.sin_addr.s_addr = htonl(kLoopbackAddress);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    ASSERT_EQ(::send(peer, "abc", 3, MSG_NOSIGNAL), 3);
    ASSERT_EQ(::shutdown(peer, SHUT_WR), 0);

    TcpLink link(TcpLink::Overflow::kClose, peerEnd, context);
    const auto connection = accepted.Wait();
    ASSERT_TRUE(connection.has_value());
    link.Adopt(*connection);
    std::string came;
    std::uint8_t buffer[8];
    std::size_t got = 0;
    const auto deadline = TcpLink::Clock::now() + 3s;
    while (came.size() < 3 && link.ReceiveSome(buffer, deadline, got) == TcpLink::Read::kData) {
      EXPECT_GE(got, 1u);
      came.append(buffer, buffer + got);
    }
    EXPECT_EQ(came, "abc");
    EXPECT_EQ(link.ReceiveSome(buffer, deadline, got), TcpLink::Read::kClosed);
    EXPECT_EQ(link.IsOpen(), keepsSending);
    const std::uint8_t answer[] = {'o', 'k'};
    EXPECT_EQ(link.Send(answer), keepsSending);
    EXPECT_EQ(link.Flush(TcpLink::Clock::now() + 3s), keepsSending);
    link.Close();
    char back[4] = {};
    timeval limit{3, 0};
    ::setsockopt(peer, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    EXPECT_EQ(::recv(peer, back, sizeof back, MSG_WAITALL), keepsSending ? 2 : 0);
    ::close(peer);
  }
}

lx::net::UdpOptions Udp(Ipv4Endpoint local, std::string device = "", bool broadcast = false, bool reuse = false,
                        std::size_t largest = 65535) {
  lx::net::UdpOptions options;
  options.local = local;
  options.device = std::move(device);
  options.broadcast = broadcast;
  options.reuseAddress = reuse;
  options.largestDatagram = largest;
  return options;
}

TEST_F(IoLayer, UdpDatagramsCarryTheirSenderAndArrivalAddressAndLongOnesAreMarked) {
  lx::net::UdpSocket receiver(context), sender(context);
  ASSERT_FALSE(receiver.Open(Udp({kLoopbackAddress, 0}, "", false, false, 8)));
  ASSERT_FALSE(sender.Open(Udp({kLoopbackAddress, 0})));
  struct Seen {
    Ipv4Endpoint from;
    std::uint32_t destination;
    int interfaceIndex;
    std::string bytes;
    bool truncated;
  };
  Latch<Seen> seen;
  receiver.StartReceiving(
      [&](const lx::net::Datagram& d) {
        seen.Set({d.from, d.destination, d.interfaceIndex, std::string(d.bytes.begin(), d.bytes.end()), d.truncated});
      },
      {});
  const std::string shortText = "abc", longText = "0123456789";
  ASSERT_FALSE(sender.SendTo({reinterpret_cast<const std::uint8_t*>(shortText.data()), shortText.size()},
                             receiver.LocalEndpoint()));
  ASSERT_FALSE(sender.SendTo({reinterpret_cast<const std::uint8_t*>(longText.data()), longText.size()},
                             receiver.LocalEndpoint()));
  const auto first = seen.Wait(0), second = seen.Wait(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->from, sender.LocalEndpoint());
  EXPECT_EQ(first->destination, kLoopbackAddress);
  EXPECT_EQ(first->interfaceIndex, static_cast<int>(if_nametoindex("lo")));
  EXPECT_EQ(first->bytes, "abc");
  EXPECT_FALSE(first->truncated);
  EXPECT_EQ(second->bytes, "01234567");
  EXPECT_TRUE(second->truncated);
}

std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Several sockets on one port, each tied to its peer, as the plug-ins of routers that all answer
// to one local port use them: each hears its own peer alone, and a peer not yet there (its
// "port unreachable") does not end the receiving.
TEST_F(IoLayer, UdpSocketsTiedToAPeerShareAPortAndHearThatPeerAlone) {
  lx::net::UdpSocket probe(context);
  ASSERT_FALSE(probe.Open(Udp({kLoopbackAddress, 0})));
  const Ipv4Endpoint absent = probe.LocalEndpoint();
  probe.Close();
  lx::net::UdpSocket peerB(context), first(context), second(context);
  ASSERT_FALSE(peerB.Open(Udp({kLoopbackAddress, 0})));
  auto tied = [](std::uint16_t port, Ipv4Endpoint peer) {
    auto options = Udp({kLoopbackAddress, port}, "", false, true);
    options.peer = peer;
    return options;
  };
  ASSERT_FALSE(first.Open(tied(0, absent)));
  const std::uint16_t shared = first.LocalEndpoint().port;
  ASSERT_FALSE(second.Open(tied(shared, peerB.LocalEndpoint())));
  Latch<std::string> heardByFirst, heardBySecond;
  Latch<std::error_code> failures;
  auto into = [](Latch<std::string>& latch) {
    return [&latch](const lx::net::Datagram& d) { latch.Set(std::string(d.bytes.begin(), d.bytes.end())); };
  };
  first.StartReceiving(into(heardByFirst), [&](const std::error_code& e) { failures.Set(e); });
  second.StartReceiving(into(heardBySecond), [&](const std::error_code& e) { failures.Set(e); });
  (void)first.SendTo(Bytes("nobody"), absent);  // answered by "port unreachable"
  std::this_thread::sleep_for(100ms);
  lx::net::UdpSocket peerA(context);
  ASSERT_FALSE(peerA.Open(Udp(absent, "", false, true)));
  ASSERT_FALSE(peerA.SendTo(Bytes("from A"), {kLoopbackAddress, shared}));
  ASSERT_FALSE(peerB.SendTo(Bytes("from B"), {kLoopbackAddress, shared}));
  EXPECT_EQ(heardByFirst.Wait(0), "from A");
  EXPECT_EQ(heardBySecond.Wait(0), "from B");
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(heardByFirst.Count(), 1u);
  EXPECT_EQ(heardBySecond.Count(), 1u);
  EXPECT_EQ(failures.Count(), 0u);
}

// Runs `check` in a child process inside a network namespace of its own after the shell
// commands; "" from check is success, any other text the failure.
std::string InNamespace(const std::vector<std::string>& commands, const std::function<std::string()>& check) {
  int fds[2];
  if (pipe(fds) != 0) return "pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    std::string text;
    if (unshare(CLONE_NEWNET) != 0 || std::system("ip link set lo up") != 0) text = "namespace set-up failed";
    for (const auto& c : commands) {
      if (text.empty() && std::system(c.c_str()) != 0) text = "failed: " + c;
    }
    if (text.empty()) text = check();
    if (write(fds[1], text.data(), text.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return text;
}

class IoLayerInNamespace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "network namespaces need root";
  }
};

TEST_F(IoLayerInNamespace, ConnectEndsAtItsDeadlineWhenThePeerDropsEverySyn) {
  // The SYNs go out of a veth to a hardware address nobody has: the far end drops them.
  const std::string result = InNamespace(
      {"ip link add v0 type veth peer name v1", "ip addr add 10.98.0.1/24 dev v0", "ip link set v0 up",
       "ip link set v1 up", "ip neigh add 10.98.0.2 lladdr 02:00:00:00:00:02 dev v0 nud permanent"},
      [] {
        lx::net::IoContext context;
        context.Start();
        lx::net::TcpClient client(context);
        struct Case {
          Ipv4Endpoint remote;
          std::errc expected;
          std::chrono::milliseconds atLeast, atMost;
        };
        const Case cases[] = {
            {{0x0A620002, 9}, std::errc::timed_out, 250ms, 1500ms},              // dropped SYNs
            {{kLoopbackAddress, 1}, std::errc::connection_refused, 0ms, 250ms},  // nobody listens
        };
        for (const Case& c : cases) {
          Latch<std::error_code> done;
          const auto started = std::chrono::steady_clock::now();
          client.Connect(c.remote, 300ms,
                         [&](const std::error_code& e, std::shared_ptr<lx::net::TcpConnection>) { done.Set(e); });
          const auto error = done.Wait();
          const auto took = std::chrono::steady_clock::now() - started;
          if (!error) return "no answer from connect to " + lx::net::FormatEndpoint(c.remote);
          if (*error != c.expected)
            return "connect to " + lx::net::FormatEndpoint(c.remote) + ": " + error->message() + " (" +
                   error->category().name() + " " + std::to_string(error->value()) + ")";
          if (took < c.atLeast || took > c.atMost) {
            return "connect to " + lx::net::FormatEndpoint(c.remote) + " took " +
                   std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()) + " ms";
          }
        }
        return std::string();
      });
  EXPECT_EQ(result, "");
}

TEST_F(IoLayerInNamespace, ADeviceBoundSocketHearsBroadcastsOfItsAdapterAlone) {
  // Two adapters, one socket bound to each on the same port; a broadcast comes in on one of them
  // from a sender in a namespace of its own at the far end of that adapter's veth.
  const std::string far = "lxnetio" + std::to_string(getpid());
  const std::string sendBroadcast = "ip netns exec " + far +
                                    " python3 -c \"import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); "
                                    "s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1); "
                                    "s.setsockopt(socket.SOL_SOCKET, socket.SO_BINDTODEVICE, b'v1'); "
                                    "s.sendto(b'abc', ('255.255.255.255', 6767))\"";
  const std::string result = InNamespace(
      {"ip netns add " + far, "ip link add v0 type veth peer name v1", "ip link set v1 netns " + far,
       "ip link add w0 type veth peer name w1", "ip addr add 10.97.0.1/24 dev v0", "ip addr add 10.96.0.1/24 dev w0",
       "ip link set v0 up", "ip link set w0 up", "ip link set w1 up", "ip -n " + far + " addr add 10.97.0.2/24 dev v1",
       "ip -n " + far + " link set v1 up"},
      [&] {
        lx::net::IoContext context;
        context.Start();
        lx::net::UdpSocket onV0(context), onW0(context);
        const std::uint16_t port = 6767;
        if (onV0.Open(Udp({0, port}, "v0", false, true))) return std::string("bind v0");
        if (onW0.Open(Udp({0, port}, "w0", false, true))) return std::string("bind w0");
        Latch<std::pair<std::uint32_t, int>> onV0Seen, onW0Seen;
        onV0.StartReceiving([&](const lx::net::Datagram& d) { onV0Seen.Set({d.destination, d.interfaceIndex}); }, {});
        onW0.StartReceiving([&](const lx::net::Datagram& d) { onW0Seen.Set({d.destination, d.interfaceIndex}); }, {});
        if (std::system(sendBroadcast.c_str()) != 0) return std::string("the sender failed");
        const auto seen = onV0Seen.Wait();
        if (!seen) return std::string("the v0 socket heard nothing");
        if (seen->first != lx::net::kBroadcastAddress) return "destination " + lx::net::FormatIpv4(seen->first);
        if (seen->second != static_cast<int>(if_nametoindex("v0"))) return std::string("wrong arrival adapter");
        if (onW0Seen.Wait(0, 200ms)) return std::string("the w0 socket heard v0's broadcast");
        return std::string();
      });
  std::system(("ip netns del " + far + " 2>/dev/null").c_str());
  EXPECT_EQ(result, "");
}

}  // namespace
