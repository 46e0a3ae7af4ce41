// One application's link to the controller, against a controller's client-protocol port played
// by the test on the demo site's database: the link registers its destinations once the
// controller is active and carries protects out there; a full status poll stops at the first
// destination the controller leaves unanswered instead of waiting for each of the others. Served
// by the server, the application's peer is let go once quiet for the server's idle limit.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Database/testutils/TestSite.h"
#include "ExternalItf/NativeProtocol/NpController.h"
#include "ExternalItf/NativeProtocol/NpServer.h"
#include "Platform/Sys/testutils/ThreadCpuTime.h"
#include "Utilities/Core/testutils/WaitUntil.h"
#include "Utilities/EECP/testutils/FakeEECPServer.h"

namespace lx::np {
namespace {

using namespace lx::eecp;
using namespace std::chrono_literals;

class NpControllerLink : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    m_site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
    ASSERT_TRUE(m_site) << skip;
    m_server.SetHandler(AckingRegistration([this](FakeEECPServer& s, const CEECPBuffer& req) { Answer(s, req); }));
    // The demo site's native-protocol application, on this controller, which is active.
    m_link = std::make_unique<NpController>(NpApplication{1, 3, 0}, [](LxLocalLogMode, const std::string&) {},
                                            m_server.Port(), [] { return true; });
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!m_link->Initialised() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(m_link->Initialised());
    ASSERT_TRUE(m_link->Tables());
    ASSERT_FALSE(m_link->Tables()->destinations.empty());
  }
  void TearDown() override { m_link.reset(); }

  void Answer(FakeEECPServer& s, const CEECPBuffer& req) {
    switch (req.Code()) {
      case kDevRegister: {
        DevRegisterReply reply;
        reply.items.assign(Decode<DevRegisterRequest>(req).items.size(), 0);
        s.Reply(req, reply);
        return;
      }
      case kSetDevLPR: {
        SetDevLPRReply reply;
        reply.items.assign(Decode<SetDevLPRRequest>(req).items.size(), m_lprCode.load());
        s.Reply(req, reply);
        return;
      }
      case kDeviceSimpleStatus: {
        ++m_statusQueries;
        if (!m_answerStatus) return;
        DevXPTStatusReply reply;
        for (const SimpleStatusItem& item : Decode<DeviceSimpleStatusRequest>(req).items) {
          reply.items.push_back({item.device, 1, 5, 1, 0});
        }
        s.Reply(req, reply);
        return;
      }
      default:
        s.ErrorReply(req, 2);
    }
  }

  std::unique_ptr<demo::testing::TestSite> m_site;
  FakeEECPServer m_server;
  std::atomic<Word32> m_lprCode{0};
  std::atomic<bool> m_answerStatus{true};
  std::atomic<std::size_t> m_statusQueries{0};
  std::unique_ptr<NpController> m_link;
};

TEST_F(NpControllerLink, RegistersItsDestinationsAndTellsWhatTheControllerDidWithAProtect) {
  std::size_t registered = 0;
  for (const CEECPBuffer& frame : m_server.Received(kDevRegister)) registered += Decode<DevRegisterRequest>(frame).items.size();
  const auto tables = m_link->Tables();
  EXPECT_EQ(registered, tables->destinations.size());
  const std::int32_t destination = tables->destinations.front().id;
  EXPECT_EQ(m_link->SetProtect(destination, {1, 2}, true), kResultProtectDone);
  m_lprCode = 13;  // protected by someone else
  EXPECT_EQ(m_link->SetProtect(destination, {1}, false), sLxDstProtected);
}

