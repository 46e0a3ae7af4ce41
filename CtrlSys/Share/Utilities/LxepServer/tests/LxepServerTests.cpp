// The LXEP server over real sockets on the loopback interface.
#include "Utilities/LxepServer/LxepIOCPServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "Utilities/Comm/LxepFrame.h"
#include "Utilities/CtrlState/testutils/NetNamespaces.h"

namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

constexpr std::uint32_t kId = 14;
constexpr std::uint32_t kItemsCode = 0x3003;  // word 4: count, then two words per item
constexpr std::uint32_t kLargeReplyCode = 0x3004;  // word 4: the words of zeros the reply carries
constexpr std::uint32_t kWaitCode = 0x3005;     // waits for the gate; the reply carries 1 when it opened
constexpr std::uint32_t kReleaseCode = 0x3006;  // answered, then opens the gate

// What a waiting handler waits for; every wait on it is bounded.
class Gate {
 public:
  void Open() {
    {
      std::lock_guard guard(m_lock);
      m_open = true;
    }
    m_opened.notify_all();
  }
  bool OpensWithin(std::chrono::milliseconds limit) {
    std::unique_lock wait(m_lock);
    return m_opened.wait_for(wait, limit, [this] { return m_open; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_opened;
  bool m_open = false;
};

Gate g_gate;

// Answers every message with its code | 0x80000000 and its words from 4 on; a message of
// kItemsCode whose count does not fit answers error 7.
class EchoProtocol : public CLxepIOCPProtocol {
 public:
  EchoProtocol() : CLxepIOCPProtocol(kId) {}
  void ProcessMessage(const lx::lxep::LxepMessage& message) override {
    if (message.Code() == kItemsCode && !message.HasItems(5, message.Word(4), 2)) {
      InitReplyHeader(message.Code() | lx::lxep::kReplyBit);
      SetErrorReply(7);
    } else if (message.Code() == kWaitCode) {
      const bool opened = g_gate.OpensWithin(5s);
      InitReplyHeader(message.Code() | lx::lxep::kReplyBit);
      Reply().AppendWord(opened ? 1 : 0);
    } else if (message.Code() == kReleaseCode) {
      InitReplyHeader(message.Code() | lx::lxep::kReplyBit);
      SendReply();
      return g_gate.Open();
    } else if (message.Code() == kLargeReplyCode) {
      InitReplyHeader(message.Code() | lx::lxep::kReplyBit);
      for (std::uint32_t i = 0; i < message.Word(4); ++i) Reply().AppendWord(0);
    } else {
      InitReplyHeader(message.Code() | lx::lxep::kReplyBit);
      for (std::size_t i = 4; i < message.WordCount(); ++i) Reply().AppendWord(message.Word(i));
    }
    SendReply();
  }
  void LogSocketError(const std::string&, const std::error_code&) override {}
  void LogMessage(const std::string&) override {}
  bool IsVerbose() override { return false; }
};

class EchoFactory : public CLxepIOCPProtocolFactory {
 public:
  std::shared_ptr<CLxepIOCPProtocol> Create() override { return std::make_shared<EchoProtocol>(); }
};

std::vector<std::uint8_t> Request(std::uint32_t sequence, std::uint32_t code, std::vector<std::uint32_t> body = {},
                                  std::optional<std::uint32_t> length = std::nullopt) {
  std::vector<std::uint32_t> words = {kId, sequence, length.value_or(static_cast<std::uint32_t>(16 + 4 * body.size())),
                                      code};
  words.insert(words.end(), body.begin(), body.end());
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(w >> shift));
  }
  return bytes;
}

std::vector<std::uint8_t> Join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A blocking client on the loopback interface.
class Client {
 public:
  // `from`: the loopback address the client connects from.
  explicit Client(std::uint16_t port, const char* from = "127.0.0.1") : m_socket(m_io) {
    m_socket.open(tcp::v4());
    m_socket.bind({asio::ip::make_address_v4(from), 0});
    m_socket.connect({asio::ip::address_v4::loopback(), port});
  }
  void Send(const std::vector<std::uint8_t>& bytes) { asio::write(m_socket, asio::buffer(bytes)); }
  // One reply's words in host order.
  std::vector<std::uint32_t> Receive() {
    std::uint32_t header[3];
    asio::read(m_socket, asio::buffer(header, sizeof header));
    const std::uint32_t length = lx::lxep::NetToHost(header[2]);
    std::vector<std::uint32_t> words(length / 4);
    std::copy(header, header + 3, words.begin());
    asio::read(m_socket, asio::buffer(words.data() + 3, length - 12));
    for (auto& w : words) w = lx::lxep::NetToHost(w);
    return words;
  }
  // Whether the server closed the connection within the time (a read ends with an error); what
  // arrives before is read and dropped.
  bool ClosedWithin(std::chrono::milliseconds limit) {
    bool closed = false;
    bool timedOut = false;
    std::array<std::uint8_t, 65536> dropped;
    asio::steady_timer timer(m_io, limit);
    std::function<void()> readOn = [&] {
      m_socket.async_read_some(asio::buffer(dropped), [&](const asio::error_code& error, std::size_t) {
        if (!error && !timedOut) return readOn();
        closed = error && !timedOut;
        timer.cancel();
      });
    };
    readOn();
    timer.async_wait([&](const asio::error_code& error) {
      if (error) return;
      timedOut = true;
      m_socket.cancel();
    });
    m_io.restart();
    m_io.run();
    return closed;
  }
  tcp::socket& Socket() { return m_socket; }

