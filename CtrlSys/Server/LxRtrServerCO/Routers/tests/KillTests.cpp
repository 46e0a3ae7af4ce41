// A take the router server answers as made survives a kill -9 at any moment: a driver process
// takes by device from several callers at once on a level of the virtual router that keeps its
// crosspoints on disk, and is killed in the middle of the stream; the level read back from its
// files must hold every take answered as made (or one still in flight).
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "LxRtrProtocolVirtualCO/VirtualRtrLvl.h"
#include "Routers/testutils/VirtualTakeSite.h"
#include "Utilities/Core/testutils/KilledDriver.h"
#include "Utilities/Core/testutils/TempInstallRoots.h"

namespace {

// What the driver said of one output: the last input answered as made and those sent after it.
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

DriverRun RunAndKill(int acks) {
  DriverRun run;
  const std::optional<int> ended = lx::testing::RunUntilKilled(
      LX_TAKE_CRASH_DRIVER, [&run](const char* line) { Note(run, line); }, [&run, acks] { return run.acks >= acks; });
  EXPECT_FALSE(ended.has_value()) << "the driver ended on its own with " << ended.value_or(0);
  return run;
}

TEST(RtrServerUnderKill, EveryTakeAnsweredAsMadeIsInTheRoutersFiles) {
  using namespace virtual_take;
  for (int acks : {20, 300, 3000}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " takes answered as made");
    lx::testing::TempInstallRoots roots;  // the driver's saved-state folder, fresh each run
    const DriverRun run = RunAndKill(acks);
    ASSERT_GE(run.acks, acks);
    VirtualXYRtrLvl level(PluginLevel());
    for (std::int32_t output = 1; output <= kPorts; ++output) {
      const std::int32_t saved = level.GetXPT(output).input;
      const auto it = run.outputs.find(output);
      const OutputHistory history = it == run.outputs.end() ? OutputHistory{} : it->second;
      const bool allowed = (history.acked ? saved == history.lastAcked : saved == output) ||
                           history.inFlight.contains(saved);
      EXPECT_TRUE(allowed) << "output " << output << " read back on " << saved
                           << (history.acked ? ", last answered as made " + std::to_string(history.lastAcked) : "");
    }
  }
}

}  // namespace