// A controller that refuses the registrations (one without routers does until it has some) is
// asked again every retry, and that is told once, not at each try.
TEST(NpControllerRegistration, RefusedRegistrationsAreLoggedOnceWhileTheyAreTriedAgain) {
  std::string skip;
  const auto site = demo::testing::TestSite::Build(db::Backend::Sqlite, &skip);
  ASSERT_TRUE(site) << skip;
  std::atomic<bool> refuse{true};
  FakeEECPServer server;
  server.SetHandler(AckingRegistration([&](FakeEECPServer& s, const CEECPBuffer& req) {
    if (req.Code() != kDevRegister || refuse) return s.ErrorReply(req, 2);
    DevRegisterReply reply;
    reply.items.assign(Decode<DevRegisterRequest>(req).items.size(), 0);
    s.Reply(req, reply);
  }));
  std::mutex linesLock;
  std::vector<std::string> lines;
  NpController link(NpApplication{1, 3, 0}, [&](LxLocalLogMode, const std::string& line) {
    std::lock_guard held(linesLock);
    lines.push_back(line);
  }, server.Port(), [] { return true; });
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return server.Received(kDevRegister).size() >= 4; }, 20s));
  refuse = false;
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return link.Initialised(); }, 20s));
  std::lock_guard held(linesLock);
  const auto count = [&](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("Registraion SendCmdMsgGetResponse failed"), 1);
  EXPECT_EQ(count("All device registrations were not successful, retrying"), 1);
  EXPECT_EQ(count("All device registrations successful"), 1);
}

TEST_F(NpControllerLink, AFullStatusPollStopsAtTheFirstDestinationLeftUnanswered) {
  const auto tables = m_link->Tables();
  m_answerStatus = false;
  m_link->ClearFullStatusFlag();
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(m_link->RefreshAllIfDue(), kResultFailed);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 12s);
  EXPECT_EQ(m_server.Received(kDeviceSimpleStatus).size(), 1u);
  // Still due: the next poll, answered, covers every destination.
  m_answerStatus = true;
  EXPECT_EQ(m_link->RefreshAllIfDue(), kResultDone);
  EXPECT_EQ(m_server.Received(kDeviceSimpleStatus).size(), 1u + tables->destinations.size());
  EXPECT_EQ(m_link->Status(false).size(), tables->destinations.size());
}

TEST_F(NpControllerLink, AQuietPeerIsLetGoAfterTheIdleLimit) {
  NpServerSettings settings;
  settings.listenAddress = "127.0.0.1";
  settings.port = 0;
  settings.idleLimit = 300ms;
  NpServer server({m_link.get()}, settings, [](std::int32_t, LxLocalLogMode, const std::string&) {});
  ASSERT_TRUE(server.Start());
  const int peer = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.BoundPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  // Served (not refused at once), then closed by the server well before the default limit.
  const auto started = std::chrono::steady_clock::now();
  pollfd wait{peer, POLLIN, 0};
  char byte = 0;
  const bool readable = poll(&wait, 1, 10000) == 1;
  EXPECT_TRUE(readable);
  if (readable) EXPECT_EQ(recv(peer, &byte, 1, 0), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 250ms);
  close(peer);
}

