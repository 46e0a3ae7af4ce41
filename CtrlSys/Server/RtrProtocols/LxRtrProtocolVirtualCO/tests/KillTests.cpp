// The virtual level's crosspoints survive a kill -9 at any moment: a driver process takes from
// several threads as fast as its takes are acknowledged and is killed in the middle of the
// burst (some runs before the journal is folded into the crosspoint file, some after); the
// level read back must hold every acknowledged take (or one still in flight).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "VirtualCrashLevel.h"
#include "VirtualTestEnvironment.h"
#include "Utilities/Core/testutils/TakeDriverHistory.h"

namespace {

TEST(VirtualRouterUnderKill, TheLevelHoldsEveryAcknowledgedTake) {
  using namespace virtual_crash;
  const LxPhysLvlInfo3 info = LevelInfo();
  // A few takes; many, past the first fold; more, past several. Each killed twice: the second
  // driver starts over what the first left (a journal with zeros written ahead of its records,
  // the records of a fold), and is read back against what the first read-back found.
  for (int acks : {5, 700, 9000}) {
    virtual_test::RemoveXptFile(kLevelID);
    std::vector<std::int32_t> before;
    for (std::int32_t output = info.lOutputStart; output <= info.lOutputEnd; ++output) {
      before.push_back((output - 1) % kInputs + 1);  // the default crosspoint
    }
    for (int kill : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << "killed after " << acks << " acknowledgements, kill " << kill);
      const lx::testing::TakeDriverRun run = lx::testing::RunTakeDriverUntilKilled(LX_VIRTUAL_CRASH_DRIVER, acks);
      ASSERT_GE(run.acks, acks);
      VirtualXYRtrLvl level(info);
      for (std::int32_t output = info.lOutputStart; output <= info.lOutputEnd; ++output) {
        const std::int32_t saved = level.GetXPT(output).input;
        std::int32_t& unchanged = before[static_cast<std::size_t>(output - info.lOutputStart)];
        EXPECT_TRUE(run.Of(output).Allows(saved, unchanged)) << "output " << output << " read back on " << saved;
        unchanged = saved;
      }
    }
  }
  virtual_test::RemoveXptFile(kLevelID);
}

}  // namespace
