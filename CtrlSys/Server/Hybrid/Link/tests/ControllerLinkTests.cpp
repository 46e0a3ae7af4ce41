/*
 * Runs the controller link over loopback TCP: a real router client, or a raw socket where the
 * bytes matter, sends requests to a ControllerLinkServer that shares its router core with the
 * scripted frame of RouterFixture. Connect has to come first in a test, because it starts the
 * frame side, then the link, then the client. After that a test changes the shared state or the
 * frame's script, sends a request, and checks both the reply and what was left in the model, the
 * failure count or the signal counter. The link works on its own threads, so a reply can arrive
 * before the last side effect of its request.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Server/Hybrid/Frame/FrameReplyReader.h"
#include "Server/Hybrid/Frame/FrameSocket.h"
#include "Server/Hybrid/Frame/HybridStatus.h"
#include "Server/Hybrid/Link/ControllerLink.h"
#include "Utilities/Comm/LxepFrame.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"
#include "Utilities/LxepRouter/EnetConnLxepRtr.h"

namespace lx::hybrid::test {
namespace {

using lx::lxeprtr::PartitionEntry;
using lx::lxeprtr::TakeRecord;

// Bounds the exchanges that should succeed. Tests that expect silence pass 500 or 300 instead,
// since they have to sit out the whole wait.
constexpr std::uint32_t kTimeoutMs = 2000;

// The router server's own LXEP router client on the link, with the scripted frame behind it.
class ControllerLinkTest : public RouterFixture {
 protected:
  // Returns void because the ASSERT macros of GoogleTest can only be used in such functions. The
  // third argument 0 of setenv keeps a value already set in the environment.
  void Connect(const std::string& ports = "OUT 3 2 5\n", std::vector<std::string> sim = {}) {
    ::setenv("LX_PING_ALWAYS_ANSWERS", "1", 0);
    Start(ports, std::move(sim));
    // Set before the link starts, so that no request can be handled while the callback is being
    // replaced.
    state.signalUpdate = [this] { ++signals; };
    // Port 0 lets the system choose a free port, which BoundPort then reports to the client.
    ASSERT_TRUE(link.Start(0, lx::lxep::LxepAdmission::ThisHostOnly()));
    CEnetConnectionStatus status;
    ASSERT_TRUE(client.OpenTcp(link.BoundPort(), htonl(INADDR_LOOPBACK), 0, status));
  }

  ControllerLinkServer link{router};
  CEnetConnLxepRtr client;
  CEnetConnLxepStatus status;
  // Atomic because the link raises it from its own thread while the test reads it.
  std::atomic<int> signals{0};
};

TEST_F(ControllerLinkTest, ATakeIsCarriedOutOnTheFrameAndAnsweredPerTake) {
  Connect("CHANNELS 16\n");  // no core units: nothing to release after the take
  // The third word is the source and the fourth the destination: after the take, output 19 of the
  // model shows video source 10.
  const TakeRecord takes[] = {{1, 5, 10, 19}};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  ASSERT_TRUE(client.PerformTake(takes, results, marker, status, kTimeoutMs));
  EXPECT_EQ(results, (std::vector<std::uint32_t>{0}));
  const std::vector<Take> sent = Takes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], (std::vector<std::uint32_t>{1, 5, 10, 19}));
  EXPECT_EQ(state.model.DestPort(19)->videoSource, 10u);
}

// Results come back in the order of the takes, so 12, 12, 35 belong to outputs 19, 21 and 3. The
// marker tells that at least one failed. The return value of PerformTake is left unchecked here.
TEST_F(ControllerLinkTest, TakesThatAllFailAreAnsweredWithTheirOwnStatuses) {
  Connect("OUT 3 2 5\n", {"--take-status", "0=12"});
  const TakeRecord takes[] = {{1, 0, 10, 19}, {1, 0, 11, 21}, {1, 0, 10, 3}};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  client.PerformTake(takes, results, marker, status, kTimeoutMs);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{12, 12, 35}));
  EXPECT_EQ(marker, lx::lxeprtr::kSomeTakeFailed);
}

TEST_F(ControllerLinkTest, ATakeTheFrameDoesNotAnswerIsNotAnsweredAndCountsALostExchange) {
  Connect("CHANNELS 16\n", {"--first-reply", "close"});
  const TakeRecord takes[] = {{1, 5, 10, 19}};
  std::vector<std::uint32_t> results;
  std::uint32_t marker = 0;
  // Silence is the expected outcome, and the failure count must rise by exactly one for the single
  // lost exchange.
  EXPECT_FALSE(client.PerformTake(takes, results, marker, status, 500)) << "no reply: the router server asks again";
  EXPECT_EQ(router.frameFailureCount, 1);
}

TEST_F(ControllerLinkTest, CrosspointQueriesAreAnsweredInHybridPortTerms) {
  Connect("OUT 3 2 5\n", {"--xpt", "1:5=10"});
  // The level table is put into the model by hand, as this test sends no level query that could
  // fill it.
  state.model.levels = {{1, 0, 6, 1, 576, 1, 1, 1152, 1}, {2, 0, 1, 1, 9216, 1, 1, 18432, 1}};
  std::vector<lx::lxeprtr::XptStatus> out;
  // Asks for two outputs from 5 on: the script gives output 5 source 10, and output 6, which it
  // does not mention, must read as kNoSource.
  ASSERT_TRUE(client.GetXPTStatus(1, 5, 2, out, status, kTimeoutMs));
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].input, 10u);
  EXPECT_EQ(out[1].input, kNoSource);
  std::vector<lx::lxeprtr::ChangeRecord> changes;
  EXPECT_TRUE(client.GetXPTAndLPRChanges(1, changes, status, kTimeoutMs));
  EXPECT_TRUE(changes.empty());
}

TEST_F(ControllerLinkTest, FunctionsNotOfferedAreRefused) {
  Connect();
  EXPECT_FALSE(client.PerformChop(0, 1, 1, 2, 3, 10, status, kTimeoutMs));
  EXPECT_EQ(status.m_errorId, 8);
  // The frame must not have seen a take, so the refusal comes from the link itself.
  EXPECT_TRUE(Takes().empty());
}

TEST_F(ControllerLinkTest, LevelDimensionsComeFromTheFrameWithTheMadiNumbersAdded) {
  Connect();
  std::vector<PartitionEntry> levels;
  ASSERT_TRUE(client.GetRtrPartitionInfo(levels, status, kTimeoutMs));
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0], (PartitionEntry{1, 6, 1, 576, 1, 1, 1152, 1}));  // as the frame sent it
  // Only the second level is shifted: 9216 becomes 49216 and 18432 becomes 58432, while the first
  // keeps its 576 and 1152.
  EXPECT_EQ(levels[1].lastInput, 9216u + 40000);
  EXPECT_EQ(levels[1].lastOutput, 18432u + 40000);
}

TEST_F(ControllerLinkTest, SystemStatusOfTheActiveCardIsRelayedAndWakesTheSession) {
  Connect();
  // Cleared first, so that finding it true at the end proves the relayed reply set it.
  state.areWeActiveCC = false;
  std::vector<std::uint32_t> reply;
  const auto request = client.BuildRequest(0x5000, {});
  // The expected reply code is the request code 0x5000 with the top bit set.
  ASSERT_TRUE(client.Transact(request, 0x80005000, reply, status, kTimeoutMs, 0, 0));
  ASSERT_GE(reply.size(), 11u);
  EXPECT_EQ(ntohl(reply[5]), 1u);  // the frame's own words, relayed
  EXPECT_EQ(ntohl(reply[10]), 0u);
  EXPECT_TRUE(state.areWeActiveCC);
  EXPECT_EQ(signals, 1);
}

TEST_F(ControllerLinkTest, RequestsArrivingInOneReadOrSplitAreEachAnswered) {
  Connect();
  FrameSocket raw;
  ASSERT_TRUE(raw.Connect("127.0.0.1", link.BoundPort(), 2000));
  std::vector<std::uint8_t> bytes;
  for (const std::uint32_t sequence : {41u, 42u, 43u}) {
    for (const std::uint32_t word : {12u, sequence, 16u, 0x60u}) {  // chop: refused, but answered
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
  }
  // Three requests of 16 bytes make 48; cutting at 40 leaves 8 bytes of the third, which the link
  // has to keep until the rest arrives.
  ASSERT_EQ(raw.SendAll(bytes.data(), 40, 2000), kLinkOk);  // two and a half requests, then the rest
  ASSERT_EQ(raw.SendAll(bytes.data() + 40, bytes.size() - 40, 2000), kLinkOk);
  for (const std::uint32_t sequence : {41u, 42u, 43u}) {
    std::vector<std::uint8_t> reply;
    ASSERT_EQ(ReadFrameReply(raw, reply, state.log), kLinkOk);
    // Replies must come in request order, each carrying the sequence number of the request it
    // answers.
    EXPECT_EQ(lxep::WordAt(reply, lxep::kAnswered), sequence);
    EXPECT_EQ(lxep::WordAt(reply, 5), 8u);
  }
}

TEST_F(ControllerLinkTest, SetControllerStateWaitsForThreeLostFrameExchanges) {
  Connect();
  FrameSocket raw;
  ASSERT_TRUE(raw.Connect("127.0.0.1", link.BoundPort(), 2000));
  const auto send = [&](std::uint32_t sequence) {
    std::vector<std::uint8_t> bytes;
    for (const std::uint32_t word : {12u, sequence, 24u, 0x93u, 0u, 0u}) {  // this controller, release offline
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
    }
    // Six words of 4 bytes match the length 24 in the third word.
    return raw.SendAll(bytes.data(), bytes.size(), 2000);
  };
  std::vector<std::uint8_t> reply;
  // One below the limit: the request gets no reply at all, not a refusal.
  router.frameFailureCount = 2;
  ASSERT_EQ(send(1), kLinkOk);
  EXPECT_EQ(ReadFrameReply(raw, reply, state.log), kLinkTimedOut);  // blocked: the frame still answers
  router.frameFailureCount = 3;
  ASSERT_EQ(send(2), kLinkOk);
  ASSERT_EQ(ReadFrameReply(raw, reply, state.log), kLinkOk);
  EXPECT_EQ(lxep::WordAt(reply, lxep::kCode), lxep::kAckReply);
  // The answer goes to the router server before the update is signalled: wait for it, bounded.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // Polls every 5 ms and gives up after 5 seconds, so a missing signal fails the check below
  // instead of hanging the run.
  while (signals.load() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(signals, 1);
}

// Connect leaves the router initialised, so the flag is cleared afterwards; the query must then
// run into its timeout.
TEST_F(ControllerLinkTest, NothingIsAnsweredBeforeTheRouterIsInitialised) {
  Connect();
  state.routerInitialized = false;
  std::vector<PartitionEntry> levels;
  EXPECT_FALSE(client.GetRtrPartitionInfo(levels, status, 300));
}

}  // namespace
}  // namespace lx::hybrid::test
