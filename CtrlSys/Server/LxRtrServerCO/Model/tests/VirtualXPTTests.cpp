// Virtual crosspoints: takes through chains of virtual pairs, their bounds, and how outputs
// reconcile what the router reports with the virtual crosspoint the server holds.
#include <gtest/gtest.h>

#include "Model/testutils/ControlFixture.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::SmallLevel;

// 16 physical ports; virtual pairs 17 and 18 (more with `pairs`).
RtrLvlConfig LevelWithPairs(std::int32_t pairs = 2) { return SmallLevel(1, 1, 16, pairs); }

// The source the server holds for an output, which may be a virtual input; -1 means it has none.
// After a take of 17 to 10 this gives 17, while RouterInput gives the physical input behind it.
std::int32_t SourceOf(CRtrPhysLvl& level, std::int32_t output) {
  const CRtrPortAdvIn* source = level.GetOutputPort(output)->GetSourcePort();
  return source ? source->GetPort() : -1;
}

// A take refused while it is being queued returns at once and the queue is not run. Otherwise the
// result is the status of the last command run, so a take to a virtual output can return how a
// re-take below it ended.
LxStatus Take(ControlFixture& f, std::int32_t input, std::int32_t output, std::int32_t user = 1) {
  const LxStatus queued = f.Level().DevXPT(user, 0, LxDevTakeData2{}, input, output);
  if (queued != sLxSuccess) return queued;
  return f.RunQueue();
}

// What the fake router itself has switched, read under the lock that guards its crosspoints; -1 if
// it holds no entry for the output.
std::int32_t RouterInput(ControlFixture& f, std::int32_t output) {
  std::lock_guard<std::mutex> guard(f.Primary().lock);
  const auto it = f.Primary().crosspoints.find({1, output});
  return it == f.Primary().crosspoints.end() ? -1 : it->second;
}

TEST(VirtualXPT, ASourceOntoAVirtualOutputReachesEveryPhysicalOutputBelowIt) {
  ControlFixture f(LevelWithPairs());
  ASSERT_EQ(Take(f, 17, 10), sLxSuccess);
  ASSERT_EQ(Take(f, 17, 12), sLxSuccess);
  EXPECT_EQ(RouterInput(f, 10), 1);  // virtual 17 starts on the default input 1
  EXPECT_EQ(f.Level().GetOutputPort(10)->GetActualInput(), 1);
  // User 99 holds this lock and Take runs as user 1, so the re-take of output 12 is refused: the
  // router keeps it on input 1 while output 10 moves to 3.
  f.Level().GetOutputPort(12)->SetLPR({lprLxLock, 99}, 0);
  ASSERT_EQ(Take(f, 3, 17), sLxDstLocked);  // the last re-take's status
  EXPECT_EQ(RouterInput(f, 10), 3);
  EXPECT_EQ(f.Level().GetOutputPort(10)->GetActualInput(), 3);
  EXPECT_EQ(SourceOf(f.Level(), 10), 17);
  EXPECT_EQ(RouterInput(f, 12), 1);
  EXPECT_EQ(f.Level().GetOutputPort(12)->StoredStatus(), sLxDstLocked);
}

TEST(VirtualXPT, APairIsNeverSwitchedToItself) {
  ControlFixture f(LevelWithPairs());
  // A pair on itself has a status of its own, unlike a cycle through two pairs, which ends in the
  // reentry status.
  EXPECT_EQ(Take(f, 17, 17), sLxVirtualXPTPathInvalid);
  EXPECT_EQ(SourceOf(f.Level(), 17), 1);
}

TEST(VirtualXPT, ASixthVirtualHopIsRefusedAndLeavesTheVirtualCrosspointAsItWas) {
  ControlFixture f(LevelWithPairs(7));  // pairs 17..23
  // 18 <- 19 <- ... <- 23 <- the default input 1: five hops above virtual input 18.
  for (std::int32_t v = 22; v >= 18; --v) ASSERT_EQ(Take(f, v + 1, v), sLxSuccess) << v;
  // From 18 through 19, 20, 21 and 22 to 23 and on to input 1 is five hops; putting 17 on 18 would
  // make it six.
  EXPECT_EQ(Take(f, 18, 17), sLxTooManyVirtualXPTReentries);
  EXPECT_NE(f.Fixture().LogText().find("Unable to complete take of virtual input 18 to virtual output 17 on level ID "
                                        "101:  too many software reentries."),
            std::string::npos);
  EXPECT_EQ(SourceOf(f.Level(), 17), 1);
}

