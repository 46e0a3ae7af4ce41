// A take the router server answers as made survives a kill -9 at any moment: a driver process
// takes by device from several callers at once on a level of the virtual router that keeps its
// crosspoints on disk, and is killed in the middle of the stream; the level read back from its
// files must hold every take answered as made (or one still in flight).
#include <gtest/gtest.h>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Model/PersistentRtrPort.h"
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

// The same on a level's virtual outputs, whose crosspoints the server alone holds and keeps in
// its own saved file: read back as a restarted server loads it, each holds its take last
// answered as made (or one still in flight).
TEST(RtrServerUnderKill, EveryTakeOntoAVirtualOutputAnsweredAsMadeIsInTheServersFile) {
  using namespace virtual_take;
  CPersistentRtrPort::SetFileEnabled(true);
  // An output without a record comes back on the level's default virtual input, as one never taken.
  const std::int32_t untaken = rtr_testing::SmallLevel(kRouter, kVirtualLevel, kPorts, kVirtualPorts).defaultVirtualInput;
  for (int acks : {20, 300, 3000}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " takes answered as made");
    lx::testing::TempInstallRoots roots;
    const lx::testing::TakeDriverRun run =
        lx::testing::RunTakeDriverUntilKilled(LX_TAKE_CRASH_DRIVER, acks, {"virtual-outputs"});
    ASSERT_GE(run.acks, acks);
    CPersistentRtrPort::LoadSavedXPTs();
    const auto saved = CPersistentRtrPort::LiveTable();
    for (std::int32_t output = kPorts + 1; output <= kPorts + kVirtualPorts; ++output) {
      const auto record = saved.find({kLevelID, output});
      const std::int32_t input = record == saved.end() ? untaken : record->second.input;
      const lx::testing::OutputHistory history = run.Of(output);
      EXPECT_TRUE(history.Allows(input, untaken))
          << "virtual output " << output << " read back on " << input
          << (history.acked ? ", last answered as made " + std::to_string(history.lastAcked) : "");
    }
  }
  CPersistentRtrPort::SetFileEnabled(false);
}

}  // namespace
