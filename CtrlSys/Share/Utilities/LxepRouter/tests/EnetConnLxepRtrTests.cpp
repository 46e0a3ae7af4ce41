// The router connection against a scripted LXEP router on loopback.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdlib>

#include "Utilities/Comm/testutils/FakeLxepServer.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace {

using lx::testing::FakeLxepServer;
using lx::testing::LxepReply;
using lx::testing::LxepRequest;
using namespace lx::lxeprtr;
using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kTimeoutMs = 1000;

// A router whose outputs each hold the input of the output's own number.
FakeLxepServer::Writes AnswerStatus(const LxepRequest& r) {
  // The body of both status requests is level, first output, count, and the reply repeats the
  // three before its entries.
  const std::uint32_t first = r.body[1], count = r.body[2];
  Words fields{r.body[0], first, count};
  for (std::uint32_t i = 0; i < count; ++i) {
    // Code 0x5E is answered with (status, input) pairs, the other status read with bare inputs.
    // For first = 1018 and count = 2 the pairs are 0, 1018, 0, 1019.
    if (r.code == 0x5E) fields.push_back(0);
    fields.push_back(first + i);
  }
  return {LxepReply(r.code | 0x80000000u, r.sequence, fields)};
}

// Answers every take with `result` for takes to output `failing`, else 0.
FakeLxepServer::Handler TakeRouter(std::uint32_t failing, std::uint32_t result) {
  return [=](const LxepRequest& r) -> FakeLxepServer::Writes {
    Words fields{r.body[0]};
    for (std::uint32_t i = 0; i < r.body[0]; ++i) {
      // Body word 0 is the count and each take has four words with the output last, so the output
      // of take 1 is word 1 + 4 + 3 = 8.
      fields.push_back(r.body[1 + 4 * i + 3] == failing ? result : 0);
    }
    // The same reply code answers plain takes (0x50) and coherent ones (0x55).
    return {LxepReply(0x80000050, r.sequence, fields)};
  };
}

class LxepRouterLink : public ::testing::Test {
 protected:
  // The last argument 0 keeps a value that the environment already has.
  void SetUp() override { setenv("LX_PING_ALWAYS_ANSWERS", "1", 0); }
  void Connect(FakeLxepServer::Handler handler) {
    // A further call replaces the server, so a test that connects again closes m_conn first.
    m_router = std::make_unique<FakeLxepServer>(std::move(handler));
    CEnetConnectionStatus status;
    ASSERT_TRUE(m_conn.OpenTcp(m_router->Port(), htonl(INADDR_LOOPBACK), 0, status));
  }
  // The count word (body word `at`) of every request the router saw.
  Words Counts(std::size_t at) const {
    Words counts;
    for (const auto& r : m_router->Requests()) counts.push_back(r.body.at(at));
    return counts;
  }

  // Members are destroyed in reverse order, so the connection goes before the server it talks to.
  std::unique_ptr<FakeLxepServer> m_router;
  CEnetConnLxepRtr m_conn;
  CEnetConnLxepStatus m_status;
};

TEST_F(LxepRouterLink, RequestsCarryTheRouterSourceId) {
  Connect(AnswerStatus);
  std::vector<XptStatus> out;
  ASSERT_TRUE(m_conn.GetXPTStatus(1, 1, 4, out, m_status, kTimeoutMs));
  EXPECT_EQ(m_router->Requests().at(0).source, kRouterSourceId);
  EXPECT_EQ(CEnetConnLxepRtr().GetPort(), kDefaultRouterPort);
}

TEST_F(LxepRouterLink, StatusReadOf2500IsSplit1017_1017_466) {
  Connect(AnswerStatus);
  std::vector<XptStatus> out;
  ASSERT_TRUE(m_conn.GetXPTStatus(3, 1, 2500, out, m_status, kTimeoutMs));
  EXPECT_EQ(Counts(2), (Words{1017, 1017, 466}));
  // Each request begins where the one before ended: 1 + 1017 = 1018, 1018 + 1017 = 2035, and the
  // last one ends at 2035 + 466 - 1 = 2500.
  EXPECT_EQ(Counts(1), (Words{1, 1018, 2035}));
  ASSERT_EQ(out.size(), 2500u);
  EXPECT_EQ(out[2499], (XptStatus{0, 2500}));
}

