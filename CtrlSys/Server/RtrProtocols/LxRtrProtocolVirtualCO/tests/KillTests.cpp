// The virtual level's crosspoints survive a kill -9 at any moment: a driver process takes from
// several threads as fast as its takes are acknowledged and is killed in the middle of the
// burst (some runs before the journal is folded into the crosspoint file, some after); the
// level read back must hold every acknowledged take (or one still in flight).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "VirtualCrashLevel.h"
#include "VirtualTestEnvironment.h"
#include "Utilities/Core/testutils/KilledDriver.h"

namespace {

// What the driver said of one output: the last acknowledged input and those sent after it.
struct OutputHistory {
  bool acked = false;
  std::int32_t lastAcked = 0;
  std::set<std::int32_t> inFlight;
};

struct DriverRun {
  std::map<std::int32_t, OutputHistory> outputs;
  int acks = 0;
};

void Note(DriverRun& run, const std::string& line) {
  std::istringstream in(line);
  std::string what;
  std::int32_t output = 0, input = 0;
  if (!(in >> what >> output >> input)) return;
  OutputHistory& history = run.outputs[output];
  if (what == "SENT") {
    history.inFlight.insert(input);
  } else if (what == "ACK") {
    history.acked = true;
    history.lastAcked = input;
    history.inFlight.clear();
    ++run.acks;
  }
}

// Runs the driver until it has acknowledged `acks` takes, then kills it with SIGKILL.
DriverRun RunAndKill(int acks) {
  DriverRun run;
  const std::optional<int> ended = lx::testing::RunUntilKilled(
      LX_VIRTUAL_CRASH_DRIVER, [&run](const char* line) { Note(run, line); }, [&run, acks] { return run.acks >= acks; });
  EXPECT_FALSE(ended.has_value()) << "the driver ended on its own with " << ended.value_or(0);
  return run;
}

TEST(VirtualRouterUnderKill, TheLevelHoldsEveryAcknowledgedTake) {
  using namespace virtual_crash;
  const LxPhysLvlInfo3 info = LevelInfo();
  // A few takes; many, past the first fold; more, past several.
  for (int acks : {5, 700, 9000}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " acknowledgements");
    virtual_test::RemoveXptFile(kLevelID);
    const DriverRun run = RunAndKill(acks);
    ASSERT_GE(run.acks, acks);
    VirtualXYRtrLvl level(info);
    for (std::int32_t output = info.lOutputStart; output <= info.lOutputEnd; ++output) {
      const std::int32_t saved = level.GetXPT(output).input;
      const auto it = run.outputs.find(output);
      const OutputHistory history = it == run.outputs.end() ? OutputHistory{} : it->second;
      const std::int32_t unchanged = (output - 1) % kInputs + 1;  // the default crosspoint
      const bool allowed = (history.acked ? saved == history.lastAcked : saved == unchanged) ||
                           history.inFlight.contains(saved);
      EXPECT_TRUE(allowed) << "output " << output << " read back on " << saved;
    }
  }
  virtual_test::RemoveXptFile(kLevelID);
}

}  // namespace
