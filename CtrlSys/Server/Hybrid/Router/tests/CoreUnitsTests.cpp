#include <gtest/gtest.h>

#include "Server/Hybrid/Router/CoreUnits.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

// Destination 3 feeds a disembedder whose audio returns on HYBRID source 5.
constexpr const char* kDisembedder = "OUT 3 2 5\nIN 5 2 3\n";

class CoreUnitsTest : public RouterFixture {
 protected:
  FrameCrosspoints ops{state};
  CoreUnits core{state, ops};
};

TEST_F(CoreUnitsTest, ASourceThroughADisembedderIsReportedAsTheRealSource) {
  Start(kDisembedder);
  ASSERT_EQ(ops.TakePortToPort(0, 11, 3), 0u);  // source 11 into the disembedder
  const HSChannel& returned = state.model.SourcePort(5)->audio[2];
  const std::uint32_t dest = state.model.DestPort(19)->audio[0].number;
  std::uint32_t source = returned.number;
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kAudio, dest, source), 42u);
  EXPECT_EQ(source, AudioOf(11, 2));  // the same channel of the disembedded source
  std::uint32_t video = 5;
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kVideo, 3, video), 44u);  // the disembedder's own input
  EXPECT_EQ(video, 11u);  // the video form traces the disembedder's input as well
  std::uint32_t plain = 10;
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kVideo, 27, plain), 3u);   // the invalid ninth output port
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kVideo, 2000, plain), 4u);
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kVideo, kNoSource, plain), 0u);
}

TEST_F(CoreUnitsTest, ALoopOfCoreUnitsEndsTheTrace) {
  // Source 5 returns destination 3's signal, and destination 3 is fed from source 5 itself.
  Start(kDisembedder);
  state.model.SetVideoSource(3, 5);
  std::uint32_t source = 5;
  EXPECT_EQ(core.CheckToSeeIfSpecial(SignalForm::kVideo, 1, source), 42u);
  EXPECT_EQ(source, 5u);
}

TEST_F(CoreUnitsTest, AudioChannelRanges) {
  Start("OUT 3 2 5\nCHANNELS 8\n");
  std::uint32_t first = 0, last = 0;
  ASSERT_TRUE(core.GetAudioChannelRange(PortSide::kSource, 10, first, last));
  EXPECT_EQ(first, AudioOf(10, 0));
  EXPECT_EQ(last, AudioOf(10, 7));
  ASSERT_TRUE(core.GetAudioChannelRange(PortSide::kSource, 27, first, last));
  EXPECT_EQ(last, AudioOf(27, 63));
  ASSERT_TRUE(core.GetAudioChannelRange(PortSide::kDest, 19, first, last));
  EXPECT_EQ(last, state.model.DestPort(19)->audio[7].number);
  for (std::uint32_t none : {0u, kNoSource, kNone}) EXPECT_FALSE(core.GetAudioChannelRange(PortSide::kSource, none, first, last));
}

TEST_F(CoreUnitsTest, ADisembedderIsFreedOnlyOnceNothingUsesItsSignal) {
  Start(kDisembedder);
  ASSERT_EQ(ops.TakePortToPort(0, 11, 3), 0u);
  state.model.disembedders[3] = 11;
  std::vector<HSChannel> one{state.model.SourcePort(5)->audio[0]};
  ASSERT_EQ(ops.TakeChannelstoChannels(0, 19, state.model.SourcePort(2)->video, one), 0u);
  core.CheckToSeeIfDisembedderFreed(0);
  EXPECT_EQ(state.model.DestPort(3)->videoSource, 11u);  // still feeds destination 19's channel 1
  std::vector<HSChannel> other{state.model.SourcePort(6)->audio[0]};
  ASSERT_EQ(ops.TakeChannelstoChannels(0, 19, state.model.SourcePort(2)->video, other), 0u);
  core.CheckToSeeIfDisembedderFreed(0);
  EXPECT_EQ(state.model.DestPort(3)->videoSource, 1u);
  EXPECT_EQ(state.model.disembedders.at(3), 1u);
  EXPECT_TRUE(Logged("4100: CheckToSeeIfDisembedderFreed: Successfully took source port: 1 to free disembedder: 3"));
}

TEST_F(CoreUnitsTest, AFailedReleaseEndsTheWalk) {
  Start("OUT 3 2 5\nIN 5 2 3\nOUT 4 2 6\nIN 6 2 4\n", {"--take-status", "0=12"});
  state.model.SetVideoSource(3, 11);
  state.model.SetVideoSource(4, 11);
  core.CheckToSeeIfDisembedderFreed(0);
  EXPECT_EQ(Takes().size(), 1u);  // the second disembedder waits for the next take message
  EXPECT_EQ(state.model.disembedders.at(4), kNoSource);
}

}  // namespace
}  // namespace lx::hybrid::test
