/*
 * Checks the answers to diagnostics requests, first by calling AnswerDiagnosticsRequest directly
 * on a fixture router, then through a DiagnosticsServer over loopback TCP. The direct tests look
 * at header words, data layout and the model's lock; the TCP tests look at finding messages in the
 * stream, idle clients, half-closed connections and the queue's limit. Each test starts the router
 * first, which also fills the directory that the requests are looked up in.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Server/Hybrid/Diagnostics/DiagnosticsServer.h"
#include "Server/Hybrid/Frame/FrameSocket.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Frame/tests/MemoryByteSource.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

using Words = std::vector<std::uint32_t>;

class Directory : public IRouterDirectory {
 public:
  // Returns a copy of the list, so a test may change `routers` between two requests. The entries
  // hold plain pointers, and the cores must outlive their use.
  std::vector<DiagnosticsRouter> Routers() override { return routers; }
  std::vector<DiagnosticsRouter> routers;
};

class DiagnosticsRequestsTest : public RouterFixture {
 protected:
  // Must run before any request: it lists the fixture's router under the key 4100 that the tests
  // ask for.
  void StartRouter() {
    Start("OUT 3 2 5\nIN 5 2 3\nOUT 20 1 12\nIN 12 1 20\n");
    state.model.config.frameIp = "10.1.2.3";
    directory.routers = {{"4100", &router, true}};
  }
  // A request has the same word layout as a response, so Response builds it, with parameter B in
  // the status place. The sequence 77 is there to be recognised in the answers.
  std::vector<zrkd::Message> Ask(std::uint32_t type, std::uint32_t key, std::uint32_t a, std::uint32_t b) {
    zrkd::Message request = zrkd::Response(type, 77, key, a, b);
    return AnswerDiagnosticsRequest(request, directory, "127.0.0.9", state.log);
  }
  // Leaves out the seventh word, the data length, which Encode works out only when the message is
  // sent.
  static Words Header(const zrkd::Message& m) { return Words(m.header.begin(), m.header.begin() + 6); }

  Directory directory;
};

TEST_F(DiagnosticsRequestsTest, UnknownRoutersAndTypes) {
  StartRouter();
  auto replies = Ask(zrkd::kGetConfig, 9999, 0, 0);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(Header(replies[0]), (Words{zrkd::kMagic, 77, 1, 9999, 1, 14}));
  replies = Ask(99, 4100, 0, 0);
  ASSERT_EQ(replies.size(), 1u);
  // An unknown type is answered with sequence 0 and key 0, not with the request's 77 and 4100.
  EXPECT_EQ(Header(replies[0]), (Words{zrkd::kMagic, 0, 1, 0, 1, 13}));
}

TEST_F(DiagnosticsRequestsTest, ConfigStatusAndControlCards) {
  StartRouter();
  auto replies = Ask(zrkd::kGetConfig, 4100, 0, 0);
  ASSERT_EQ(replies[0].data.size(), 29u);
  EXPECT_EQ(replies[0].data[0], 0x0302010Au);  // the address octets, last first on the wire
  EXPECT_EQ(replies[0].data[1], 3432u);
  EXPECT_EQ(replies[0].data[28], 16u);  // configured channels last
  replies = Ask(zrkd::kGetStatus, 4100, 0, 0);
  EXPECT_EQ(replies[0].data, (Words{1, 1, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1}));
  HybridRouterCore second(HybridLogger{});
  second.state.model.config.frameIp = "10.0.0.1";
  directory.routers = {{"10000", &second, true}, {"4100", &router, true}};  // text order
  replies = Ask(zrkd::kGetControlCards, 0, 3, 0);
  EXPECT_EQ(replies[0].header[zrkd::kParamA], 3u);
  // A count, then three words for each router: key, address and a flag. The flag is 0 for the
  // untouched second core although both are listed as healthy, so it does not come from `healthy`.
  // As text "10000" sorts before "4100", and the answer keeps the directory's order.
  EXPECT_EQ(replies[0].data, (Words{2, 10000, 0x0100000Au, 0, 4100, 0x0302010Au, 1}));
  directory.routers.clear();
  // With no routers the answer carries kFailure in the status place.
  EXPECT_EQ(Ask(zrkd::kGetControlCards, 0, 3, 0)[0].header[zrkd::kParamB], 1u);
}

TEST_F(DiagnosticsRequestsTest, CrosspointsOfPortsInOrder) {
  StartRouter();
  // The model counts destinations from 1, while the request and bypassFlags count from 0: index 18
  // is destination 19 in both.
  state.model.ApplyVideoCrosspoint(19, 2);
  state.bypassFlags[18] = 1;
  auto replies = Ask(zrkd::kGetXpts, 4100, 18, 2);  // destinations 19 (HYBRID) and 20
  const Words& data = replies[0].data;
  // A count, then 17 words for each destination, so the second entry begins at 1 + 17 = 18.
  ASSERT_EQ(data.size(), 1u + 2 * 17);
  EXPECT_EQ(data[0], 2u);
  EXPECT_EQ(data[1], (3u << 24) | 0x800000u | 2u);  // kind, bypass, video source
  EXPECT_EQ(data[18], (3u << 24) | (1u << 16) | kNoSource);  // destination 20 feeds the re-embedder
  // A start past the last destination is no error: the answer is a count of 0 and nothing else.
  EXPECT_EQ(Ask(zrkd::kGetXpts, 4100, 5000, 10)[0].data, (Words{0}));
  // A whole frame's destinations never pass one message: only whole entries are sent.
  replies = Ask(zrkd::kGetXpts, 4100, 0, 1152);
  // All 1152 destinations would take 1152 * 17 = 19584 words. Of the 2041 available one is the
  // count, which leaves room for 2040 / 17 = 120 entries.
  EXPECT_LE(replies[0].data.size(), zrkd::kMaxDataWords);
  EXPECT_GT(replies[0].data[0], 100u);
}

// A crosspoint report from the frame changes the model under the model's own lock: a reading
// waits for it, and answers a failure when the model stays locked past the lock's wait.
TEST_F(DiagnosticsRequestsTest, ReadingsWaitForACrosspointReportInProgress) {
  StartRouter();
  std::atomic<bool> locked{false};
  std::thread report([&] {
    auto lock = state.LockModel();
    // Set only once the lock is held, so the request below is sure to meet a locked model.
    locked = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Applied after the sleep, at the end of the locked time: an answer that did not wait for the
    // lock would not show source 2.
    state.model.ApplyVideoCrosspoint(19, 2);
  });
  while (!locked) std::this_thread::yield();
  const auto replies = Ask(zrkd::kGetXpts, 4100, 18, 1);
  report.join();
  ASSERT_EQ(replies[0].data.size(), 1u + 17);
  EXPECT_EQ(replies[0].data[1] & 0xFFFFu, 2u) << "the source the report set";

  // Reset before the second thread starts; otherwise the loop below would pass at once and the
  // request could get the lock first.
  locked = false;
  std::thread stuck([&] {
    auto lock = state.LockModel();
    locked = true;
    // Has to outlast the time a reading waits for the lock, just as the 100 ms above have to stay
    // within it.
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
  });
  while (!locked) std::this_thread::yield();
  const auto refused = Ask(zrkd::kGetXpts, 4100, 18, 1);
  stuck.join();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(Header(refused[0]), (Words{zrkd::kMagic, 77, 1, 4100, 1, zrkd::kFailure}));
}

TEST_F(DiagnosticsRequestsTest, CoreUnitsListedAndCleared) {
  StartRouter();
  state.areWeActiveCC = false;
  auto replies = Ask(zrkd::kGetDisembedders, 4100, zrkd::kAll, 0);
  ASSERT_EQ(replies.size(), 1u);
  // The type is 7, one above the request's 6. A card that is not active still answers with the
  // list's own type, but with status 42 and no data.
  EXPECT_EQ(Header(replies[0]), (Words{zrkd::kMagic, 77, 7, 4100, 1u << 16, 42}));
  EXPECT_TRUE(replies[0].data.empty());
  state.areWeActiveCC = true;
  replies = Ask(zrkd::kGetDisembedders, 4100, zrkd::kAll, 0);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].header[zrkd::kParamA], (1u << 16) | 1u);
  EXPECT_EQ(replies[0].data[0], 1u);
  EXPECT_EQ(replies[0].data[1], 3u);  // the disembedder, its returned input, its source
  EXPECT_EQ(replies[0].data[2], 5u);
  replies = Ask(zrkd::kClearDisembedder, 4100, 4, 7);
  // In a clear's answer the status place repeats the unit asked for, here 4 and below kAll, and
  // the outcome is in parameter A.
  EXPECT_EQ(Header(replies[0]), (Words{zrkd::kMagic, 77, 1, 4100, 14, 4}));
  // Parameter B of the clear request is logged as the user, together with the peer address that
  // Ask passes in.
  EXPECT_TRUE(Logged("ZRKD: 4100: UserID:7 clearing disembedder:4 (requested by 127.0.0.9)"));
  replies = Ask(zrkd::kClearEmbedder, 4100, zrkd::kAll, 7);
  EXPECT_EQ(Header(replies[0]), (Words{zrkd::kMagic, 77, 1, 4100, 0, zrkd::kAll}));
}

TEST_F(DiagnosticsRequestsTest, TheServerAnswersOverTcpOnLoopback) {
  StartRouter();
  DiagnosticsServer server(directory, state.log);
  // Port 0 takes a free port, and the explicit false keeps the default argument from reading the
  // machine's configuration.
  ASSERT_TRUE(server.Start(0, false));
  FrameSocket client;
  ASSERT_TRUE(client.Connect("127.0.0.1", server.BoundPort(), 2000));
  // The noise begins with the magic's first byte, so the reader has to give up a half match at
  // 0x00 and still find the real start.
  std::vector<std::uint8_t> bytes{0x12, 0x00, 0x99};  // noise, then a request
  const auto request = zrkd::Encode(zrkd::Response(zrkd::kGetStatus, 5, 4100, 0, 0));
  bytes.insert(bytes.end(), request.begin(), request.end());
  ASSERT_EQ(client.SendAll(bytes.data(), bytes.size(), 2000), kLinkOk);
  zrkd::Message reply;
  ASSERT_EQ(zrkd::ReadMessage(client, 5000, reply), kLinkOk);
  EXPECT_EQ(reply.header[zrkd::kType], 5u);
  EXPECT_EQ(reply.header[zrkd::kSequence], 5u);
  EXPECT_EQ(reply.data.size(), 13u);
  server.Stop();
}

TEST_F(DiagnosticsRequestsTest, AClientThatAsksNothingMakesWayForTheNext) {
  StartRouter();
  // Short enough for the second client's answer to come within its 5000 ms wait; under the default
  // limit of 60 seconds it would not.
  DiagnosticsServer server(directory, state.log, std::chrono::milliseconds(1000));
  ASSERT_TRUE(server.Start(0, false));
  FrameSocket idle, next;
  // The idle client connects first so that it is served first and holds up the other.
  ASSERT_TRUE(idle.Connect("127.0.0.1", server.BoundPort(), 2000));
  ASSERT_TRUE(next.Connect("127.0.0.1", server.BoundPort(), 2000));
  const auto request = zrkd::Encode(zrkd::Response(zrkd::kGetStatus, 6, 4100, 0, 0));
  // Sent while the client is still in the queue; the bytes stay in the socket's buffer until its
  // turn comes.
  ASSERT_EQ(next.SendAll(request.data(), request.size(), 2000), kLinkOk);
  zrkd::Message reply;
  ASSERT_EQ(zrkd::ReadMessage(next, 5000, reply), kLinkOk);
  EXPECT_EQ(reply.header[zrkd::kSequence], 6u);
  server.Stop();
}

// A one-shot client sends its requests and ends its sending at once: it still gets every answer,
// and then the end of the connection.
TEST_F(DiagnosticsRequestsTest, AClientThatEndsItsSendingIsStillAnswered) {
  StartRouter();
  DiagnosticsServer server(directory, state.log);
  ASSERT_TRUE(server.Start(0, false));
  // A plain socket, so that the sending half alone can be shut down below while answers are still
  // received.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(server.BoundPort());
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  std::vector<std::uint8_t> requests;
  for (const std::uint32_t sequence : {7u, 8u}) {
    const auto request = zrkd::Encode(zrkd::Response(zrkd::kGetStatus, sequence, 4100, 0, 0));
    requests.insert(requests.end(), request.begin(), request.end());
  }
  // Both requests go out in one send, so the server has to part them by their length words, not by
  // what one receive returns.
  ASSERT_EQ(::send(client, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
  ASSERT_EQ(::shutdown(client, SHUT_WR), 0);
  // Keeps a server that never closes from hanging the test: recv then gives -1, which the check
  // for 0 below tells from a proper end.
  const timeval limit{5, 0};
  ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<std::uint8_t> answers;
  std::uint8_t chunk[4096];
  ssize_t n = 0;
  while ((n = ::recv(client, chunk, sizeof chunk, 0)) > 0) answers.insert(answers.end(), chunk, chunk + n);
  EXPECT_EQ(n, 0) << "the server ends the connection once the client's end is read";
  ::close(client);
  // The collected bytes are read back with the protocol's own reader, which also shows that the
  // answers came in the order of the requests.
  MemoryByteSource source(answers);
  for (const std::uint32_t sequence : {7u, 8u}) {
    zrkd::Message reply;
    ASSERT_EQ(zrkd::ReadMessage(source, 0, reply), kLinkOk);
    EXPECT_EQ(reply.header[zrkd::kSequence], sequence);
    EXPECT_EQ(reply.data.size(), 13u);
  }
  server.Stop();
}

// One client is served, four wait their turn; the sixth is refused at once rather than left
// waiting without bound.
TEST_F(DiagnosticsRequestsTest, ClientsPastThoseWaitingTheirTurnAreRefused) {
  StartRouter();
  DiagnosticsServer server(directory, state.log);
  ASSERT_TRUE(server.Start(0, false));
  FrameSocket clients[1 + DiagnosticsServer::kWaitingClients + 1];
  // The refused client connects too, since TCP completes the connection before the server decides;
  // it learns of the refusal only when it reads.
  for (FrameSocket& client : clients) ASSERT_TRUE(client.Connect("127.0.0.1", server.BoundPort(), 2000));
  const auto request = zrkd::Encode(zrkd::Response(zrkd::kGetStatus, 9, 4100, 0, 0));
  zrkd::Message reply;
  ASSERT_EQ(clients[0].SendAll(request.data(), request.size(), 2000), kLinkOk);
  // This answer shows that the first client is being served. It stays connected and well within
  // the idle limit, so the others cannot get a turn during the checks below.
  ASSERT_EQ(zrkd::ReadMessage(clients[0], 5000, reply), kLinkOk);
  for (std::size_t waiting = 1; waiting <= DiagnosticsServer::kWaitingClients; ++waiting) {
    // A timeout, unlike a close, shows that the connection is held in the queue.
    EXPECT_EQ(zrkd::ReadMessage(clients[waiting], 200, reply), kLinkTimedOut) << "client " << waiting;
  }
  EXPECT_EQ(zrkd::ReadMessage(clients[std::size(clients) - 1], 5000, reply), kLinkClosed);
  server.Stop();
}

}  // namespace
}  // namespace lx::hybrid::test