 private:
  asio::io_context m_io;
  tcp::socket m_socket;
};

// Runs `work` on a thread of its own and waits for it at most `limit`. A server that is stuck
// cannot be torn down, so a work that does not finish ends the test program as a failure instead
// of leaving it hanging.
void FinishesWithin(std::chrono::milliseconds limit, const char* what, std::function<void()> work) {
  auto done = std::async(std::launch::async, std::move(work));
  if (done.wait_for(limit) == std::future_status::ready) return done.get();
  std::fprintf(stderr, "FAILED: %s did not finish within %lld ms\n", what, static_cast<long long>(limit.count()));
  std::fflush(stderr);
  std::_Exit(1);
}

class LxepServerTest : public ::testing::Test {
 protected:
  void Start(lx::lxep::LxepServerSettings settings = {}) {
    settings.admission = lx::lxep::LxepAdmission::ThisHostOnly();
    settings.log = [this](const std::string& line) {
      std::lock_guard guard(m_logLock);
      m_log.push_back(line);
    };
    settings.warn = [this](const std::string& line) {
      std::lock_guard guard(m_logLock);
      m_warnings.push_back(line);
    };
    if (settings.workers == 1) settings.workers = 2;
    ASSERT_TRUE(m_server.Start(settings, std::make_shared<EchoFactory>()));
    m_port = m_server.BoundPort();
  }
  std::vector<std::string> Log() {
    std::lock_guard guard(m_logLock);
    return m_log;
  }
  std::vector<std::string> Warnings() {
    std::lock_guard guard(m_logLock);
    return m_warnings;
  }