// A peer of the application (from 127.0.0.1) on the server's port; `receiveBuffer` bytes of
// socket receive buffer when given (the system's default otherwise).
class Peer {
 public:
  explicit Peer(std::uint16_t port, int receiveBuffer = 0) : m_fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    if (receiveBuffer > 0) setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
  }
  ~Peer() { close(m_fd); }
  bool Connected() const { return m_connected; }
  void Send(const std::string& command, const std::vector<std::string>& fields) { SendBytes(Frame(command, fields)); }
  void SendBytes(const std::string& bytes) {
    ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // What arrives within `wait`, up to the first EOT; empty when nothing did or the server closed.
  std::string Next(std::chrono::milliseconds wait = 10s) {
    std::string received;
    pollfd ready{m_fd, POLLIN, 0};
    char byte = 0;
    while (poll(&ready, 1, static_cast<int>(wait.count())) == 1 && recv(m_fd, &byte, 1, 0) == 1) {
      received += byte;
      if (byte == kEot) return received;
    }
    return {};
  }
  // Ends the peer's sending, as `nc -q 1` does after its input.
  void EndSending() { ASSERT_EQ(shutdown(m_fd, SHUT_WR), 0); }
  // Every frame up to the server's close (an orderly one: a reset or a wait past `wait` for the
  // next bytes fails the test), read `chunk` bytes at a time, `pace` apart.
  std::vector<std::string> FramesUntilClosed(std::size_t chunk, std::chrono::milliseconds pace,
                                             std::chrono::milliseconds wait = 20s) {
    std::vector<std::string> frames;
    std::string pending;
    std::vector<char> buffer(chunk);
    pollfd ready{m_fd, POLLIN, 0};
    for (;; std::this_thread::sleep_for(pace)) {
      if (poll(&ready, 1, static_cast<int>(wait.count())) != 1) {
        ADD_FAILURE() << "no close after " << frames.size() << " frames";
        return frames;
      }
      const ssize_t got = recv(m_fd, buffer.data(), buffer.size(), 0);
      if (got == 0) return frames;
      if (got < 0) {
        ADD_FAILURE() << "the connection failed (errno " << errno << ") after " << frames.size() << " frames";
        return frames;
      }
      pending.append(buffer.data(), static_cast<std::size_t>(got));
      for (std::size_t end; (end = pending.find(kEot)) != std::string::npos; pending.erase(0, end + 1)) {
        frames.push_back(pending.substr(0, end + 1));
      }
    }
  }
  // Whether the server closes the connection within `wait`.
  bool Closed(std::chrono::milliseconds wait) {
    pollfd ready{m_fd, POLLIN, 0};
    char byte = 0;
    return poll(&ready, 1, static_cast<int>(wait.count())) == 1 && recv(m_fd, &byte, 1, 0) == 0;
  }
  static std::string Frame(const std::string& command, const std::vector<std::string>& fields, int closingTabs = 0) {
    NpMessage message;
    message.SetCommand(command);
    for (const std::string& field : fields) message.AddField(field);
    if (closingTabs > 0) message.AddClosingTabs(closingTabs);
    return message.Finish().value_or(std::string());
  }

 private:
  const int m_fd;
  bool m_connected = false;
};

// Gives the listening socket of this process on `port` a send buffer of `bytes`: the connections
// it accepts take it over, so that what a peer does not read yet waits in the server's own queue,
// as on a host whose buffers are small, not in the system's. False when there is none.
bool SetListenerSendBuffer(std::uint16_t port, int bytes) {
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    sockaddr_in local{};
    socklen_t length = sizeof local;
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_family != AF_INET ||
        ntohs(local.sin_port) != port || getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
        listening == 0) {
      continue;
    }
    return setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
  }
  return false;
}

NpServerSettings OnLoopback() {
  NpServerSettings settings;
  settings.listenAddress = "127.0.0.1";
  settings.port = 0;
  return settings;
}

// The peer connecting again and again leaves its earlier connections open from its side: each
// newest one is served, the earlier ones are closed, and none of them has a thread.
TEST_F(NpControllerLink, TenConnectionsOfThePeerAreServedWithoutAThreadOfTheirOwn) {
  NpServer server({m_link.get()}, OnLoopback(), [](std::int32_t, LxLocalLogMode, const std::string&) {});
  ASSERT_TRUE(server.Start());
  const std::set<int> before = lx::testing::ThreadIds();
  const std::string answer = Peer::Frame("KB", {"N", "LX4000"});
  std::vector<std::unique_ptr<Peer>> peers;
  for (int i = 0; i < 10; ++i) {
    peers.push_back(std::make_unique<Peer>(server.BoundPort()));
    ASSERT_TRUE(peers.back()->Connected());
    peers.back()->Send("BK", {"N"});
    ASSERT_EQ(peers.back()->Next(), answer) << i;
  }
  EXPECT_EQ(lx::testing::ThreadsStartedSince(before).size(), 0u);
  for (int i = 0; i < 9; ++i) EXPECT_TRUE(peers[i]->Closed(5s)) << i;
}

