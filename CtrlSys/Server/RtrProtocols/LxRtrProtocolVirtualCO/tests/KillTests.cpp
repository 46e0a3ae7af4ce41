// The virtual level's crosspoints survive a kill -9 at any moment: a driver process takes from
// several threads as fast as its takes are acknowledged and is killed in the middle of the
// burst (some runs before the journal is folded into the crosspoint file, some after); the
// level read back must hold every acknowledged take (or one still in flight).
#include <gtest/gtest.h>

#include <cstdio>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "VirtualCrashLevel.h"
#include "VirtualTestEnvironment.h"
#include "Utilities/Core/testutils/TakeDriverHistory.h"

namespace {

TEST(VirtualRouterUnderKill, TheLevelHoldsEveryAcknowledgedTake) {
  using namespace virtual_crash;
  const LxPhysLvlInfo3 info = LevelInfo();
  // A few takes; many, past the first fold; more, past several.
  for (int acks : {5, 700, 9000}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " acknowledgements");
    virtual_test::RemoveXptFile(kLevelID);
    const lx::testing::TakeDriverRun run = lx::testing::RunTakeDriverUntilKilled(LX_VIRTUAL_CRASH_DRIVER, acks);
    ASSERT_GE(run.acks, acks);
    VirtualXYRtrLvl level(info);
    for (std::int32_t output = info.lOutputStart; output <= info.lOutputEnd; ++output) {
      const std::int32_t saved = level.GetXPT(output).input;
      const std::int32_t unchanged = (output - 1) % kInputs + 1;  // the default crosspoint
      EXPECT_TRUE(run.Of(output).Allows(saved, unchanged)) << "output " << output << " read back on " << saved;
    }
  }
  virtual_test::RemoveXptFile(kLevelID);
}

}  // namespace