  CLxepIOCPServer m_server;
  std::uint16_t m_port = 0;
  std::mutex m_logLock;
  std::vector<std::string> m_log;
  std::vector<std::string> m_warnings;
};

TEST_F(LxepServerTest, TwoMessagesInOneSegmentAreBothAnsweredInOrder) {
  Start();
  Client client(m_port);
  client.Send(Join(Request(1, 0x3103, {5}), Request(2, 0x310D)));
  const auto first = client.Receive();
  const auto second = client.Receive();
  EXPECT_EQ(first, (std::vector<std::uint32_t>{kId, 1, 24, 0x80003103u, 1, 5}));
  EXPECT_EQ(second, (std::vector<std::uint32_t>{kId, 2, 20, 0x8000310Du, 2}));
}

TEST_F(LxepServerTest, AMessageSplitAcrossSegmentsIsJoinedAndAnswered) {
  Start();
  Client client(m_port);
  client.Socket().set_option(tcp::no_delay(true));
  const auto whole = Request(7, 0x3001, {1, 2, 3, 4});
  client.Send(std::vector<std::uint8_t>(whole.begin(), whole.begin() + 10));
  std::this_thread::sleep_for(50ms);  // let the first part arrive as a read of its own
  client.Send(std::vector<std::uint8_t>(whole.begin() + 10, whole.end()));
  EXPECT_EQ(client.Receive(), (std::vector<std::uint32_t>{kId, 1, 36, 0x80003001u, 7, 1, 2, 3, 4}));
}

TEST_F(LxepServerTest, CountsBeyondTheMessageAreRejectedAndTheConnectionServesOn) {
  Start();
  Client client(m_port);
  client.Send(Request(3, kItemsCode, {1000, 1, 2}));  // 1000 items announced, one present
  EXPECT_EQ(client.Receive(), (std::vector<std::uint32_t>{kId, 1, 24, 0x80000000u, 3, 7}));
  client.Send(Request(4, kItemsCode, {1, 1, 2}));
  EXPECT_EQ(client.Receive(), (std::vector<std::uint32_t>{kId, 2, 32, 0x80003003u, 4, 1, 1, 2}));
}

// A client that sends nothing, only junk, trickles bytes, or leaves a begun message unfinished
// is closed after the frame time-out; a client that only listens is quiet between messages for
// as long as it likes.
TEST_F(LxepServerTest, TheFrameTimeOutClosesOnlyConnectionsWithAMessageUnfinished) {
  lx::lxep::LxepServerSettings settings;
  settings.frameTimeout = 300ms;
  Start(settings);
  Client idle(m_port);
  Client junk(m_port);
  junk.Send(std::vector<std::uint8_t>(16, 0xEE));  // not the protocol id: dropped, nothing held
  Client trickler(m_port);
  Client listener(m_port);
  Client stalled(m_port);
  for (Client* client : {&listener, &stalled}) {
    client->Send(Request(1, 0x310E));
    client->Receive();
  }
  const auto request = Request(2, 0x310E);
  stalled.Send(std::vector<std::uint8_t>(request.begin(), request.begin() + 6));
  trickler.Send({request[0]});
  std::thread trickle([&] {
    for (std::size_t i = 1; i < 8; ++i) {
      std::this_thread::sleep_for(100ms);
      asio::error_code ignored;
      asio::write(trickler.Socket(), asio::buffer(&request[i], 1), ignored);
    }
  });
  EXPECT_TRUE(idle.ClosedWithin(3s));
  EXPECT_TRUE(junk.ClosedWithin(3s));
  EXPECT_TRUE(stalled.ClosedWithin(3s));
  trickle.join();
  EXPECT_TRUE(trickler.ClosedWithin(3s));
  EXPECT_FALSE(listener.ClosedWithin(1s)) << "a quiet client was closed";
  listener.Send(request);
  EXPECT_EQ(listener.Receive()[3], 0x8000310Eu);
  EXPECT_EQ(m_server.CountActiveConnections(), 1u);
}

// Whether the server's side of a client's connection asks the kernel to probe a quiet peer.
bool ServerSideKeepsAlive(const tcp::socket& client) {
  const tcp::endpoint clientEnd = client.local_endpoint();
  for (int fd = 0; fd < 4096; ++fd) {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET) continue;
    if (ntohs(peer.sin_port) != clientEnd.port() || ntohl(peer.sin_addr.s_addr) != clientEnd.address().to_v4().to_uint()) {
      continue;
    }
    int on = 0;
    socklen_t size = sizeof on;
    return ::getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &size) == 0 && on != 0;
  }
  ADD_FAILURE() << "the server's side of the connection was not found";
  return false;
}

