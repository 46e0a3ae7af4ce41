/*
 * Passes whole take messages to TakeRequest, which gathers the items of one destination into
 * hybrid takes and runs them through the engine. Two outcomes are checked: one result per item, in
 * message order, and one status for the message.
 */
#include <gtest/gtest.h>

#include "Server/Hybrid/Router/TakeRequest.h"
#include "Server/Hybrid/Router/tests/RouterFixture.h"

namespace lx::hybrid::test {
namespace {

class TakeRequestTest : public RouterFixture {
 protected:
  FrameCrosspoints ops{state};
  CoreUnits core{state, ops};
  HybridTakeEngine engine{state, ops, core};
  std::vector<std::uint32_t> results;

  // The results are replaced on each call, so a test may run several messages in a row.
  std::uint32_t Run(const std::vector<TakeItem>& takes) { return TakeRequest(state, engine, takes, results); }
  std::uint32_t DestNumber(std::uint32_t port, std::size_t channel) const {
    return state.model.DestPort(port)->audio[channel].number;
  }
};

// CHANNELS 2 lets two audio items cover the whole port; in order and from the video's source, they
// shrink to one port take.
TEST_F(TakeRequestTest, TheVideoAndAudioTakesOfOneDestinationAreOneHybridTake) {
  Start("OUT 3 2 5\nIN 5 2 3\nCHANNELS 2\n");
  EXPECT_EQ(Run({{1, 4, 10, 1}, {2, 4, AudioOf(10, 0), DestNumber(1, 0)}, {2, 4, AudioOf(10, 1), DestNumber(1, 1)}}), 0u);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{0, 0, 0}));
  EXPECT_EQ(Takes(), (std::vector<Take>{{{1, 4, 10, 1}}}));
}

// Two pictures for one destination cannot be merged, so the later item decides what stays: source
// 11.
TEST_F(TakeRequestTest, TwoVideoTakesOfOneDestinationRunInMessageOrder) {
  Start();
  EXPECT_EQ(Run({{1, 0, 10, 19}, {1, 0, 11, 19}}), 0u);
  const std::vector<Take> takes = Takes();
  ASSERT_EQ(takes.size(), 2u);
  EXPECT_EQ(takes[0][0], (std::vector<std::uint32_t>{1, 0, 10, 19}));
  EXPECT_EQ(takes[1][0], (std::vector<std::uint32_t>{1, 0, 11, 19}));
  EXPECT_EQ(state.model.DestPort(19)->videoSource, 11u);
}

// With no hybrid take left to run the message returns 14. One success turns that into 0, so the
// refused item shows only in its own result.
TEST_F(TakeRequestTest, RefusedAndUnplacedTakes) {
  Start("OUT 3 2 5\nIN 5 2 3\n");
  // A destination on no port; a video take into the disembedder's input; a take from its output.
  EXPECT_EQ(Run({{2, 0, AudioOf(10, 0), 49999}, {1, 0, 10, 3}, {1, 0, 5, 6}}), 14u);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{2, 35, 35}));
  EXPECT_TRUE(Takes().empty());
  // A hybrid take that succeeds beside them makes the message a success.
  EXPECT_EQ(Run({{2, 0, AudioOf(10, 0), 49999}, {1, 0, 10, 21}}), 0u);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{2, 0}));
}

// The item is marked 2 and an update is signalled once, without any message to the frame.
TEST_F(TakeRequestTest, BeforeTheCrosspointsAreReadNothingIsTaken) {
  Start();
  int signals = 0;
  state.signalUpdate = [&] { ++signals; };
  state.crosspointsInitialized = false;
  EXPECT_EQ(Run({{1, 0, 10, 1}}), kTakeNotInitialized);
  EXPECT_EQ(signals, 1);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{2}));
  EXPECT_TRUE(Takes().empty());
}

// The message returns 1, not the frame's 12, which appears only in the results.
TEST_F(TakeRequestTest, AFailingHybridTakeReportsItsStatusPerTake) {
  Start("OUT 3 2 5\n", {"--take-status", "0=12"});
  EXPECT_EQ(Run({{1, 0, 10, 19}, {1, 0, 11, 21}}), 1u);
  EXPECT_EQ(results, (std::vector<std::uint32_t>{12, 12}));
}

}  // namespace
}  // namespace lx::hybrid::test
