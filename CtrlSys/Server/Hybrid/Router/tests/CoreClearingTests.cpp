#include <gtest/gtest.h>

#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

// Disembedder fed from destination 3, returning on HYBRID source 5; re-embedder fed from
// destination 20, returning on STANDARD source 12.
constexpr const char* kCoreUnits = "OUT 3 2 5\nIN 5 2 3\nOUT 20 1 12\nIN 12 1 20\n";

class CoreClearingTest : public RouterFixture {
 protected:
  CoreClearing& clearing = router.clearing;
  FrameCrosspoints& ops = router.crosspoints;
};

TEST_F(CoreClearingTest, ADisembedderAndWhatUsesItGoBackToTheFreeSource) {
  Start(kCoreUnits);
  ASSERT_EQ(ops.TakePortToPort(0, 11, 3), 0u);
  ASSERT_EQ(ops.TakePortToPort(0, 5, 21), 0u);  // its returned signal, whole, to two destinations
  ASSERT_EQ(ops.TakePortToPort(0, 5, 22), 0u);
  const std::size_t before = Takes().size();
  EXPECT_EQ(clearing.ClearDisembedder(7, 3), 0u);
  const std::vector<Take> takes = Takes();
  ASSERT_GT(takes.size(), before);
  EXPECT_EQ(takes[before], (Take{{1, 7, 1, 21}, {1, 7, 1, 22}}));  // the video to the free source
  EXPECT_EQ(state.model.DestPort(21)->videoSource, 1u);
  EXPECT_EQ(DestAudioSource(21, 0), AudioOf(1, 0));
  EXPECT_EQ(state.model.DestPort(3)->videoSource, 1u);  // and the disembedder's own feed
  EXPECT_TRUE(state.model.SourcePort(5)->video.destinations.empty());
  EXPECT_EQ(clearing.ClearDisembedder(7, 4), 1u);  // no disembedder there
}

TEST_F(CoreClearingTest, AReEmbedderFeedingNothingKeepsItsSources) {
  Start(kCoreUnits);
  EXPECT_EQ(clearing.ReleaseEmbedders(0, 20), 0u);
  EXPECT_TRUE(Takes().empty());
  EXPECT_TRUE(Logged("4100: Embedder:20 is not currently routed to any destinations"));
  EXPECT_EQ(clearing.ReleaseEmbedders(0, 19), 1u);
}

TEST_F(CoreClearingTest, AReEmbedderInUseIsClearedAfterItsDestinations) {
  Start(kCoreUnits);
  ASSERT_EQ(ops.TakeChannelsToReEmbedder(0, state.model.SourcePort(10)->video,
                                         {state.model.SourcePort(2)->audio[0]}, 20), 0u);
  ASSERT_EQ(ops.TakePortToPort(0, 12, 1), 0u);
  EXPECT_EQ(clearing.ClearAllEmbedders(0), 0u);
  EXPECT_EQ(state.model.DestPort(1)->videoSource, 1u);
  EXPECT_EQ(state.model.reEmbedders.at(20).video, 1u);
  EXPECT_EQ(clearing.ClearAllDisembedders(0), 0u);  // its signal feeds nothing: only the feed take
}

}  // namespace
}  // namespace lx::hybrid::test