TEST_F(LxepServerTest, ConnectionsAreKeptAliveSoAVanishedPeerIsFound) {
  Start();
  Client client(m_port);
  client.Send(Request(1, 0x310E));
  client.Receive();  // taken in
  EXPECT_TRUE(ServerSideKeepsAlive(client.Socket()));
}

// Clients connect in order from their addresses; each is served or refused.
struct AdmissionCase {
  const char* name;
  std::size_t maxConnections, perPeer, roomForNewPeers, roomForLoopback;
  std::vector<std::pair<const char*, bool>> clients;  // address, whether it is served
  const char* refusal;  // part of the log line of the refusals
};

class LxepAdmissionTest : public LxepServerTest {
 protected:
  void ConnectInTurn(const AdmissionCase& c) {
    SCOPED_TRACE(c.name);
    lx::lxep::LxepServerSettings settings;
    settings.maxConnections = c.maxConnections;
    settings.maxConnectionsPerPeer = c.perPeer;
    settings.roomForNewPeers = c.roomForNewPeers;
    settings.roomForLoopback = c.roomForLoopback;
    Start(settings);
    std::vector<std::unique_ptr<Client>> clients;
    for (const auto& [address, served] : c.clients) {
      SCOPED_TRACE(std::string(address) + " as client " + std::to_string(clients.size() + 1));
      clients.push_back(std::make_unique<Client>(m_port, address));
      Client& client = *clients.back();
      if (served) {
        FinishesWithin(10s, "a request of a client taken in", [&] {
          client.Send(Request(1, 0x310E));
          EXPECT_EQ(client.Receive()[3], 0x8000310Eu);
        });
      } else {
        EXPECT_TRUE(client.ClosedWithin(3s));
      }
    }
    const auto log = Log();
    EXPECT_TRUE(std::any_of(log.begin(), log.end(),
                            [&](const std::string& line) { return line.find(c.refusal) != std::string::npos; }));
    m_server.Stop();
  }
};

TEST_F(LxepAdmissionTest, ConnectionsAreBoundedPerPeerAndRoomIsKeptForNewPeers) {
  const std::vector<AdmissionCase> cases = {
      {"per peer", 10, 2, 0, 0, {{"127.0.0.2", true}, {"127.0.0.2", true}, {"127.0.0.2", false}, {"127.0.0.3", true}},
       "the most one address may"},
      {"room for new peers",
       4,
       10,
       2,
       0,
       {{"127.0.0.2", true}, {"127.0.0.2", true}, {"127.0.0.2", false}, {"127.0.0.3", true}, {"127.0.0.3", false},
        {"127.0.0.4", true}},
       "kept for addresses that hold none"},
  };
  for (const AdmissionCase& c : cases) ConnectInTurn(c);
}

// This host's own programs connect over loopback, all from one address: clients from elsewhere
// (an adapter's addresses here) never take the room kept for them, and the room kept for new
// peers does not shut out a loopback client whose address holds connections already.
TEST_F(LxepAdmissionTest, TheRoomKeptForLoopbackIsLeftToThisHostsOwnPrograms) {
  std::string why;
  if (!lx::testing::EnterPrivateNetworkNamespace(why)) GTEST_SKIP() << why;
  ASSERT_TRUE(lx::testing::RunCommand("ip link add lxadm0 type veth peer name lxadm1 && ip addr add 10.98.0.1/24 dev lxadm0 && "
                                      "ip addr add 10.98.0.2/24 dev lxadm0 && ip addr add 10.98.0.3/24 dev lxadm0 && "
                                      "ip link set lxadm0 up && ip link set lxadm1 up"));
  // Five connections, the last two kept for loopback, the last one of the other three for new peers.
  ConnectInTurn({"room for loopback",
                 5,
                 10,
                 1,
                 2,
                 {{"127.0.0.1", true},
                  {"10.98.0.1", true},
                  {"10.98.0.1", false},  // the third of the others' three is kept for a new peer
                  {"10.98.0.2", true},
                  {"10.98.0.3", false},  // the others' three are open
                  {"127.0.0.1", true},   // its address holds one already
                  {"127.0.0.1", true},
                  {"127.0.0.1", false}},  // all five are open
                 "the rest is kept for this host's own programs"});
}

