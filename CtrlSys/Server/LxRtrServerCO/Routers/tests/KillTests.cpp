// A take the router server answers as made survives a kill -9 at any moment: a driver process
// takes by device from several callers at once on a level of the virtual router that keeps its
// crosspoints on disk, and is killed in the middle of the stream; the level read back from its
// files must hold every take answered as made (or one still in flight).
#include <gtest/gtest.h>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Routers/testutils/VirtualTakeSite.h"
#include "Utilities/Core/testutils/TakeDriverHistory.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

TEST(RtrServerUnderKill, EveryTakeAnsweredAsMadeIsInTheRoutersFiles) {
  using namespace virtual_take;
  for (int acks : {20, 300, 3000}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " takes answered as made");
    lx::testing::TempInstallRoots roots;  // the driver's saved-state folder, fresh each run
    const lx::testing::TakeDriverRun run = lx::testing::RunTakeDriverUntilKilled(LX_TAKE_CRASH_DRIVER, acks);
    ASSERT_GE(run.acks, acks);
    VirtualXYRtrLvl level(PluginLevel());
    for (std::int32_t output = 1; output <= kPorts; ++output) {
      const std::int32_t saved = level.GetXPT(output).input;
      const lx::testing::OutputHistory history = run.Of(output);
      EXPECT_TRUE(history.Allows(saved, output))
          << "output " << output << " read back on " << saved
          << (history.acked ? ", last answered as made " + std::to_string(history.lastAcked) : "");
    }
  }
}

}  // namespace