// A request that waits for the controller holds neither the listener nor the peer's next
// connection: the earlier one is closed at once, not once the controller's answer is given up.
TEST_F(NpControllerLink, APeerConnectingAgainIsNotHeldByARequestWaitingForTheController) {
  NpServer server({m_link.get()}, OnLoopback(), [](std::int32_t, LxLocalLogMode, const std::string&) {});
  ASSERT_TRUE(server.Start());
  Peer first(server.BoundPort());
  ASSERT_TRUE(first.Connected());
  m_answerStatus = false;
  first.Send("QD", {m_link->Tables()->destinations.front().name});
  ASSERT_TRUE(lx::testing::WaitUntil([&] { return !m_server.Received(kDeviceSimpleStatus).empty(); }, 5s));
  Peer second(server.BoundPort());
  ASSERT_TRUE(second.Connected());
  EXPECT_TRUE(first.Closed(2s));
  // The second connection's request is answered once the worker is free again.
  m_answerStatus = true;
  second.Send("BK", {"N"});
  EXPECT_EQ(second.Next(20s), Peer::Frame("KB", {"N", "LX4000"}));
}

// Requests that pile up while the worker waits for the controller are all carried out, in order,
// the peer held back meanwhile and read on once they are done.
TEST_F(NpControllerLink, RequestsWaitingBehindTheControllerAreAllAnsweredInOrder) {
  NpServer server({m_link.get()}, OnLoopback(), [](std::int32_t, LxLocalLogMode, const std::string&) {});
  ASSERT_TRUE(server.Start());
  Peer peer(server.BoundPort());
  ASSERT_TRUE(peer.Connected());
  m_answerStatus = false;
  peer.Send("QD", {m_link->Tables()->destinations.front().name});
  std::string batch;
  for (int i = 0; i < 150; ++i) batch += Peer::Frame("BK", {"E", i % 2 == 0 ? "ON" : "OFF"});
  peer.SendBytes(batch);
  std::this_thread::sleep_for(200ms);  // the first batch is read while the worker waits
  peer.SendBytes(batch);
  m_answerStatus = true;
  for (int i = 0; i < 300; ++i) {
    std::string reply;
    do reply = peer.Next(20s);
    while (!reply.empty() && reply.find("KB") == std::string::npos);  // past the answer to QD
    ASSERT_EQ(reply, Peer::Frame("KB", {"E", i % 2 == 0 ? "ON" : "OFF"}, 1)) << i;
  }
}

// A peer that sends thousands of status queries at once and ends its sending, then reads their
// answers (far more than the socket buffers hold) slowly through a small receive buffer, so that
// they wait in the server's queue while it carries out the last queries: each is answered once,
// before the server closes. The peer reads all along, never pausing for long: a
// receive buffer this small drops some of the tiny segments it is sent, and a sender whose
// resends were dropped for a minute waits a minute more before its next one.
TEST_F(NpControllerLink, EveryAnswerQueuedAtAHalfCloseReachesASlowPeerBeforeTheClose) {
  constexpr int kQueries = 4000;
  NpServer server({m_link.get()}, OnLoopback(), [](std::int32_t, LxLocalLogMode, const std::string&) {});
  ASSERT_TRUE(server.Start());
  ASSERT_TRUE(SetListenerSendBuffer(server.BoundPort(), 4096));
  Peer peer(server.BoundPort(), 4096);
  ASSERT_TRUE(peer.Connected());
  const std::string query = Peer::Frame("QD", {m_link->Tables()->destinations.front().name});
  std::string queries;
  for (int i = 0; i < kQueries; ++i) queries += query;
  const std::size_t asked = m_statusQueries;
  peer.SendBytes(queries);
  peer.EndSending();
  const std::vector<std::string> answers = peer.FramesUntilClosed(512, 10ms);
  EXPECT_EQ(m_statusQueries - asked, static_cast<std::size_t>(kQueries)) << "queries that reached the controller";
  ASSERT_EQ(answers.size(), static_cast<std::size_t>(kQueries));
  EXPECT_NE(answers.front().find("DQ"), std::string::npos) << answers.front();
  EXPECT_GE(answers.front().size() * answers.size(), 100u * 1024) << "answers the socket buffers cannot hold";
  for (std::size_t i = 0; i < answers.size(); ++i) ASSERT_EQ(answers[i], answers.front()) << i;
}

}  // namespace
}  // namespace lx::np