TEST_F(LxepRouterLink, OldStatusReadOf2500IsSplit2035_465AtTheirPositions) {
  Connect(AnswerStatus);
  std::vector<std::uint32_t> inputs;
  ASSERT_TRUE(m_conn.GetXPTStatusOld(3, 1, 2500, inputs, m_status, kTimeoutMs));
  EXPECT_EQ(Counts(2), (Words{2035, 465}));
  ASSERT_EQ(inputs.size(), 2500u);
  // Index 2035 is the first entry of the second reply, output 2036. A second reply stored over the
  // first or one place off would show here.
  EXPECT_EQ(inputs[2035], 2036u);
}

TEST_F(LxepRouterLink, StatusBlockOf1000IsSplit509_491AndChecksTheEcho) {
  std::atomic<bool> lie{false};
  Connect([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // The reply echoes form 2, level, first output and count. While `lie` is set the first output
    // is one too high, 2 instead of 1, and nothing else is wrong.
    Words fields{2, r.body[1], r.body[2] + (lie ? 1 : 0), r.body[3]};
    // Each record is code 0, input i, lock code 1 (locked), user 7.
    for (std::uint32_t i = 0; i < r.body[3]; ++i) fields.insert(fields.end(), {0, i, 1, 7});
    return {LxepReply(0x80000052, r.sequence, fields)};
  });
  std::vector<StatusBlockEntry> out;
  ASSERT_TRUE(m_conn.GetXPTsAndLPRs(1, 1, 1000, out, m_status, kTimeoutMs));
  EXPECT_EQ(Counts(3), (Words{509, 491}));
  EXPECT_EQ(out.size(), 1000u);
  lie = true;
  EXPECT_FALSE(m_conn.GetXPTsAndLPRs(1, 1, 10, out, m_status, kTimeoutMs));
  EXPECT_EQ(m_status.m_status, lx::lxep::kStatusInvalidData);
  // `out` still held the 1000 entries of the good read, so this shows that a failed read empties
  // it.
  EXPECT_TRUE(out.empty());
}

TEST_F(LxepRouterLink, SixHundredTakesGoAs510And90) {
  Connect(TakeRouter(0, 0));
  std::vector<TakeRecord> takes(600);
  // Outputs run from 1 to 600, so the router's `failing` of 0 matches none of them.
  for (std::uint32_t i = 0; i < 600; ++i) takes[i] = {1, 5, 1, i + 1};
  std::vector<std::uint32_t> results;
  // Starts at 1 so that the 0 expected below must have been written by the call.
  std::uint32_t marker = 1;
  ASSERT_TRUE(m_conn.PerformTake(takes, results, marker, m_status, kTimeoutMs));
  EXPECT_EQ(Counts(0), (Words{510, 90}));
  EXPECT_EQ(results.size(), 600u);
  EXPECT_EQ(marker, 0u);
  EXPECT_EQ(m_router->Requests()[0].code, 0x50u);
}

// Output 7 lies at index 6 of the first 510 takes, so that reply carries a failure and the
// remaining 90 takes are never sent. The call still answers true because the router did reply; the
// failure is told by the marker and by the result code.
TEST_F(LxepRouterLink, AFailedTakeStopsTheListButKeepsTheResultsAnswered) {
  Connect(TakeRouter(7, 3));
  std::vector<TakeRecord> takes(600);
  for (std::uint32_t i = 0; i < 600; ++i) takes[i] = {1, 5, 1, i + 1};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  ASSERT_TRUE(m_conn.PerformTake(takes, results, marker, m_status, kTimeoutMs));
  EXPECT_EQ(Counts(0), (Words{510}));
  ASSERT_EQ(results.size(), 510u);
  EXPECT_EQ(results[6], 3u);
  EXPECT_EQ(marker, kSomeTakeFailed);
}

TEST_F(LxepRouterLink, CoherentTakesUseCode0x55) {
  Connect(TakeRouter(0, 0));
  m_conn.SetCoherentTakes(true);
  const TakeRecord takes[] = {{1, 5, 2, 3}};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  ASSERT_TRUE(m_conn.PerformTake(takes, results, marker, m_status, kTimeoutMs));
  EXPECT_EQ(m_router->Requests().at(0).code, 0x55u);
}

