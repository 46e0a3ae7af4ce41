#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Server/Hybrid/Router/CrosspointStatus.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

class CrosspointStatusTest : public RouterFixture {
 protected:
  CrosspointStatus reader{state, router.coreUnits};
  std::string xptLog = (std::filesystem::path(::testing::TempDir()) / ("hybrid-xpts-" + std::to_string(::getpid()))).string();

  void StartWithLevels(std::vector<std::string> sim, std::uint32_t videoOutputs) {
    std::filesystem::remove(xptLog);
    sim.insert(sim.end(), {"--xpt-log", xptLog});
    Start("OUT 3 2 5\n", sim);
    state.model.levels = {{1, 11, 6, 1, 576, 1, 1, videoOutputs, 1}};
  }
  ~CrosspointStatusTest() override { std::filesystem::remove(xptLog); }
  std::vector<std::string> Requests() const {
    std::vector<std::string> lines;
    std::ifstream in(xptLog);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::int32_t RouterOut(std::uint32_t port, std::size_t channel) const {
    return state.model.FindAudioDest(state.model.DestPort(port)->audio[channel].number)->routerPort;
  }
  std::int32_t RouterIn(std::uint32_t port, std::size_t channel) const {
    return state.model.FindAudioSource(AudioOf(port, channel))->routerPort;
  }
};

TEST_F(CrosspointStatusTest, ALevelIsReadInBlocksOf64AndEnteredInTheModel) {
  StartWithLevels({"--xpt", "1:5=10", "--xpt", "1:7=11:3", "--xpt", "1:3=11"}, 150);
  state.areWeActiveCC = false;
  std::uint32_t frameStatus = 99;
  EXPECT_EQ(reader.GetXPTsFromRouter(frameStatus), 0u);
  EXPECT_EQ(frameStatus, 0u);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"1 1 64", "1 65 64", "1 129 22"}));
  EXPECT_TRUE(state.areWeActiveCC);
  EXPECT_EQ(state.model.DestPort(5)->videoSource, 10u);
  EXPECT_EQ(DestAudioSource(5, 4), AudioOf(10, 4));  // the embedded audio follows the video
  EXPECT_EQ(state.model.SourcePort(10)->video.destinations, (DestinationSet{5}));
  EXPECT_EQ(state.model.DestPort(7)->videoSource, kNoSource);  // reported with "Invalid Source"
  EXPECT_EQ(state.model.disembedders.at(3), 11u);              // the disembedder's current source
}

TEST_F(CrosspointStatusTest, NotActiveEndsTheReadQuietly) {
  StartWithLevels({"--xpt-error", "20"}, 150);
  std::uint32_t frameStatus = 0;
  EXPECT_EQ(reader.GetXPTsFromRouter(frameStatus), 1u);
  EXPECT_EQ(frameStatus, 20u);
  EXPECT_FALSE(state.areWeActiveCC);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(CrosspointStatusTest, TheSessionStartReadsTheAudioBeforeTheRouterCountsAsInitialised) {
  Start();  // the model first, for the frame's numbers of a HYBRID channel pair; then a frame that reports it
  const std::uint32_t dest = static_cast<std::uint32_t>(RouterOut(19, 1));
  const std::uint32_t source = static_cast<std::uint32_t>(RouterIn(2, 3));
  frame = std::make_unique<FrameSimProcess>(std::vector<std::string>{"--xpt", "2:" + std::to_string(dest) + "=" + std::to_string(source)});
  ASSERT_TRUE(state.link.Connect("127.0.0.1", frame->Port()));
  state.model.levels = {{1, 11, 6, 1, 576, 1, 1, 18, 1}, {2, 12, 1, 1, 9216, 1, 1, dest, 1}};
  state.routerInitialized = false;
  state.areWeActiveCC = false;
  std::uint32_t frameStatus = 99;
  EXPECT_EQ(reader.GetXPTsFromRouter(frameStatus), 0u);
  EXPECT_EQ(DestAudioSource(19, 1), AudioOf(2, 3));
}

TEST_F(CrosspointStatusTest, AStopRequestEndsTheReadBetweenBlocks) {
  StartWithLevels({}, 150);
  state.areWeActiveCC = false;
  state.crosspointsInitialized = false;
  state.signalUpdate = [this] { state.stopRequested = true; };  // asked while the first block is read
  std::uint32_t frameStatus = 0;
  EXPECT_EQ(reader.GetXPTsFromRouter(frameStatus), 1u);
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(CrosspointStatusTest, AudioReportsBecomeHsNumbers) {
  StartWithLevels({}, 150);
  // A HYBRID destination channel, fed from a HYBRID source channel.
  std::uint32_t source = static_cast<std::uint32_t>(RouterIn(2, 3));
  std::uint32_t dest = static_cast<std::uint32_t>(RouterOut(19, 1));
  std::uint32_t status = 99;
  EXPECT_TRUE(reader.UnravelAudioXPTStatusFromRTR(0, source, dest, status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(source, AudioOf(2, 3));
  EXPECT_EQ(dest, state.model.DestPort(19)->audio[1].number);
  EXPECT_EQ(DestAudioSource(19, 1), AudioOf(2, 3));
  // A channel of a STANDARD output has no router port: the same channel of its video source.
  state.model.ApplyVideoCrosspoint(1, 10);
  source = 77;
  dest = state.model.DestPort(1)->audio[2].number;
  EXPECT_TRUE(reader.UnravelAudioXPTStatusFromRTR(0, source, dest, status));
  EXPECT_EQ(source, AudioOf(10, 2));
  // With the embedder bypassed and effective status in use the reported source stands.
  source = 12345;
  dest = static_cast<std::uint32_t>(RouterOut(19, 2));
  reader.UnravelAudioXPTStatusFromRTR(41, source, dest, status);
  EXPECT_EQ(status, 41u);
  EXPECT_EQ(source, 12345u);
  // A destination the tables do not know.
  source = 1;
  dest = 999999;
  EXPECT_FALSE(reader.UnravelAudioXPTStatusFromRTR(0, source, dest, status));
  EXPECT_EQ(status, 4u);
  EXPECT_EQ(source, kNoSource);
}

TEST_F(CrosspointStatusTest, TheFramesLastAudioDestinationIsKnown) {
  StartWithLevels({}, 150);
  // A STANDARD card in the last output slot: its last channel is the last entry of the table.
  state.model.Reset(4100, 1);
  std::istringstream cards("F 3432\nS IN\nC 1 0\nEND\nS OUT\nC 64 0\nEND\n");
  ASSERT_TRUE(ReadHybridCardsFile(cards, "cards", state.model));
  state.model.ApplyVideoCrosspoint(1152, 1);
  std::uint32_t dest = state.model.DestPort(1152)->audio[15].number;
  ASSERT_EQ(dest, state.model.audioDstTable.size());
  std::uint32_t source = 77, status = 99;
  EXPECT_TRUE(reader.UnravelAudioXPTStatusFromRTR(0, source, dest, status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(source, AudioOf(1, 15));
}

}  // namespace
}  // namespace lx::hybrid::test