TEST(VirtualXPT, ACycleOfVirtualCrosspointsIsRefused) {
  ControlFixture f(LevelWithPairs());
  ASSERT_EQ(Take(f, 18, 17), sLxSuccess);  // 17 fed by 18
  // 18 would lead to 17 and 17 back to 18, never reaching a physical input; the refusal carries
  // the same status as a chain that is too long.
  EXPECT_EQ(Take(f, 17, 18), sLxTooManyVirtualXPTReentries);
  EXPECT_EQ(SourceOf(f.Level(), 18), 1);  // unchanged
  EXPECT_EQ(f.Level().GetPhysicalInput(17)->GetPort(), 1);
}

TEST(VirtualOutputs, TheRouterReportingTheChainsPhysicalInputKeepsTheVirtualCrosspoint) {
  ControlFixture f(LevelWithPairs());
  ASSERT_EQ(Take(f, 5, 17), sLxSuccess);
  ASSERT_EQ(Take(f, 17, 9), sLxSuccess);
  EXPECT_EQ(RouterInput(f, 9), 5);
  // Output 9 resolves through 17 to physical input 5, so a report of 5 agrees with the chain and
  // the source stays 17.
  f.Level().UpdateOutputXPT(9, {5, sLxSuccess}, true);
  EXPECT_EQ(SourceOf(f.Level(), 9), 17);
  EXPECT_EQ(f.Level().GetOutputPort(9)->GetActualInput(), 5);
  // A report the chain cannot explain wins.
  f.Level().UpdateOutputXPT(9, {6, sLxSuccess}, true);
  EXPECT_EQ(SourceOf(f.Level(), 9), 6);
  // Input 6 is now the direct source, so no separate actual input is held behind a virtual one.
  EXPECT_EQ(f.Level().GetOutputPort(9)->GetActualInput(), -1);
  EXPECT_NE(f.Fixture().LogText().find("Syncing status with router detected that level #1, dest #  9 does not match."),
            std::string::npos);
}

TEST(VirtualOutputs, EmbedderBypassIsCarriedUpTheChainAndBack) {
  ControlFixture f(LevelWithPairs());
  ASSERT_EQ(Take(f, 5, 17), sLxSuccess);
  ASSERT_EQ(Take(f, 17, 9), sLxSuccess);
  // Only output 9 is reported, yet virtual output 17, which feeds it, takes on the bypass status;
  // the later plain success clears it there too.
  f.Level().UpdateOutputXPT(9, {5, sLxEmbedderBypassed}, true);
  EXPECT_EQ(f.Level().GetOutputPort(9)->StoredStatus(), sLxEmbedderBypassed);
  EXPECT_EQ(f.Level().GetOutputPort(17)->StoredStatus(), sLxEmbedderBypassed);
  f.Level().UpdateOutputXPT(9, {5, sLxSuccess}, true);
  EXPECT_EQ(f.Level().GetOutputPort(17)->StoredStatus(), sLxSuccess);
}

TEST(VirtualOutputs, CardsThatReportTwiceChangeOnTheSecondDifferingReport) {
  ControlFixture f(LevelWithPairs());
  // Must be set before the reports: with this card type the first report of input 3 leaves the
  // output without a source, and only the second is adopted.
  f.Level().Info().controlCardType = 4471;
  f.Level().UpdateOutputXPT(2, {3, sLxSuccess}, true);
  EXPECT_EQ(SourceOf(f.Level(), 2), -1);
  f.Level().UpdateOutputXPT(2, {3, sLxSuccess}, true);
  EXPECT_EQ(SourceOf(f.Level(), 2), 3);
}

TEST(VirtualOutputs, AnInvalidOutputIgnoresFurtherInvalidReports) {
  ControlFixture f(LevelWithPairs());
  f.Level().SetOutputValid(4, false);
  EXPECT_EQ(f.Level().GetOutputPort(4)->StoredStatus(), sLxInvalidDst);
  // The output is already invalid, so input 2 in this report is not taken as its source.
  f.Level().UpdateOutputXPT(4, {2, sLxInvalidDst}, true);
  EXPECT_EQ(SourceOf(f.Level(), 4), -1);
  f.Level().SetOutputValid(4, true);
  EXPECT_EQ(f.Level().GetOutputPort(4)->StoredStatus(), sLxUnknownPortStatus);
}

}  // namespace