TEST_F(LxepRouterLink, HostileRepliesFailCleanly) {
  // Each reply breaks one rule for a read of four outputs. The first echoes level 1, first 1,
  // count 4 but brings one pair instead of four; the second has a code other than 0x8000005E; the
  // third is an error reply.
  struct Case {
    const char* what;
    Words fields;  // reply fields after word 4
    std::uint32_t code;
    std::int32_t status;
  } cases[] = {
      {"a status reply claiming more outputs than it holds", {1, 1, 4, 0, 1}, 0x8000005E, 32},
      {"a reply of another code", {1, 1, 1, 0, 1}, 0x8000005D, 2},
      {"an error reply", {3}, 0x80000000, lx::lxep::kStatusErrorReply},
  };
  for (const Case& c : cases) {
    Connect([&](const LxepRequest& r) -> FakeLxepServer::Writes {
      return {LxepReply(c.code, r.sequence, c.fields)};
    });
    std::vector<XptStatus> out;
    EXPECT_FALSE(m_conn.GetXPTStatus(1, 1, 4, out, m_status, kTimeoutMs)) << c.what;
    EXPECT_EQ(m_status.m_status, c.status) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
    // The next case opens the same connection object to a new server.
    m_conn.Close();
  }
}

TEST_F(LxepRouterLink, AReplyLongerThanItsBufferDropsTheStream) {
  Connect([](const LxepRequest& r) -> FakeLxepServer::Writes {
    // Four outputs need 3 + 4 * 2 = 11 fields, and 200 arrive. The unread rest would be taken for
    // the header of the next reply, so the connection has to close.
    return {LxepReply(0x8000005E, r.sequence, Words(200, 0))};
  });
  std::vector<XptStatus> out;
  EXPECT_FALSE(m_conn.GetXPTStatus(1, 1, 4, out, m_status, kTimeoutMs));
  EXPECT_EQ(m_status.m_status, lx::lxep::kStatusInvalidData);
  EXPECT_FALSE(m_conn.IsOpen());
}

TEST_F(LxepRouterLink, MachineControlTakeRefusedByTheRouterFailsWithoutPorts) {
  std::atomic<std::uint32_t> result{3};
  Connect([&](const LxepRequest& r) -> FakeLxepServer::Writes {
    // Three zero words, the result of the one take, then a changed-port count of 1 and the pair
    // (5, 16). The port is sent even with result 3, so an empty `changed` shows that a refusal
    // discards it.
    return {LxepReply(0x80000070, r.sequence, {0, 0, 0, result.load(), 1, 5, 16})};
  });
  std::vector<ChangedPort> changed;
  EXPECT_FALSE(m_conn.PerformMCSingleTake(9, 1, {0, 1, 2, 0}, 1019, changed, m_status,
                                          kTimeoutMs));
  EXPECT_EQ(m_status.m_status, lx::lxep::kStatusUnknown);
  EXPECT_EQ(m_status.m_errorId, 3);
  EXPECT_TRUE(changed.empty());
  // The body is 0, level 1, count 1 and the record. The record went in with user 0 and goes out
  // with user 9, the call's first argument.
  EXPECT_EQ(m_router->Requests().at(0).body, (Words{0, 1, 1, 9, 1, 2, 0}));
  result = 0;
  ASSERT_TRUE(m_conn.PerformMCSingleTake(9, 1, {0, 1, 2, 0}, 1019, changed, m_status,
                                         kTimeoutMs));
  EXPECT_EQ(changed, (std::vector<ChangedPort>{{5, 16}}));
}

TEST_F(LxepRouterLink, LockRecordsAndStandbyControl) {
  Connect([](const LxepRequest& r) -> FakeLxepServer::Writes {
    // Reply codes are not always the request code with the top bit set: 0x93 is answered by
    // 0x80000001, with no fields.
    if (r.code == 0x93) return {LxepReply(0x80000001, r.sequence)};
    // The overall code comes first, then the record count, then one result per record, of which
    // only the first is a failure.
    Words fields{0x80, r.body[0]};
    for (std::uint32_t i = 0; i < r.body[0]; ++i) fields.push_back(i == 0 ? 12 : 0);
    return {LxepReply(0x80000002, r.sequence, fields)};
  });
  const LprRecord records[] = {{1, 4, 1, 9}, {1, 5, 2, 9}};
  std::uint32_t overall = 0;
  std::vector<std::uint32_t> results;
  // True means that the reply was well formed; the router's own refusals are left to `overall` and
  // `results`.
  ASSERT_TRUE(m_conn.SetLPRs(records, overall, results, m_status, kTimeoutMs));
  EXPECT_EQ(overall, 0x80u);
  EXPECT_EQ(results, (Words{12, 0}));
  ASSERT_TRUE(m_conn.SetStandbyControl(2, m_status, kTimeoutMs));
  EXPECT_FALSE(m_conn.SetStandbyControl(7, m_status, kTimeoutMs));
  // Form 7 was refused before anything was sent, so the last request seen is still that of form 2.
  EXPECT_EQ(m_router->Requests().back().body, (Words{1, 1}));
}

}  // namespace
