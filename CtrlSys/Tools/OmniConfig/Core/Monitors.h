// The monitor outputs of a router model: output monitors 1 to B show one of the router's
// outputs, input monitors S + 1 to A + S one of its inputs (S = B, at least 2; the numbers
// between B and S have no monitor). The lines the monitors view shows for a read, and the
// monitor and source a line stands for.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OmniConfig/Core/BulkReads.h"
#include "OmniConfig/Core/ConnectionTakes.h"
#include "OmniConfig/Core/RouterModels.h"

namespace lx::omniconfig {

inline constexpr std::uint32_t kNoMonitorSource = 0xF3F3;
inline constexpr std::uint32_t kMonitorReadMode = 1;  // the crosspoint read's monitor selector
inline constexpr std::uint32_t kMonitorTake = 1;      // the take list's monitor take

struct MonitorNumbering {
  std::uint32_t inputMonitors = 0, outputMonitors = 0, split = 2;  // A, B, S
  std::uint32_t Count() const { return inputMonitors + split; }
  bool Any() const { return inputMonitors + outputMonitors != 0; }
};
MonitorNumbering MonitorNumberingOf(const RouterModel& model);

// The view's lines of a read, one per monitor that has one ("\tOutput 5\t->\tMonitor 1",
// "\tnone\t->\tMonitor 2"), and the source of each line (0 for none).
struct MonitorLines {
  std::vector<std::string> lines;
  std::vector<std::uint32_t> sources;
};
MonitorLines MonitorLinesOf(const std::vector<CrosspointRecord>& records,
                            const MonitorNumbering& numbering);

// What the source dialog offers for line `line`: the monitor, the proposed source, the
// source's limit, the range of monitors and the labels. `standalone` limits the sources to
// the frame's own ports.
struct MonitorChoice {
  RangeEntry entry;
  RangeLimits limits;
};
MonitorChoice MonitorChoiceFor(std::size_t line, const MonitorLines& read,
                               const MonitorNumbering& numbering, const RouterModel& model,
                               bool standalone);

}  // namespace lx::omniconfig
