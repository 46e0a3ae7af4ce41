/*
 * Turns a crosspoint read of the monitors into display lines, and a chosen line back into a
 * monitor number with its allowed sources. Both directions depend on the split from
 * MonitorNumberingOf, so they must be given the same numbering.
 */
#include "OmniConfig/Core/Monitors.h"

#include <algorithm>

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kMinSplit = 2;

std::string Line(const std::string& source, std::size_t monitor) {
  return "\t" + source + "\t->\tMonitor " + std::to_string(monitor);
}

}  // namespace

MonitorNumbering MonitorNumberingOf(const RouterModel& model) {
  return {model.inputMonitors, model.outputMonitors, std::max(model.outputMonitors, kMinSplit)};
}

MonitorLines MonitorLinesOf(const std::vector<CrosspointRecord>& records,
                            const MonitorNumbering& n) {
  MonitorLines read;
  for (std::size_t i = 0; i < records.size(); ++i) {
    // Record i belongs to monitor i + 1, and its second word is the source. With B = 1 and S = 2,
    // record 1 is the gap number 2 and record 2 is the first input monitor, 3.
    const std::uint32_t source = records[i][1];
    // A gap number that reads "no source" still gets its line, as the card reports it.
    if (source == kNoMonitorSource) {
      read.sources.push_back(0);
      read.lines.push_back(Line("none", i + 1));
    } else if (i < n.outputMonitors) {
      read.sources.push_back(source);
      read.lines.push_back(Line("Output " + std::to_string(source), i + 1));
    } else if (i >= n.split) {
      read.sources.push_back(source);
      read.lines.push_back(Line("Input " + std::to_string(source), i + 1));
    }
  }
  return read;
}

MonitorChoice MonitorChoiceFor(std::size_t line, const MonitorLines& read,
                               const MonitorNumbering& n, const RouterModel& model,
                               bool standalone) {
  MonitorChoice choice;
  auto monitor = static_cast<std::uint32_t>(line + 1);
  if (monitor > n.outputMonitors) monitor += n.split - n.outputMonitors;
  // A line beyond the read proposes source 1; a "none" line proposes its stored 0.
  choice.entry.input = line < read.sources.size() ? read.sources[line] : 1;
  choice.entry.firstOutput = choice.entry.lastOutput = monitor;
  choice.limits.outputLabel = "Monitor";
  if (monitor <= n.outputMonitors) {
    choice.limits.inputLabel = "Output";
    choice.limits.inputMax = standalone ? model.physicalOutputs : model.controllerOutputs;
    choice.limits.outputMin = 1;
    choice.limits.outputMax = n.outputMonitors;
  } else {
    choice.limits.inputLabel = "Input";
    choice.limits.inputMax = standalone ? model.physicalInputs : model.controllerInputs;
    choice.limits.outputMin = n.split + 1;
    choice.limits.outputMax = n.Count();
  }
  return choice;
}

}  // namespace lx::omniconfig
