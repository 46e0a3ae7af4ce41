/*
 * Sends takes through FrameCrosspoints and compares two things after each: the entries the
 * simulator received and the sources and destination sets in the model. Entries the frame accepts
 * are entered in the model one by one, while a refused take leaves it as it was. A take that
 * strips a re-embedder of its last destination also sends a further take to clear that unit.
 */
#include <gtest/gtest.h>

#include "Server/Hybrid/Router/FrameCrosspoints.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

class FrameCrosspointsTest : public RouterFixture {
 protected:
  // Separate from the router's own crosspoints object but working on the same state, so the model
  // checks see its takes.
  FrameCrosspoints ops{state};
};

// The frame gets a single video entry (level 1, user 7, source 10, destination 1); the 16 embedded
// channels move in the model only.
TEST_F(FrameCrosspointsTest, StandardToStandardIsOneVideoEntryAndTheAudioFollows) {
  Start();
  EXPECT_EQ(ops.TakePortToPort(7, 10, 1), 0u);
  ASSERT_EQ(Takes(), (std::vector<Take>{{{1, 7, 10, 1}}}));
  EXPECT_EQ(state.model.DestPort(1)->videoSource, 10u);
  EXPECT_EQ(state.model.SourcePort(10)->video.destinations, (DestinationSet{1}));
  for (std::size_t j = 0; j < 16; ++j) EXPECT_EQ(DestAudioSource(1, j), AudioOf(10, j)) << j;
  // Taking another source moves the destination out of the first one's sets.
  EXPECT_EQ(ops.TakePortToPort(7, 11, 1), 0u);
  // Both the video set and the channel sets must let go of port 1, since an empty set is what
  // marks a source as unused.
  EXPECT_TRUE(state.model.SourcePort(10)->video.destinations.empty());
  EXPECT_TRUE(state.model.SourceChannel(AudioOf(10, 0))->destinations.empty());
}

TEST_F(FrameCrosspointsTest, HybridToHybridSwitchesEachChannelAndKeepsAFailedOne) {
  // The status option counts entries from zero with the video as entry 0, so 3=13 fails the third
  // audio channel, index 2. The take returns 13 although the other entries went through.
  Start("OUT 3 2 5\nCHANNELS 8\n", {"--take-status", "3=13"});
  EXPECT_EQ(ops.TakePortToPort(0, 2, 19), 13u);
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 1u);
  ASSERT_EQ(takes[0].size(), 9u);  // the video and CHANNELS audio entries
  EXPECT_EQ(takes[0][0], (std::vector<std::uint32_t>{1, 0, 2, 19}));
  EXPECT_EQ(takes[0][1][0], 2u);
  // Audio entries carry the frame's router port, while the model keeps HS numbers.
  EXPECT_EQ(takes[0][1][2], static_cast<std::uint32_t>(state.model.FindAudioSource(AudioOf(2, 0))->routerPort));
  EXPECT_EQ(DestAudioSource(19, 1), AudioOf(2, 1));
  EXPECT_EQ(DestAudioSource(19, 2), kNoSource);  // entry 3 failed
  EXPECT_EQ(DestAudioSource(19, 3), AudioOf(2, 3));
}

// A MADI port has no video entry, so the message holds its 64 channels alone and entry 63 is the
// last channel.
TEST_F(FrameCrosspointsTest, MadiToMadiIsSixtyFourAudioEntries) {
  Start();
  EXPECT_EQ(ops.TakePortToPort(0, 27, 45), 0u);
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0].size(), 64u);
  EXPECT_EQ(takes[0][63][0], 2u);
  EXPECT_EQ(DestAudioSource(45, 63), AudioOf(27, 63));
}

