// The LXEP client against a scripted peer on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>

#include "Platform/Net/UdpLink.h"
#include "Utilities/Comm/EnetConnLxep.h"
#include "Utilities/Comm/testutils/FakeLxepServer.h"

namespace {

using lx::testing::FakeLxepServer;
using lx::testing::LxepReply;
using lx::testing::LxepRequest;
using Clock = std::chrono::steady_clock;

// ValuesTransact takes this reply code and no other: an acknowledgement (0x80000001) in its place
// ends in status 2.
constexpr std::uint32_t kValuesReply = 0x80000002u;
// In network byte order, because both the open calls and sin_addr.s_addr take it that way.
const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);

// gtest builds a new fixture for each test, so each one starts with a closed connection in TCP
// mode whose first request gets sequence number 1. The server is a local of the test body and so
// ends before m_conn does. A test scripts its peer as a function from request to writes, connects,
// runs one call, then checks the status left in m_status and what the server recorded.
class LxepClient : public ::testing::Test {
 protected:
  // Hosts and containers that refuse ICMP sockets would fail every open at the ping.
  void SetUp() override { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }

  // The ASSERT returns only from this helper, so after a failed open the test body still runs,
  // with a closed connection.
  void Connect(FakeLxepServer& server) {
    CEnetConnectionStatus status;
    ASSERT_TRUE(m_conn.OpenTcp(server.Port(), kLoopback, 0, status)) << status.GetText();
  }
  // A values request (0x0002-style) with one body word.
  std::vector<std::uint32_t> Request() {
    const std::uint32_t body[] = {0};
    // The number is taken here, when the request is built, not when it is sent. Two tests rely on
    // this to use up number 1 without sending anything.
    return m_conn.BuildRequest(0x0002, body);
  }

  CEnetConnLxep m_conn;
  CEnetConnLxepStatus m_status;
};

TEST_F(LxepClient, BusyThreeTimesThenSuccessAfterThreePauses) {
  std::atomic<int> calls{0};
  FakeLxepServer server([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // Code 0x80000000 is an error reply and its first body word the error ID. ID 6 means busy, the
    // one ID here that leads to a retry.
    if (++calls <= 3) return {LxepReply(0x80000000u, r.sequence, {6})};
    // The body is a result word, a count and then that many values, so {0, 1, 77} is result 0 with
    // the single value 77.
    return {LxepReply(kValuesReply, r.sequence, {0, 1, 77})};
  });
  Connect(server);
  std::uint32_t result = 9;
  std::vector<std::uint32_t> values;
  const auto start = Clock::now();
  // The last three arguments are the time-out, the retries and the pause between attempts, the
  // times in milliseconds.
  EXPECT_TRUE(m_conn.ValuesTransact(Request(), result, values, m_status, 1000, 3, 40));
  // Three pauses of 40 ms make 120. The bound is a lower one only, as a loaded host may take
  // longer.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(120));
  EXPECT_EQ(values, std::vector<std::uint32_t>{77});
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 4u);
  // A retry sends the same request again under the same number; a new number for each attempt
  // would show as 1, 2, 3, 4.
  for (const auto& r : seen) EXPECT_EQ(r.sequence, 1u);
}