// A reply the client cannot take is answered with the error the port names instead.
TEST_F(LxepServerTest, AReplyBeyondTheSendBoundBecomesAnErrorReply) {
  lx::lxep::LxepServerSettings settings;
  settings.maxSendBytes = 1024;
  settings.oversizeReplyError = 7;
  Start(settings);
  Client client(m_port);
  client.Send(Join(Request(5, kLargeReplyCode, {252}), Request(6, kLargeReplyCode, {251})));
  EXPECT_EQ(client.Receive(), (std::vector<std::uint32_t>{kId, 1, 24, 0x80000000u, 5, 7})) << "1028 bytes";
  EXPECT_EQ(client.Receive().size(), 256u) << "1024 bytes are sent";
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("Did not send a message of 1028 bytes"), std::string::npos) << log.back();
}

// A length word below the header or above the bound cannot be answered, and what follows it
// cannot be told apart from its rest: its sender, fresh or served before, is closed at once on
// the header alone (long before the frame time-out), with a warning naming the length and the
// bound it breaks; the other clients are served on.
TEST_F(LxepServerTest, AClientSendingALengthNoMessageCanHaveIsClosedAtOnceWithAWarning) {
  lx::lxep::LxepServerSettings settings;
  settings.maxMessageBytes = 1024;
  Start(settings);
  struct Case {
    std::uint32_t length;
    const char* warning;
  };
  const Case cases[] = {
      {0, "sent a message length of 0, less than the 16 bytes a message has at least"},
      {1, "sent a message length of 1, less than the 16 bytes a message has at least"},
      {15, "sent a message length of 15, less than the 16 bytes a message has at least"},
      {1025, "sent a message of 1025 bytes, longer than the 1024 bytes a message may have"},
  };
  Client other(m_port);
  std::uint32_t otherAnswered = 0;
  for (const Case& c : cases) {
    for (const bool servedBefore : {false, true}) {
      SCOPED_TRACE(std::to_string(c.length) + (servedBefore ? " bytes, served before" : " bytes, fresh"));
      Client client(m_port);
      if (servedBefore) {
        client.Send(Request(1, 0x310E, std::vector<std::uint32_t>(252)));  // 1024 bytes: taken
        EXPECT_EQ(client.Receive().size(), 257u);
      }
      const std::size_t warned = Warnings().size();
      client.Send(Request(2, 0x310E, {}, c.length));
      EXPECT_TRUE(client.ClosedWithin(5s));
      const auto warnings = Warnings();
      ASSERT_EQ(warnings.size(), warned + 1);
      EXPECT_NE(warnings.back().find(c.warning), std::string::npos) << warnings.back();
      other.Send(Request(3, 0x310E));
      EXPECT_EQ(other.Receive(), (std::vector<std::uint32_t>{kId, ++otherAnswered, 20, 0x8000310Eu, 3}));
    }
  }
}

TEST_F(LxepServerTest, AThousandIdleConnectionsDoNotStopARealClient) {
  lx::lxep::LxepServerSettings settings;
  settings.maxConnections = 1100;
  Start(settings);
  std::vector<std::unique_ptr<Client>> idle;
  for (int i = 0; i < 1000; ++i) idle.push_back(std::make_unique<Client>(m_port));
  Client real(m_port);
  real.Send(Request(1, 0x310E));
  EXPECT_EQ(real.Receive(), (std::vector<std::uint32_t>{kId, 1, 20, 0x8000310Eu, 1}));
}

TEST_F(LxepServerTest, ClientsBeyondTheBoundAreClosedAndLogged) {
  lx::lxep::LxepServerSettings settings;
  settings.maxConnections = 2;
  Start(settings);
  Client a(m_port), b(m_port);
  a.Send(Request(1, 0x310E));
  b.Send(Request(1, 0x310E));
  a.Receive();
  b.Receive();  // both taken in
  Client c(m_port);
  EXPECT_TRUE(c.ClosedWithin(2s));
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find("2 connections are open"), std::string::npos) << log.back();
}

