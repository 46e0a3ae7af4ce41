/*
 * Runs requests through HybridTakeEngine and checks which route it picks: a plain port take, a
 * detour through a disembedder, or one through a re-embedder. A request names a video source and
 * maps destination channels to source channels. Where a core unit is needed its feed is sent first
 * and the take to the destination second. The frame has one unit of each kind, so a second,
 * different demand finds none free.
 */
#include <gtest/gtest.h>

#include "Server/Hybrid/Router/HybridTake.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

// One disembedder (destination 3, returning on HYBRID source 5) and one re-embedder
// (destination 20, returning on STANDARD source 12).
constexpr const char* kCoreUnits = "OUT 3 2 5\nIN 5 2 3\nOUT 20 1 12\nIN 12 1 20\n";

class HybridTakeTest : public RouterFixture {
 protected:
  // Each object is built from the ones above it, so the order of these members must stay.
  FrameCrosspoints ops{state};
  CoreUnits core{state, ops};
  HybridTakeEngine engine{state, ops, core};

  std::uint32_t DestNumber(std::uint32_t port, std::size_t channel) const {
    return state.model.DestPort(port)->audio[channel].number;
  }
  bool RunTake(std::uint32_t dest, const HybridTakeRequest& request, std::uint32_t& status) {
    return engine.HybridTake(9, dest, request, status);
  }
};

// All 16 channels of source 10 are asked for at their own positions, which is what the port take
// delivers anyway, so no core unit is spent.
TEST_F(HybridTakeTest, AStandardSourceWithItsOwnChannelsInOrderIsOnePortTake) {
  Start(kCoreUnits);
  HybridTakeRequest request{10, {}};
  for (std::size_t j = 0; j < 16; ++j) request.audio[DestNumber(1, j)] = AudioOf(10, j);
  std::uint32_t status = 99;
  ASSERT_TRUE(RunTake(1, request, status));
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(Takes(), (std::vector<Take>{{{1, 9, 10, 1}}}));
}

// Channels 0 and 1 of source 11 are swapped, which a port take cannot do. Source 11 is fed to
// destination 3 and comes back on port 5, so a request for its channel 1 is met by channel 1 of
// port 5.
TEST_F(HybridTakeTest, StandardChannelsOutOfOrderGoThroughADisembedderWhichIsThenReused) {
  Start(kCoreUnits);
  HybridTakeRequest request{10, {{DestNumber(19, 0), AudioOf(11, 1)}, {DestNumber(19, 1), AudioOf(11, 0)}}};
  std::uint32_t status = 99;
  ASSERT_TRUE(RunTake(19, request, status)) << status;
  std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0], (Take{{1, 9, 11, 3}}));  // source 11 into the disembedder
  EXPECT_EQ(takes[1][0], (std::vector<std::uint32_t>{1, 9, 10, 19}));
  // One video entry and 16 audio entries: channels the request does not name are switched too.
  EXPECT_EQ(takes[1].size(), 17u);
  EXPECT_EQ(state.model.disembedders.at(3), 11u);
  EXPECT_EQ(DestAudioSource(19, 0), AudioOf(5, 1));  // the disembedded channels, as asked
  EXPECT_EQ(DestAudioSource(19, 1), AudioOf(5, 0));
  EXPECT_EQ(DestAudioSource(19, 2), AudioOf(1, 2));  // the rest from the free source
  // The same source for another destination reuses the disembedder: no take into it.
  HybridTakeRequest again{10, {{DestNumber(21, 0), AudioOf(11, 1)}}};
  ASSERT_TRUE(RunTake(21, again, status));
  takes = Takes();
  ASSERT_EQ(takes.size(), 3u);
  EXPECT_EQ(takes[2][0], (std::vector<std::uint32_t>{1, 9, 10, 21}));
  EXPECT_TRUE(Logged("4100: HybridTake: Port: 11 (channel:" + std::to_string(AudioOf(11, 1)) +
                     ") already being disembedded to 3"));
}

// Destination 19 still uses the disembedder for source 11, so it cannot be handed over to source
// 13.
TEST_F(HybridTakeTest, EveryDisembedderBusyFailsWithStatus46) {
  Start(kCoreUnits);
  std::uint32_t status = 0;
  ASSERT_TRUE(RunTake(19, {10, {{DestNumber(19, 0), AudioOf(11, 1)}}}, status));
  EXPECT_FALSE(RunTake(21, {10, {{DestNumber(21, 0), AudioOf(13, 1)}}}, status));
  EXPECT_EQ(status, 46u);
  EXPECT_TRUE(Logged("4100: HybridTake: Disembedder UNAVAILABLE for source port:13 Audio Channel:" +
                     std::to_string(AudioOf(13, 1))));
}

// A STANDARD destination takes its audio only with its video, so picture 10 and the channel of
// port 2 are first joined in the re-embedder, whose signal returns on port 12.
TEST_F(HybridTakeTest, HybridAudioToAStandardDestinationGoesThroughAReEmbedder) {
  Start(kCoreUnits);
  const HybridTakeRequest request{10, {{DestNumber(1, 0), AudioOf(2, 0)}}};
  std::uint32_t status = 99;
  ASSERT_TRUE(RunTake(1, request, status)) << status;
  std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0][0], (std::vector<std::uint32_t>{1, 9, 10, 20}));  // video and 16 channels into it
  EXPECT_EQ(takes[0].size(), 17u);
  EXPECT_EQ(takes[1], (Take{{1, 9, 12, 1}}));  // its returned signal to the destination
  EXPECT_EQ(state.model.reEmbedders.at(20).video, 10u);
  EXPECT_EQ(state.model.reEmbedders.at(20).audio.front(), AudioOf(2, 0));
  // The same request again finds the re-embedder carrying it already.
  ASSERT_TRUE(RunTake(1, request, status));
  takes = Takes();
  ASSERT_EQ(takes.size(), 3u);
  EXPECT_EQ(takes[2], (Take{{1, 9, 12, 1}}));
  EXPECT_TRUE(Logged("4100: HybridTake: Srcs already being reembedded to reembedder: 20"));
  // Other audio for another standard destination finds no free re-embedder.
  EXPECT_FALSE(RunTake(2, {10, {{DestNumber(2, 0), AudioOf(3, 0)}}}, status));
  // The unit still serves destination 1 with other audio, so the take fails instead of changing
  // what that destination receives.
  EXPECT_EQ(status, 47u);
}

// An empty audio map leaves the channels alone. That differs from a map naming some channels,
// where the others go to the free source.
TEST_F(HybridTakeTest, VideoAloneToAHybridDestinationKeepsItsChannels) {
  Start(kCoreUnits);
  std::uint32_t status = 0;
  ASSERT_TRUE(RunTake(19, {2, {{DestNumber(19, 0), AudioOf(4, 0)}}}, status));
  ASSERT_TRUE(RunTake(19, {6, {}}, status));
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[1][0], (std::vector<std::uint32_t>{1, 9, 6, 19}));
  EXPECT_EQ(DestAudioSource(19, 0), AudioOf(4, 0));  // the audio stays
  EXPECT_EQ(state.model.DestPort(19)->videoSource, 6u);
}

}  // namespace
}  // namespace lx::hybrid::test
