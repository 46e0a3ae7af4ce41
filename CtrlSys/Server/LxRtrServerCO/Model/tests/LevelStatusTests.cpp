// Reading a level's ranges and crosspoints back from the router.
#include <gtest/gtest.h>

#include "Model/testutils/ControlFixture.h"

namespace {

using rtr_testing::ControlFixture;
using rtr_testing::FakeRouterHardware;
using rtr_testing::SmallLevel;

// Sets what the fake answers to the next level query; the lock is held because the fake's fields
// are shared with the code that plays the router. The output range always starts at 1, so only its
// end can be chosen.
void Reports(ControlFixture& f, LxStatus status, std::int32_t inEnd, std::int32_t outEnd, std::int32_t inStart = 1) {
  std::lock_guard<std::mutex> guard(f.Primary().lock);
  f.Primary().levelInfoStatus = status;
  f.Primary().levelInfo = {inStart, inEnd, 1, outEnd, 0, 0, 0};
}

// The level works on the overlap of the configured and the reported range. Configured 1 to 32
// against reported inputs 1 to 64 and outputs 1 to 16 gives inputs 1 to 32 and outputs 1 to 16.
TEST(LevelStatus, ANarrowerRouterInvalidatesThePortsItLacksUntilItReportsThemAgain) {
  ControlFixture f(SmallLevel(1, 1, 32));
  Reports(f, sLxSuccess, 64, 16);  // more inputs than configured: the configuration stays
  ASSERT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxSuccess);
  EXPECT_EQ(f.Level().Info().inputEnd, 32);
  EXPECT_EQ(f.Level().Info().outputEnd, 16);
  // Port 16 is the last the router has, 17 the first it lacks. The ports beyond the range are
  // marked invalid but still exist, so the pointers stay usable.
  EXPECT_TRUE(f.Level().GetOutputPort(16)->IsValid());
  EXPECT_FALSE(f.Level().GetOutputPort(17)->IsValid());
  EXPECT_FALSE(f.Level().GetOutputPort(32)->IsValid());
  EXPECT_NE(f.Fixture().LogText().find("LX4000 has been changed to match the router.  Input Range 1 - 32, Output Range 1 - 16"),
            std::string::npos);
  // The full range is matched against the configuration again, not against the narrowed range,
  // otherwise outputs 17 to 32 could never come back.
  Reports(f, sLxSuccess, 32, 32);
  ASSERT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxSuccess);
  EXPECT_EQ(f.Level().Info().outputEnd, 32);
  EXPECT_TRUE(f.Level().GetOutputPort(32)->IsValid());
  EXPECT_NE(f.Fixture().LogText().find("matches the configuration read from the router."), std::string::npos);
}

TEST(LevelStatus, RangesThatCannotBeMatchedLeaveTheLevelAsItIs) {
  ControlFixture f(SmallLevel(1, 1, 32));
  // Inputs 40 to 64 share no port with the configured 1 to 32, so there is no range to fall back
  // on.
  Reports(f, sLxSuccess, 64, 32, 40);
  EXPECT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxInvalidLevel);
  EXPECT_NE(f.Fixture().LogText().find("can not be matched with LX4000."), std::string::npos);
  Reports(f, sLxSuccess, 10, 32, 20);  // inverted
  EXPECT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxInvalidLevel);
  EXPECT_EQ(f.Level().Info().inputStart, 1);
  EXPECT_EQ(f.Level().Info().inputEnd, 32);
  EXPECT_TRUE(f.Level().Info().valid);
}

// A router without the query is not a failure: the configured ranges are kept and the read counts
// as a success.
TEST(LevelStatus, ARouterThatCannotReportLevelsLeavesThemValidWithoutChopIntervals) {
  ControlFixture f(SmallLevel(1, 1, 8));
  Reports(f, sLxFeatureNotSupported, 0, 0);
  EXPECT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxSuccess);
  EXPECT_TRUE(f.Level().Info().valid);
  EXPECT_FALSE(f.Level().Info().chopIntervalEnabled);
  // Any other failure: the level is no longer controlled.
  Reports(f, sLxCommReadWriteError, 0, 0);
  EXPECT_EQ(f.Level().ReadLvlInfoFromRtr(f.Manager()), sLxCommReadWriteError);
  EXPECT_FALSE(f.Level().Info().valid);
  // A take on the invalid level is refused at once and never reaches the router.
  EXPECT_EQ(f.Level().DevXPT(1, 0, LxDevTakeData2{}, 1, 1), sLxInvalidLevel);
}

// Outputs 2 and 3 carry inputs 5 and 6 in the fake. The block of 1 to 4 also covers output 1, for
// which the fake has no crosspoint, so its status must read as unknown and not as some default
// input.
TEST(LevelStatus, ABlockReadShowsWhatTheRouterCarries) {
  ControlFixture f(SmallLevel(1, 1, 8));
  {
    std::lock_guard<std::mutex> guard(f.Primary().lock);
    f.Primary().crosspoints[{1, 2}] = 5;
    f.Primary().crosspoints[{1, 3}] = 6;
  }
  ASSERT_EQ(f.Level().ReadStatusBlock(f.Manager(), 1, 4, false), sLxSuccess);
  EXPECT_EQ(f.Level().GetOutputPort(2)->GetSourcePort()->GetPort(), 5);
  EXPECT_EQ(f.Level().GetOutputPort(3)->GetSourcePort()->GetPort(), 6);
  EXPECT_EQ(f.Level().GetOutputPort(1)->StoredStatus(), sLxUnknownPortStatus);
}

}  // namespace
