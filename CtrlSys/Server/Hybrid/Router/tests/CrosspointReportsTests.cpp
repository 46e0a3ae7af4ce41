/*
 * Checks the replies to crosspoint queries and change reports, and their effect on the model,
 * against the scripted frame simulator. Each test sets its frame up with StartFrame and compares
 * the reply words; a query reply holds level, first destination and count, then a status and a
 * source per destination. Requests() reads back what the simulator was asked, which tells answers
 * taken from the frame from those taken from the model.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

class CrosspointReportsTest : public RouterFixture {
 protected:
  CrosspointReports& reports = router.reports;
  std::string xptLog = (std::filesystem::path(::testing::TempDir()) / ("hybrid-reports-" + std::to_string(::getpid()))).string();

  // The old log goes before the simulator starts, so Requests() sees this frame's lines only. The
  // levels are entered after Start because Start resets the model.
  void StartFrame(std::vector<std::string> sim) {
    std::filesystem::remove(xptLog);
    sim.insert(sim.end(), {"--xpt-log", xptLog});
    Start("OUT 3 2 5\n", sim);
    state.model.levels = {{1, 11, 6, 1, 576, 1, 1, 1152, 1}, {2, 12, 1, 1, 9216, 1, 1, 18432, 1}};
  }
  ~CrosspointReportsTest() override { std::filesystem::remove(xptLog); }
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(xptLog);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  using Words = std::vector<std::uint32_t>;
};

// The scripted 11:41 is source 11 with status 41, so port 6 answers 41, 11. The flags count from
// zero: port 6 is bypassFlags[5].
TEST_F(CrosspointReportsTest, VideoCrosspointsAreAppliedAndBypassIsTold) {
  StartFrame({"--xpt", "1:5=10", "--xpt", "1:6=11:41"});
  ReportReply reply = reports.GetCrosspoints(1, 5, 2);
  ASSERT_EQ(reply.result, 0);
  EXPECT_EQ(reply.words, (Words{1, 5, 2, 0, 10, 41, 11}));
  EXPECT_EQ(state.model.DestPort(5)->videoSource, 10u);
  EXPECT_EQ(state.bypassFlags[5].load(), 1);
  EXPECT_TRUE(Logged("4100: DstPort: 6 has embedder in BYPASS mode - src: 11 and specStat:0"));
  ForgetLogged();
  reports.GetCrosspoints(1, 5, 2);  // told once
  EXPECT_FALSE(Logged("4100: DstPort: 6 has embedder in BYPASS mode - src: 11 and specStat:0"));
}

// The other thread keeps the lock until the query has returned, so a query that waited for it
// without limit would hang here.
TEST_F(CrosspointReportsTest, AnUpdateThatCannotTakeTheModelsLockHasTheModelReadAgain) {
  StartFrame({"--xpt", "1:5=10"});
  int signals = 0;
  state.signalUpdate = [&] { ++signals; };
  std::promise<void> held, release;
  std::thread holder([&] {
    std::lock_guard lock(state.matrixMapMutex);
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const ReportReply reply = reports.GetCrosspoints(1, 5, 1);
  release.set_value();
  holder.join();
  EXPECT_EQ(reply.words, (Words{1, 5, 1, 0, 10}));  // the answer still tells the frame's crosspoint
  EXPECT_FALSE(state.crosspointsInitialized);
  EXPECT_EQ(signals, 1);
}

// Of the 300 destinations, 2 * 144 = 288 are asked of the frame, which leaves 12 for the model.
TEST_F(CrosspointReportsTest, AnAudioQueryOverHybridCardsAsksTheFrameBlockByBlock) {
  StartFrame({});
  const std::uint32_t first = state.model.DestPort(19)->audio[0].number;  // output slot 2, HYBRID
  const ReportReply reply = reports.GetCrosspoints(2, first, 300);
  ASSERT_EQ(reply.result, 0);
  ASSERT_EQ(reply.words.size(), 3u + 2 * 300);
  EXPECT_EQ(reply.words[2], 300u);
  const std::vector<std::string> requests = Requests();
  ASSERT_EQ(requests.size(), 2u);  // the two 144-number blocks of the card; the rest from the model
  // The frame is asked by its own port number, not by the HS number the caller gave.
  const auto router = state.model.FindAudioDest(first)->routerPort;
  EXPECT_EQ(requests[0], "2 " + std::to_string(router) + " 144");
}

TEST_F(CrosspointReportsTest, EmbeddedAudioIsAnsweredFromTheModel) {
  StartFrame({});
  state.model.ApplyVideoCrosspoint(1, 10);
  const std::uint32_t first = state.model.DestPort(1)->audio[0].number;
  const ReportReply reply = reports.GetCrosspoints(2, first, 2);
  ASSERT_EQ(reply.result, 0);
  EXPECT_EQ(reply.words, (Words{2, first, 2, 0, AudioOf(10, 0), 0, AudioOf(10, 1)}));
  EXPECT_TRUE(Requests().empty());  // only a port present went to the frame
}

// The scripted change 0:5:11 is status, destination, source. Port 5 must leave the video and audio
// sets of source 10, or that source would still seem in use.
TEST_F(CrosspointReportsTest, AVideoChangeMovesTheEmbeddedAudioWithIt) {
  StartFrame({"--change", "1=0:5:11"});
  state.model.ApplyVideoCrosspoint(5, 10);
  const ReportReply reply = reports.GetChanges(1, 1);
  ASSERT_EQ(reply.result, 0);
  EXPECT_EQ(reply.words, (Words{1, 1, 1, 0, 0, 5, 11}));
  for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(DestAudioSource(5, j), AudioOf(11, j));
  EXPECT_TRUE(state.model.SourceChannel(AudioOf(10, 0))->destinations.empty());
  EXPECT_TRUE(state.model.SourcePort(10)->video.destinations.empty());
  EXPECT_EQ(reports.GetChanges(1, 1).words, (Words{1, 1, 0, 0}));  // nothing more: a 32-byte reply
}

// A change takes five words here against three in format one, so two changes give 4 + 10 = 14
// words.
TEST_F(CrosspointReportsTest, FormatTwoChangesCarryTheirFurtherWords) {
  StartFrame({"--change", "1=0:5:11", "--change", "1=0:6:12"});
  const ReportReply reply = reports.GetChanges(2, 1);
  ASSERT_EQ(reply.result, 0);
  EXPECT_EQ(reply.words.size(), 4u + 2 * 5);  // 76 bytes with the header
}

// The order of the calls matters: error 20 on the first clears the active state, and the second is
// then refused with error 11.
TEST_F(CrosspointReportsTest, QueriesBeforeTheCrosspointsAreReadOrWhileNotActive) {
  StartFrame({"--xpt-error", "20"});
  ReportReply reply = reports.GetCrosspoints(1, 1, 4);
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(reply.error, 20u);
  EXPECT_FALSE(state.areWeActiveCC);
  int signals = 0;
  state.signalUpdate = [&] { ++signals; };
  reply = reports.GetChanges(1, 1);  // crosspoints were marked unread with the card
  EXPECT_EQ(reply.result, 1);
  EXPECT_EQ(reply.error, 11u);
  EXPECT_EQ(signals, 1);
}

}  // namespace
}  // namespace lx::hybrid::test