TEST_F(LxepClient, RepliesEndInTheirStatus) {
  struct Case {
    const char* name;
    std::function<FakeLxepServer::Writes(const LxepRequest&)> reply;
    // The error ID is set only when the peer sent an error reply; the other cases leave it 0. Busy
    // keeps its own status 6, while ID 5 has none and falls to the general 49. A sequence number
    // above the request's ends the call with 37, unlike a lower one, which is dropped. A malformed
    // reply gives 32: either its length word is below the 20 bytes of a reply header, or its count
    // claims more values than follow, such as 5 with one present.
    std::int32_t status, errorId;
  } cases[] = {
      {"busy on every attempt", [](auto& r) { return FakeLxepServer::Writes{LxepReply(0x80000000u, r.sequence, {6})}; }, 6, 6},
      {"error 5 is not retried", [](auto& r) { return FakeLxepServer::Writes{LxepReply(0x80000000u, r.sequence, {5})}; }, 49, 5},
      {"a later sequence number", [](auto& r) { return FakeLxepServer::Writes{LxepReply(kValuesReply, r.sequence + 1, {0, 0})}; }, 37, 0},
      {"another reply code", [](auto& r) { return FakeLxepServer::Writes{LxepReply(0x80000001u, r.sequence)}; }, 2, 0},
      {"a length word below 20", [](auto& r) { auto m = LxepReply(kValuesReply, r.sequence, {0, 0}); m[11] = 16; return FakeLxepServer::Writes{m}; }, 32, 0},
      {"a count beyond the reply", [](auto& r) { return FakeLxepServer::Writes{LxepReply(kValuesReply, r.sequence, {0, 5, 1})}; }, 32, 0},
  };
  for (const Case& c : cases) {
    // Server and connection are new for each case, because a failure may close the connection and
    // the sequence numbers would run on.
    FakeLxepServer server(c.reply);
    CEnetConnLxep conn;
    CEnetConnectionStatus open;
    ASSERT_TRUE(conn.OpenTcp(server.Port(), kLoopback, 0, open));
    CEnetConnLxepStatus status;
    std::uint32_t result;
    std::vector<std::uint32_t> values;
    const std::uint32_t body[] = {0};
    // A pause of 1 ms keeps the busy case short, since it goes through all its retries before it
    // fails.
    EXPECT_FALSE(conn.ValuesTransact(conn.BuildRequest(2, body), result, values, status, 500, 3, 1))
        << c.name;
    EXPECT_EQ(status.m_status, c.status) << c.name;
    EXPECT_EQ(status.m_errorId, c.errorId) << c.name;
  }
}

TEST_F(LxepClient, ErrorReplyTextCarriesTheErrorId) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    return {LxepReply(0x80000000u, r.sequence, {5})};
  });
  Connect(server);
  EXPECT_FALSE(m_conn.TransactExpectAck(Request(), m_status, 500, 3, 1));
  std::string text;
  GetStatusText(m_status, text);
  EXPECT_EQ(text, "Received Error response message\nError ID = 5");
  // Three retries were allowed, yet one request went out: an error reply other than busy is final.
  EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(LxepClient, StaleReplyIsDroppedAndTheRightOneTaken) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    // The first answer carries the number before the request's and the value 11. Taking it would
    // show as 11 in place of 22 below.
    return {LxepReply(kValuesReply, r.sequence - 1, {0, 1, 11}),
            LxepReply(kValuesReply, r.sequence, {0, 1, 22})};
  });
  Connect(server);
  // Number 1 goes to this unsent request, so the real one is 2 and the stale reply carries 1, a
  // number that was in fact given out.
  m_conn.BuildRequest(1, {});  // so that the next request is not the first
  std::uint32_t result;
  std::vector<std::uint32_t> values;
  ASSERT_TRUE(m_conn.ValuesTransact(Request(), result, values, m_status, 1000, 3, 1));
  EXPECT_EQ(values, std::vector<std::uint32_t>{22});
}

// The time-out covers the whole wait for the right reply. If each dropped reply started it anew, a
// peer sending old answers could hold the caller far longer than asked.
TEST_F(LxepClient, EndlessStaleRepliesDoNotStretchTheTimeout) {
  FakeLxepServer server([](const LxepRequest& r) {
    FakeLxepServer::Writes writes;
    for (int i = 0; i < 40; ++i) writes.push_back(LxepReply(kValuesReply, r.sequence - 1, {0, 0}));
    return writes;
  });
  Connect(server);
  m_conn.BuildRequest(1, {});
  std::vector<std::uint32_t> reply;
  const auto start = Clock::now();
  // This overload hands back the reply itself instead of a parsed result and values.
  EXPECT_FALSE(m_conn.ValuesTransact(Request(), reply, m_status, 300, 3, 1));
  EXPECT_EQ(m_status.m_status, 31);
  // Four attempts of 300 ms would take 1200 ms, so the bound also shows that a time-out on TCP is
  // not retried.
  EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(900));
}