// Replies pile up for a client that pipelines requests and reads nothing; once what the socket
// could not take passes the bound the connection is closed from inside the handler's own send.
TEST_F(LxepServerTest, AClientThatDoesNotReadLargeRepliesIsClosedAndTheServerServesOnAndStops) {
  lx::lxep::LxepServerSettings settings;
  settings.maxQueuedSendBytes = 256 * 1024;
  Start(settings);
  Client flooder(m_port);
  std::vector<std::uint8_t> requests;
  for (std::uint32_t i = 1; i <= 200; ++i) requests = Join(std::move(requests), Request(i, kLargeReplyCode, {16000}));
  flooder.Send(requests);
  const auto closedForNotReading = [&] {
    const auto log = Log();
    return std::any_of(log.begin(), log.end(), [](const std::string& line) {
      return line.find("does not read what it is sent") != std::string::npos;
    });
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // the flooder reads nothing meanwhile
  while (!closedForNotReading() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(closedForNotReading());
  EXPECT_TRUE(flooder.ClosedWithin(10s));
  FinishesWithin(10s, "a request of another client", [&] {
    Client other(m_port);
    other.Send(Request(1, 0x310E));
    EXPECT_EQ(other.Receive()[3], 0x8000310Eu);
  });
  FinishesWithin(10s, "Stop", [&] { m_server.Stop(); });
}

// The waiting request holds its own connection only: the other connection's request is
// handled meanwhile, and its handling is what lets the waiting one finish.
TEST_F(LxepServerTest, ASlowRequestOnOneConnectionDoesNotHoldAnother) {
  Start();
  Client slow(m_port);
  Client fast(m_port);
  slow.Send(Request(1, kWaitCode));
  std::this_thread::sleep_for(50ms);  // lets the waiting request reach its handler first
  FinishesWithin(20s, "both requests", [&] {
    fast.Send(Request(1, kReleaseCode));
    EXPECT_EQ(fast.Receive()[3], 0x80003006u);
    const auto waited = slow.Receive();
    ASSERT_EQ(waited.size(), 6u);
    EXPECT_EQ(waited[5], 1u) << "the waiting request gave up: the other connection was not served meanwhile";
  });
}

TEST_F(LxepServerTest, StopClosesConnectedClientsAndTheServerStartsAgain) {
  Start();
  Client client(m_port);
  client.Send(Request(1, 0x310E));
  client.Receive();
  m_server.Stop();
  EXPECT_FALSE(m_server.IsRunning());
  EXPECT_TRUE(client.ClosedWithin(2s));
  Start();
  Client again(m_port);
  again.Send(Request(1, 0x310E));
  EXPECT_EQ(again.Receive()[3], 0x8000310Eu);
}

// Keeps the last connection that sent a message, for sends from another thread.
class KeepingProtocol : public EchoProtocol {
 public:
  void ProcessMessage(const lx::lxep::LxepMessage& message) override {
    {
      std::lock_guard guard(s_lock);
      s_last = std::static_pointer_cast<KeepingProtocol>(Self());
    }
    EchoProtocol::ProcessMessage(message);
  }
  static std::shared_ptr<KeepingProtocol> Last() {
    std::lock_guard guard(s_lock);
    return s_last;
  }
  std::shared_ptr<CLxepIOCPProtocol> Self() { return m_self.lock(); }
  std::weak_ptr<CLxepIOCPProtocol> m_self;

 private:
  static inline std::mutex s_lock;
  static inline std::shared_ptr<KeepingProtocol> s_last;
};

class KeepingFactory : public CLxepIOCPProtocolFactory {
 public:
  std::shared_ptr<CLxepIOCPProtocol> Create() override {
    auto p = std::make_shared<KeepingProtocol>();
    p->m_self = p;
    return p;
  }
};

TEST(LxepServerUnsolicited, SentFromAnotherThreadAndNothingOnceTheConnectionEnded) {
  CLxepIOCPServer server;
  lx::lxep::LxepServerSettings settings;
  ASSERT_TRUE(server.Start(settings, std::make_shared<KeepingFactory>()));
  auto client = std::make_unique<Client>(server.BoundPort());
  client->Send(Request(1, 0x310E));
  client->Receive();
  auto connection = KeepingProtocol::Last();
  ASSERT_TRUE(connection);
  std::thread([&] {
    connection->SendUnsolicited(Request(76, 0x4242, std::vector<std::uint32_t>(lx::lxep::kDefaultMaxMessageBytes / 4)));
    connection->SendUnsolicited(Request(77, 0x4242));
  }).join();
  EXPECT_EQ(client->Receive(), (std::vector<std::uint32_t>{kId, 77, 16, 0x4242})) << "the one beyond the bound is left out";
  client.reset();  // the peer closes
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // the server's thread sees the close
  while (server.CountActiveConnections() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(server.CountActiveConnections(), 0u);
  connection->SendUnsolicited(Request(78, 0x4242));  // nothing to send it on, and no harm
  server.Stop();
  connection->SendUnsolicited(Request(79, 0x4242));
}

// Senders on several threads while the client does not read yet: messages that the socket takes
// at once, and those left waiting once its buffer is full, arrive whole and, per sender, in order.
TEST(LxepServerUnsolicited, ConcurrentSendersToASlowReaderArriveWholeAndInOrder) {
  CLxepIOCPServer server;
  lx::lxep::LxepServerSettings settings;
  settings.maxQueuedSendBytes = 64 * 1024 * 1024;  // beyond what is sent: the reader is slow, not gone
  ASSERT_TRUE(server.Start(settings, std::make_shared<KeepingFactory>()));
  Client client(server.BoundPort());
  client.Send(Request(1, 0x310E));
  client.Receive();
  auto connection = KeepingProtocol::Last();
  ASSERT_TRUE(connection);
  constexpr std::uint32_t kSenders = 4;
  constexpr std::uint32_t kEach = 40;
  constexpr std::size_t kBodyWords = 16000;  // 64 KB a message: more than the socket's buffers hold waits
  std::vector<std::thread> senders;
  for (std::uint32_t s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (std::uint32_t n = 0; n < kEach; ++n) {
        connection->SendUnsolicited(Request(s * 1000 + n, 0x4242, std::vector<std::uint32_t>(kBodyWords, s)));
      }
    });
  }
  for (std::thread& t : senders) t.join();
  std::vector<std::uint32_t> next(kSenders, 0);
  FinishesWithin(20s, "reading every message", [&] {
    for (std::uint32_t i = 0; i < kSenders * kEach; ++i) {
      const auto words = client.Receive();
      ASSERT_EQ(words.size(), 4 + kBodyWords);
      ASSERT_EQ(words[3], 0x4242u);
      const std::uint32_t sender = words[1] / 1000;
      ASSERT_LT(sender, kSenders);
      EXPECT_EQ(words[1] % 1000, next[sender]++) << "out of order from sender " << sender;
      EXPECT_TRUE(std::all_of(words.begin() + 4, words.end(), [&](std::uint32_t w) { return w == sender; }))
          << "a message's bytes were mixed with another's";
    }
  });
  server.Stop();
}

TEST(LxepAdmission, ThisHostAndListedAddressesOnly) {
  const auto rule = lx::lxep::LxepAdmission::ThisHostAnd({"10.20.30.40", "not an address"});
  EXPECT_TRUE(rule.Admits(0x7F000001u));
  EXPECT_TRUE(rule.Admits(0x0A141E28u));
  EXPECT_FALSE(rule.Admits(0xC6336407u)) << "198.51.100.7, a documentation address no host has";
  EXPECT_EQ(rule.Describe(), "this host, 10.20.30.40");
  EXPECT_TRUE(lx::lxep::LxepAdmission::AnyAddress().Admits(0xC6336407u));
}

}  // namespace
