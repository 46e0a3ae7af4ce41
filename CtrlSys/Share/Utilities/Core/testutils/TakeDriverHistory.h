// For the kill -9 tests of saved crosspoints: what a take driver said of its outputs before it was
// killed. The driver prints "SENT <output> <input>" before each take and "ACK <output> <input>"
// once the take is answered as made; the files read back after the kill must hold, on each
// output, the last take answered as made or one still in flight.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Utilities/Core/testutils/KilledDriver.h"

namespace lx::testing {

struct OutputHistory {
  bool acked = false;
  std::int32_t lastAcked = 0;
  std::set<std::int32_t> inFlight;

  // Whether the output may read back on `saved`: its last input answered as made (`unchanged`
  // when it had none), or one sent after it.
  bool Allows(std::int32_t saved, std::int32_t unchanged) const {
    return (acked ? saved == lastAcked : saved == unchanged) || inFlight.contains(saved);
  }
};

struct TakeDriverRun {
  std::map<std::int32_t, OutputHistory> outputs;
  int acks = 0;

  OutputHistory Of(std::int32_t output) const {
    const auto it = outputs.find(output);
    return it == outputs.end() ? OutputHistory{} : it->second;
  }
  void Note(const std::string& line) {
    std::istringstream in(line);
    std::string what;
    std::int32_t output = 0, input = 0;
    if (!(in >> what >> output >> input)) return;
    OutputHistory& history = outputs[output];
    if (what == "SENT") {
      history.inFlight.insert(input);
    } else if (what == "ACK") {
      history.acked = true;
      history.lastAcked = input;
      history.inFlight.clear();
      ++acks;
    }
  }
};

// Runs `driver` (with `arguments`) until it has told `acks` takes answered as made, then kills it
// with SIGKILL.
inline TakeDriverRun RunTakeDriverUntilKilled(const char* driver, int acks, const std::vector<std::string>& arguments = {}) {
  TakeDriverRun run;
  const std::optional<int> ended = RunUntilKilled(
      driver, [&run](const char* line) { run.Note(line); }, [&run, acks] { return run.acks >= acks; }, arguments);
  EXPECT_FALSE(ended.has_value()) << "the driver ended on its own with " << ended.value_or(0);
  return run;
}

}  // namespace lx::testing
