// The saved states survive a kill -9 at any moment: a driver process makes takes and lock
// changes as fast as they are acknowledged and is killed in the middle of the burst; the files
// it leaves must load and hold every acknowledged change (or the one still in flight).
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Model/PersistentLPRData.h"
#include "Model/PersistentRtrPort.h"
#include "Model/testutils/TempUserLocal.h"
#include "Utilities/Core/testutils/KilledDriver.h"

namespace {

// What the driver said of one port: the last acknowledged value and those sent after it.
struct PortHistory {
  bool acked = false;
  std::int32_t lastAcked = 0;
  std::set<std::int32_t> inFlight;
};

struct DriverRun {
  std::map<std::int32_t, PortHistory> crosspoints, locks;
  int acks = 0;
};

void Note(DriverRun& run, const std::string& line) {
  std::istringstream in(line);
  std::string what, kind;
  std::int32_t port = 0, value = 0;
  if (!(in >> what >> kind >> port >> value)) return;
  PortHistory& history = (kind == "XPT" ? run.crosspoints : run.locks)[port];
  if (what == "SENT") {
    history.inFlight.insert(value);
  } else if (what == "DROP") {
    history.inFlight.erase(value);
  } else if (what == "ACK") {
    history.acked = true;
    history.lastAcked = value;
    history.inFlight.clear();
    ++run.acks;
  }
}

// Runs the driver until it has acknowledged `acks` changes, then kills it with SIGKILL.
DriverRun RunAndKill(int acks) {
  DriverRun run;
  const std::optional<int> ended = lx::testing::RunUntilKilled(
      LX_CRASH_DRIVER, [&run](const char* line) { Note(run, line); }, [&run, acks] { return run.acks >= acks; });
  EXPECT_FALSE(ended.has_value()) << "the driver ended on its own with " << ended.value_or(0);
  return run;
}

bool Allowed(const PortHistory& history, std::int32_t saved) {
  return (history.acked && saved == history.lastAcked) || history.inFlight.count(saved) != 0;
}

void ExpectWellFormed(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string line;
  const std::regex form(R"(^(OUTPUT|DSTLPR)(\t-?[0-9]+){4}\r$)");
  while (std::getline(in, line)) EXPECT_TRUE(std::regex_match(line, form)) << path << ": " << line;
}

TEST(SavedStatesUnderKill, FilesHoldEveryAcknowledgedChange) {
  rtr_testing::TempUserLocalRoot();
  CPersistentRtrPort::SetFileEnabled(true);
  for (int acks : {7, 40, 133}) {
    SCOPED_TRACE(::testing::Message() << "killed after " << acks << " acknowledgements");
    std::filesystem::remove(rtr_testing::SavedStatePath(CPersistentRtrPort::kFileName));
    std::filesystem::remove(rtr_testing::SavedStatePath(CPersistentLPRData::kFileName));
    const DriverRun run = RunAndKill(acks);
    ASSERT_GE(run.acks, acks);
    ExpectWellFormed(rtr_testing::SavedStatePath(CPersistentRtrPort::kFileName));
    ExpectWellFormed(rtr_testing::SavedStatePath(CPersistentLPRData::kFileName));
    CPersistentRtrPort::LoadSavedXPTs();
    CPersistentLPRData::LoadSavedLPRs();
    const auto crosspoints = CPersistentRtrPort::LiveTable();
    for (const auto& [output, history] : run.crosspoints) {
      const auto it = crosspoints.find({11, output});
      if (it == crosspoints.end()) {
        EXPECT_FALSE(history.acked) << "acknowledged crosspoint of output " << output << " lost";
        continue;
      }
      EXPECT_TRUE(Allowed(history, it->second.input)) << "output " << output << " saved on " << it->second.input;
    }
    const auto locks = CPersistentLPRData::DestinationTable();
    for (const auto& [output, history] : run.locks) {
      const auto it = locks.find({11, output});
      // A release is not written: a missing line is a released output.
      const std::int32_t saved = it == locks.end() ? lprLxRelease : it->second.state;
      EXPECT_TRUE(Allowed(history, saved) || (!history.acked && saved == lprLxRelease))
          << "output " << output << " saved as " << saved;
    }
  }
}

}  // namespace