TEST_F(LxepClient, ReplySplitAsTwentyFourBytesAndTheRest) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    auto m = LxepReply(kValuesReply, r.sequence, {0, 4, 1, 2, 3, 4});
    // Each element is a write of its own. The 44-byte reply is cut after 24 bytes, that is after
    // the five header words and the result, so the count arrives only with the second part.
    return {{m.begin(), m.begin() + 24}, {m.begin() + 24, m.end()}};
  });
  Connect(server);
  std::uint32_t result;
  std::vector<std::uint32_t> values;
  ASSERT_TRUE(m_conn.ValuesTransact(Request(), result, values, m_status, 1000, 3, 1));
  EXPECT_EQ(values, (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(LxepClient, ReceiveMessageEndsAtTheLengthWordNotAtTheFirstRead) {
  FakeLxepServer server([](const LxepRequest&) -> FakeLxepServer::Writes {
    // This message has a header of four words and no answered number, so with six body words it is
    // 40 bytes long and the first write ends after the second body word.
    auto m = lx::testing::LxepMessage(0x10, {1, 2, 3, 4, 5, 6});
    return {{m.begin(), m.begin() + 24}, {m.begin() + 24, m.end()}};
  });
  Connect(server);
  const auto request = Request();
  // The peer writes only in answer to a request, so one must go out before there is anything to
  // receive. The size is in bytes, the vector in words.
  ASSERT_TRUE(m_conn.SendTcp(request.data(), request.size() * 4));
  std::vector<std::uint32_t> buffer(2048, 0);
  ASSERT_TRUE(m_conn.ReceiveMessage(buffer.data(), 8192, 1000));
  // The last body word is the tenth of the message. ReceiveMessage leaves the words in network
  // order, hence the ntohl.
  EXPECT_EQ(ntohl(buffer[9]), 6u);
}

// A length word no message can have leaves the rest of that message in the stream: the
// connection is dropped rather than the next read taking its tail for a message.
TEST_F(LxepClient, ReceiveMessageWithALengthNoMessageHasDropsTheConnection) {
  // One length is below the 16-byte header, the other above the 8192 bytes a message may have.
  for (const std::uint32_t length : {4u, 9000u}) {
    FakeLxepServer server([length](const LxepRequest&) -> FakeLxepServer::Writes {
      auto bad = lx::testing::LxepMessage(0x10, {1, 2, 3});
      // The length is the third header word, bytes 8 to 11, high byte first: 9000 is 0x2328 and
      // becomes 00 00 23 28.
      for (int i = 0; i < 4; ++i) bad[8 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
      // A well-formed message follows the bad one, so a reader that merely went on would have data
      // to misread.
      return {bad, lx::testing::LxepMessage(0x10, {7})};
    });
    Connect(server);
    const auto request = Request();
    ASSERT_TRUE(m_conn.SendTcp(request.data(), request.size() * 4));
    std::vector<std::uint32_t> buffer(2048, 0);
    EXPECT_FALSE(m_conn.ReceiveMessage(buffer.data(), 8192, 1000)) << length;
    EXPECT_FALSE(m_conn.IsOpen()) << length;
  }
}

TEST_F(LxepClient, OversizedRequestIsRefusedWithoutTouchingTheSocket) {
  FakeLxepServer server([](const LxepRequest&) { return FakeLxepServer::Writes{}; });
  Connect(server);
  // 2049 words are 8196 bytes, enough to hold the 8193 the header claims, one byte over the limit.
  std::vector<std::uint32_t> request(2049, 0);
  BuildLxepHeader(request.data(), 0, 1, 8193, 2, true);
  std::vector<std::uint32_t> reply(2048);
  EXPECT_FALSE(m_conn.SendAndReceive(request, reply, m_status, 200, 3, 1));
  EXPECT_EQ(m_status.m_status, 7);
  // Gives a request sent by mistake the time to reach the server before its list is looked at.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(server.Requests().empty());
  // Nothing was written, so the stream is still in step and there is no reason to close it.
  EXPECT_TRUE(m_conn.IsOpen());
}

TEST_F(LxepClient, TimeoutClosesTcpAndAutoReconnectReopens) {
  std::atomic<int> calls{0};
  FakeLxepServer server([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // No writes at all: the server stays silent and the connection stays up, so the client runs
    // into its time-out.
    if (++calls == 1) return {};
    return {LxepReply(0x80000001u, r.sequence)};
  });
  Connect(server);
  EXPECT_FALSE(m_conn.TransactExpectAck(Request(), m_status, 100, 3, 1));
  EXPECT_EQ(m_status.m_status, 31);
  // A reply arriving after the time-out would otherwise still be in the stream for the next
  // request to read.
  EXPECT_FALSE(m_conn.IsOpen());
  EXPECT_FALSE(m_conn.TransactExpectAck(Request(), m_status, 100, 3, 1));
  // Status 22 is "No socket": without reconnection the request is not sent, so the server's call
  // count stays at 1.
  EXPECT_EQ(m_status.m_status, 22);
  m_conn.SetAutoReconnect(true);
  // This is the second request the server sees, and it is acknowledged on the new connection.
  EXPECT_TRUE(m_conn.TransactExpectAck(Request(), m_status, 1000, 3, 1)) << m_status.m_status;
  EXPECT_EQ(server.Connections(), 2);
}

// A peer that ends the connection after its answer (a card that restarts): with reconnection
// on, the next request goes out on a new connection and succeeds at its first call; without
// it, the request fails unsent, as before.
TEST_F(LxepClient, ARequestAfterThePeerEndedTheConnectionReconnectsFirst) {
  FakeLxepServer server([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // The empty write after the reply makes the fake server end the connection, whereas a list
    // without writes leaves it open and silent.
    return {LxepReply(0x80000001u, r.sequence), {}};
  });
  for (const bool reconnect : {true, false}) {
    SCOPED_TRACE(reconnect ? "reconnecting" : "not reconnecting");
    m_conn.SetAutoReconnect(reconnect);
    Connect(server);
    ASSERT_TRUE(m_conn.TransactExpectAck(Request(), m_status, 1000, 3, 1)) << m_status.m_status;
    // Both passes use one server, so its counts are compared with their values at this point, not
    // with fixed numbers.
    const int connections = server.Connections();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the peer's end arrives
    const std::size_t requests = server.Requests().size();
    // With reconnection the call must succeed, without it the call must fail, so the expected
    // result is the flag itself.
    EXPECT_EQ(m_conn.TransactExpectAck(Request(), m_status, 1000, 3, 1), reconnect)
        << m_status.m_status;
    // A request that went out although the call failed would need a moment to be counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.Requests().size(), requests + (reconnect ? 1 : 0));
    EXPECT_EQ(server.Connections(), connections + (reconnect ? 1 : 0));
    m_conn.Close();
  }
}

TEST_F(LxepClient, ATcpOpenEndsSoonWhetherThePeerIsSilentOrRefuses) {
  // A listener that never accepts, its queue filled: further connects get no answer at all.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  // The port stays 0, so the system picks a free one, and getsockname reads it back for the
  // connects below.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = kLoopback;
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Even with a backlog of 0 Linux queues a connection, so the loop below starts two to fill the
  // queue.
  ASSERT_EQ(::listen(listener, 0), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // These sockets must stay open until both cases have run; closing them early could free a place
  // in the queue.
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) {
    // Non-blocking, because a connect that gets no answer would otherwise hold up the test itself.
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(queued.back(), reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  ::poll(nullptr, 0, 200);
  struct Case {
    std::uint16_t port;
    const char* text;
  };
  // The second case counts on nothing listening on loopback port 1, so that the system refuses at
  // once.
  const Case cases[] = {{ntohs(address.sin_port), "Connection attempt timed out. "},
                        {1, "Connection to host refused."}};
  for (const Case& c : cases) {
    CEnetConnectionStatus status;
    const auto started = Clock::now();
    EXPECT_FALSE(m_conn.OpenTcp(c.port, kLoopback, 0, status)) << c.text;
    // The 1500 ms on top of the connect time-out are slack for a slow host.
    EXPECT_LT(Clock::now() - started, std::chrono::milliseconds(CEnetConnection::kConnectTimeoutMs + 1500)) << c.text;
    EXPECT_EQ(status.GetText(), c.text);
    EXPECT_FALSE(m_conn.IsOpen());
  }
  for (const int socket : queued) ::close(socket);
  ::close(listener);
}

TEST_F(LxepClient, PairQueryOfThreeHundredPairsSendsTwoRequests) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    const std::uint32_t n = r.body[1];
    std::vector<std::uint32_t> fields{n};
    for (std::uint32_t i = 0; i < n; ++i) {
      // Each record is an identifier, the number of its values and the values. Here a pair gives
      // back its first number, then 2, its second number and 1000 plus that, so each answer can be
      // traced to its pair.
      fields.insert(fields.end(), {r.body[2 + 2 * i], 2, r.body[3 + 2 * i], 1000 + r.body[3 + 2 * i]});
    }
    return {LxepReply(0x80000003u, r.sequence, fields)};
  });
  Connect(server);
  std::vector<std::uint32_t> seconds;
  ASSERT_TRUE(m_conn.QueryPairRun(0, 7, 0, 300, seconds, m_status, 1000)) << m_status.m_status;
  ASSERT_EQ(seconds.size(), 300u);
  // The last pair's second number is 299, hence 1299. It comes from the second reply, so the two
  // are joined in order.
  EXPECT_EQ(seconds[299], 1299u);
  const auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  // A request carries at most 255 pairs, and the remaining 45 go in the next.
  EXPECT_EQ(seen[0].body[1], 255u);
  EXPECT_EQ(seen[1].body[1], 45u);
  // The length is 16 bytes of header, two body words and 8 bytes a pair: 16 + 8 + 360 = 384.
  EXPECT_EQ(seen[1].length, 24u + 8 * 45);
}

TEST_F(LxepClient, TypedRequestsReadTheirReplies) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    switch (r.code) {
      // Two records follow the count: 10 with the one value 5, and 11 with the two values 6 and 7.
      case 0x0004: return {LxepReply(0x80000003u, r.sequence, {2, 10, 1, 5, 11, 2, 6, 7})};
      // The result repeats the request's first body word, so the test picks the outcome by the
      // first argument of SendTextCommand.
      case 0x0700: return {LxepReply(0x80000700u, r.sequence, {r.body[0]})};
      case 0x0702: return {LxepReply(0x80000702u, r.sequence, {r.body[0], 2, 2, 8, 9})};
      case 0x0501: return {LxepReply(0x80000501u, r.sequence, {0, 1, 1, 2, 0x0A0B0C0D, 4})};
      default: return {LxepReply(0x80005000u, r.sequence, {r.body[0], 3, 4})};
    }
  });
  Connect(server);
  std::vector<LxepRecord> records;
  ASSERT_TRUE(m_conn.QueryAllRecords(0, records, true, m_status, 500));
  EXPECT_EQ(records, (std::vector<LxepRecord>{{10, {5}}, {11, {6, 7}}}));
  std::uint32_t result = 9;
  EXPECT_TRUE(m_conn.SendTextCommand(0, 0, 0, true, "go", result, m_status, 500));
  EXPECT_FALSE(m_conn.SendTextCommand(3, 0, 0, false, "go", result, m_status, 500));
  EXPECT_EQ(result, 3u);
  // A result other than 0 is handed to the caller and fails the call with 40, the status for
  // invalid data.
  EXPECT_EQ(m_status.m_status, 40);
  std::vector<std::uint32_t> values;
  ASSERT_TRUE(m_conn.ReadValues(4, 2, values, m_status, 500));
  EXPECT_EQ(values, (std::vector<std::uint32_t>{8, 9}));
  // The server still answers with two values, and a count other than the one asked for makes the
  // reply malformed.
  EXPECT_FALSE(m_conn.ReadValues(4, 3, values, m_status, 500));
  EXPECT_EQ(m_status.m_status, 32);
  std::vector<LxepTableEntry> table;
  ASSERT_TRUE(m_conn.ReadTable(table, m_status, 500));
  // The last two words are split into bytes, high byte first: 0x0A0B0C0D becomes {10, 11, 12, 13}
  // and 4 becomes {0, 0, 0, 4}.
  EXPECT_EQ(table, (std::vector<LxepTableEntry>{{1, 2, {10, 11, 12, 13}, {0, 0, 0, 4}}}));
  values.clear();
  ASSERT_TRUE(m_conn.QueryValues(6, values, m_status, 500));
  // The word repeated from the request is checked off and not handed out as a value.
  EXPECT_EQ(values, (std::vector<std::uint32_t>{3, 4}));
  const auto seen = server.Requests();
  ASSERT_GE(seen.size(), 2u);
  // Index 1 is the first text command, as the record query went out before it; a call added above
  // would shift it.
  EXPECT_EQ(seen[1].length, 42u);  // 40 + the text's length
}