TEST_F(FrameCrosspointsTest, RefusedTakesLeaveTheModel) {
  // The sent flag tells a take refused before any message goes out from one the frame itself
  // turned down.
  struct Case {
    std::vector<std::string> sim;
    std::uint32_t source, dest, status;
    bool sent;
  };
  const Case cases[] = {
      {{}, 27, 1, 48, false},                       // MADI ONE to STANDARD needs a core unit
      {{}, 9, 1, 3, false},                         // the invalid ninth port of a HYBRID card
      {{}, 10, 27, 4, false},
      {{"--take-error", "11"}, 10, 1, 11, true},    // an error reply
      {{"--take-status", "0=12"}, 10, 1, 12, true}, // destination locked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    // Starting again for each case gives a fresh model and an empty take log, so the count below
    // belongs to this case alone.
    Start("OUT 3 2 5\n", c.sim);
    EXPECT_EQ(ops.TakePortToPort(0, c.source, c.dest), c.status);
    EXPECT_EQ(Takes().size(), c.sent ? 1u : 0u);
    if (const HSDestPort* dest = state.model.DestPort(c.dest)) {
      EXPECT_EQ(dest->videoSource, kNoSource);
    }
  }
}

// Status 20 on a single entry has the same effect as losing the active card: the crosspoints also
// count as unread afterwards.
TEST_F(FrameCrosspointsTest, NotActiveFromTheFrameClearsTheActiveCard) {
  Start("OUT 3 2 5\n", {"--take-status", "0=20"});
  EXPECT_EQ(ops.TakePortToPort(0, 10, 1), 20u);
  EXPECT_FALSE(state.areWeActiveCC);
  EXPECT_FALSE(state.crosspointsInitialized);
}

// Four messages are expected: the feed into 20, source 12 to port 1, source 10 to port 1, and the
// clearing take that the third one sets off.
TEST_F(FrameCrosspointsTest, AReEmbedderNoLongerFeedingAnythingIsClearedToTheFreeSource) {
  // Destination 20 (HYBRID) feeds a re-embedder whose signal returns on source 12 (STANDARD).
  Start("OUT 20 1 12\nIN 12 1 20\n");
  const HSChannel& video = state.model.SourcePort(3)->video;
  const std::vector<HSChannel> channels(state.model.SourcePort(4)->audio.begin(),
                                        state.model.SourcePort(4)->audio.begin() + 16);
  ASSERT_EQ(ops.TakeChannelsToReEmbedder(0, video, channels, 20), 0u);
  EXPECT_EQ(state.model.reEmbedders.at(20).video, 3u);
  EXPECT_EQ(state.model.reEmbedders.at(20).audio.size(), 16u);
  ASSERT_EQ(ops.TakePortToPort(0, 12, 1), 0u);
  ASSERT_EQ(ops.TakePortToPort(0, 10, 1), 0u);  // port 12 now feeds nothing
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 4u);
  EXPECT_EQ(takes[3][0], (std::vector<std::uint32_t>{1, 0, 1, 20}));  // the free source to the re-embedder
  EXPECT_EQ(state.model.reEmbedders.at(20).video, 1u);
  EXPECT_EQ(state.model.reEmbedders.at(20).audio.front(), AudioOf(1, 0));
  EXPECT_TRUE(Logged("4100:Successfully Cleared ZRK Core Embedder:20 which was no longer in use."));
}

TEST_F(FrameCrosspointsTest, ChannelsToChannelsSwitchesHybridAudioBesideTheVideo) {
  Start();
  const HSChannel& video = state.model.SourcePort(10)->video;  // STANDARD video
  // The position in the list picks the destination channel: channel 2 of port 5 goes to channel 0
  // of port 19, and channel 0 of port 6 to channel 1.
  std::vector<HSChannel> channels{state.model.SourcePort(5)->audio[2], state.model.SourcePort(6)->audio[0]};
  EXPECT_EQ(ops.TakeChannelstoChannels(0, 19, video, channels), 0u);
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 1u);
  EXPECT_EQ(takes[0].size(), 3u);
  EXPECT_EQ(state.model.DestPort(19)->videoSource, 10u);
  EXPECT_EQ(DestAudioSource(19, 0), AudioOf(5, 2));
  EXPECT_EQ(DestAudioSource(19, 1), AudioOf(6, 0));
  // The set of a source channel holds the HS numbers of destination channels, not port numbers.
  EXPECT_EQ(state.model.SourceChannel(AudioOf(5, 2))->destinations.count(state.model.DestPort(19)->audio[0].number), 1u);
}

}  // namespace
}  // namespace lx::hybrid::test