// A card's status may run past the 8192 bytes of a message: it is read whole and its first 2043
// values are taken, so that the next request on the stream is answered; a length word no reply
// has drops the connection.
TEST_F(LxepClient, AValuesReplyPastTheBufferIsCutAndTheStreamStaysInStep) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    std::vector<std::uint32_t> body{r.body[0]};
    // For request 2 the reply has 2101 body words after five of header, 8424 bytes in all and so
    // past the 8192 of a message.
    for (std::uint32_t i = 1; i <= (r.body[0] == 2 ? 2100u : 3u); ++i) body.push_back(i);
    auto m = LxepReply(0x80005000u, r.sequence, body);
    if (r.body[0] == 9) {  // a length no reply has
      for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<std::uint8_t>(0x00100000u >> (24 - 8 * i));
    }
    return {m};
  });
  Connect(server);
  std::vector<std::uint32_t> values;
  ASSERT_TRUE(m_conn.QueryValues(2, values, m_status, 500)) << m_status.m_status;
  ASSERT_EQ(values.size(), 2043u);
  EXPECT_EQ(values.front(), 1u);
  EXPECT_EQ(values.back(), 2043u);
  values.clear();
  // Had the cut-off part of the first reply stayed in the stream, this request would read it as
  // its answer.
  ASSERT_TRUE(m_conn.QueryValues(3, values, m_status, 500)) << m_status.m_status;
  EXPECT_EQ(values, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_FALSE(m_conn.QueryValues(9, values, m_status, 500));
  EXPECT_FALSE(m_conn.IsOpen());
}

TEST_F(LxepClient, DetectAndStatusWordsUseSourceTwelve) {
  FakeLxepServer server([](const LxepRequest& r) -> FakeLxepServer::Writes {
    if (r.code == 0x4000) return {LxepReply(0x80004000u, r.sequence)};
    return {LxepReply(0x80001000u, r.sequence, {2, 5, 6})};
  });
  Connect(server);
  // The identifier set here must not show up: both calls below send 12 whatever the connection's
  // own is.
  m_conn.SetSourceId(3);
  EXPECT_EQ(m_conn.DetectRouter(500), 0);
  std::vector<std::uint32_t> values;
  EXPECT_EQ(m_conn.ReadStatusWords(values, 500), 0);
  // The reply's first word is the count and is not handed out.
  EXPECT_EQ(values, (std::vector<std::uint32_t>{5, 6}));
  for (const auto& r : server.Requests()) EXPECT_EQ(r.source, 12u);
}

// A UDP peer that counts datagrams and never answers.
TEST_F(LxepClient, SilentUdpPeerIsTriedFourTimes) {
  const int peer = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = kLoopback;
  socklen_t len = sizeof sa;
  ASSERT_EQ(::bind(peer, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  ::getsockname(peer, reinterpret_cast<sockaddr*>(&sa), &len);
  m_conn.SetTcpMode(false);
  CEnetConnectionStatus open;
  ASSERT_TRUE(m_conn.Open(ntohs(sa.sin_port), kLoopback, 0, open));
  EXPECT_FALSE(m_conn.TransactExpectAck(Request(), m_status, 50, 3, 1));
  EXPECT_EQ(m_status.m_status, 31);
  // Unlike TCP, a time-out leaves the UDP socket open, since there is no stream to fall out of
  // step.
  EXPECT_TRUE(m_conn.IsOpen());
  int datagrams = 0;
  char buf[64];
  while (::recv(peer, buf, sizeof buf, MSG_DONTWAIT) > 0) ++datagrams;
  // The first attempt and three retries. Nobody reads the socket before this, so it holds them
  // all.
  EXPECT_EQ(datagrams, 4);
  ::close(peer);
}

// Datagrams that come faster than they are read wait up to the bound, in order; past it they
// are dropped and counted, not queued without end.
TEST_F(LxepClient, UdpRepliesPastTheBoundAreDroppedAndCounted) {
  m_conn.SetTcpMode(false);
  CEnetConnectionStatus status;
  // Nothing has to listen on the port given here; the open only serves to get a local port to send
  // to.
  ASSERT_TRUE(m_conn.Open(9, kLoopback, 0, status));
  const int peer = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = kLoopback;
  to.sin_port = htons(m_conn.GetLocalPort());
  // 40 more than the queue holds, so exactly 40 have to be dropped.
  constexpr std::uint32_t kSent = lx::net::UdpLink::kQueueLimit + 40;
  for (std::uint32_t i = 0; i < kSent; ++i) {
    if (i % 40 == 39) ::poll(nullptr, 0, 10);  // paced, so that the system's buffer never overflows
    // The answered number, the fifth word, numbers the datagrams so that their order can be
    // checked.
    const auto m = LxepReply(kValuesReply, i);
    ASSERT_EQ(::sendto(peer, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(m.size()));
  }
  // Reading must wait until the drops are counted: each datagram read early would make room for
  // another, and fewer would be dropped. The deadline ends the wait if the count never gets there.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (m_conn.DroppedDatagrams() < 40 && Clock::now() < deadline) ::poll(nullptr, 0, 5);
  EXPECT_EQ(m_conn.DroppedDatagrams(), 40u);
  std::uint32_t reply[16];
  // The oldest datagrams are kept and the latest dropped, so numbers 0 up to the limit come out
  // without a gap.
  for (std::uint32_t i = 0; i < lx::net::UdpLink::kQueueLimit; ++i) {
    ASSERT_TRUE(m_conn.ReceiveUdp(reply, sizeof reply, status, 1000)) << i;
    EXPECT_EQ(ntohl(reply[4]), i);
  }
  EXPECT_FALSE(m_conn.ReceiveUdp(reply, sizeof reply, status, 50));
  ::close(peer);
}

TEST_F(LxepClient, BoundUdpOpenBindsThePortGiven) {
  CEnetConnection probe;
  CEnetConnectionStatus status;
  ASSERT_TRUE(probe.OpenUdpBound(0, kLoopback, kLoopback, status));
  // Port 0 let the system choose. The probe is closed before its port is bound again, as two
  // sockets could not both hold it.
  const std::uint16_t port = probe.GetLocalPort();
  probe.Close();
  CEnetConnection bound;
  bound.SetTcpMode(false);
  ASSERT_TRUE(bound.OpenUdpBound(port, kLoopback, kLoopback, status)) << status.GetText();
  EXPECT_EQ(bound.GetLocalPort(), port);
}

// A 0x0500 reply: entries of ten words, each followed by its three texts without padding, so
// that the second entry starts off a word boundary.
std::vector<std::uint8_t> VersionListReply(std::uint32_t answered, std::uint32_t count) {
  auto m = LxepReply(0x80000500u, answered, {0, count});
  const auto entry = [&](std::vector<std::uint32_t> words, const std::string& texts) {
    for (std::uint32_t w : words) {
      // Words go out high byte first, directly after the previous entry's text. The first entry
      // starts at byte 28 and takes 40 + 5 bytes, so the second starts at byte 73.
      m.insert(m.end(), {static_cast<std::uint8_t>(w >> 24), static_cast<std::uint8_t>(w >> 16),
                         static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)});
    }
    m.insert(m.end(), texts.begin(), texts.end());
  };
  // kind, number, active, major, minor, revision number, build, three text lengths
  entry({1, 1, 1, 3, 2, 0, 5, 4, 1, 0}, "MAINB");
  // The name's length is 7, but its text ends at the zero byte, so it reads as AUX; the
  // description must still be found after all 7 bytes.
  entry({1, 2, 1, 4, 0, 0, 1, 7, 0, 2}, std::string("AUX\0pad", 7) + "hi");
  entry({0, 0, 0, 1, 0, 0, 0, 4, 0, 0}, "BOOT");
  const auto length = static_cast<std::uint32_t>(m.size());
  // The length word written by LxepReply covers only the result and the count, so it is set again
  // once the entries are in.
  for (int i = 0; i < 4; ++i) m[8 + i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  return m;
}

TEST_F(LxepClient, VersionListEntriesAreReadFromUnpaddedTexts) {
  struct Case {
    std::uint32_t count;  // entries the reply claims; 3 are present
    bool ok;
    std::vector<std::string> texts;
  } cases[] = {
      {3, true, {"*    APP1::3.2.0.5, MAIN, Rev:B", "*    APP2::4.0.0.1, AUX, Desc:hi", "     BOOT0::1.0.0.0, BOOT"}},
      {4, false, {}},
  };
  for (const Case& c : cases) {
    FakeLxepServer server([&](const LxepRequest& r) -> FakeLxepServer::Writes {
      return {VersionListReply(r.sequence, c.count)};
    });
    CEnetConnLxep conn;
    CEnetConnectionStatus open;
    ASSERT_TRUE(conn.OpenTcp(server.Port(), kLoopback, 0, open));
    std::vector<CVersionListEntry> entries;
    CEnetConnLxepStatus status;
    // With a count of 4 the reader runs out of bytes after three entries. The whole reply is then
    // malformed (32) and no entry is handed out, not even the three that could be read.
    EXPECT_EQ(conn.ReadVersionList(entries, status, 500), c.ok) << c.count;
    EXPECT_EQ(status.m_status, c.ok ? 0 : 32) << c.count;
    std::vector<std::string> texts;
    for (const auto& e : entries) {
      std::string t;
      e.ToText(t, true);
      texts.push_back(t);
    }
    EXPECT_EQ(texts, c.texts);
    CVersionListEntry active;
    EXPECT_EQ(conn.ReadActiveApplication(active, status, 500), c.ok);
    if (c.ok) {
      // Two entries are marked active, APP1 and APP2, and the later one is given.
      EXPECT_EQ(active.GetName(), "AUX");
    }
    const auto seen = server.Requests();
    ASSERT_FALSE(seen.empty());
    // Four header words and one body word make 20 bytes.
    EXPECT_EQ(seen[0].length, 20u);
    EXPECT_EQ(seen[0].body, std::vector<std::uint32_t>{0});
  }
}

}  // namespace
