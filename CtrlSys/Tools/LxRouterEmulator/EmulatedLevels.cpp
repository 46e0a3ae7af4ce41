#include "LxRouterEmulator/EmulatedLevels.h"

#include <charconv>

namespace lx::emulator {

namespace {

bool ReadNumber(const std::string& text, std::int32_t& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

constexpr const char* kUsageDescription[] = {
    "Starts an LXEP router emulator implementing WD0047-00",
    "\tLEVEL\tPhysical Level Number",
    "\tINSTART\tStarting Physical Input",
    "\tINEND\tEnding Physical Input",
    "\tOUTSTART\tStarting Physical Output",
    "\tOUTEND\tEnding Physical Output",
    "\tSIGNALTYPE\tSignal type of the level",
    "\tArguments may repeat to emulate multiple physical levels.",
};

}  // namespace

std::size_t ParseLevelArguments(std::span<const std::string> args,
                                std::vector<EmulatedLevel>& levels) {
  std::size_t at = 0;
  while (args.size() - at >= kNumbersPerLevel && !args[at].empty() && args[at][0] >= '0' &&
         args[at][0] <= '9') {
    std::int32_t n[kNumbersPerLevel];
    for (std::size_t i = 0; i < kNumbersPerLevel; ++i) {
      if (!ReadNumber(args[at + i], n[i])) return at;
    }
    levels.push_back({n[0], n[1], n[2], n[3], n[4], n[5]});
    at += kNumbersPerLevel;
  }
  return at;
}

std::string DescribeLevel(const EmulatedLevel& l) {
  return "\tLevel " + std::to_string(l.level) + " Inputs " + std::to_string(l.inStart) + "-" +
         std::to_string(l.inEnd) + " Outputs " + std::to_string(l.outStart) + "-" +
         std::to_string(l.outEnd) + " Signal Type " + std::to_string(l.signalType);
}

std::vector<std::string> StartingLines(std::span<const EmulatedLevel> levels) {
  std::vector<std::string> lines{"Starting LXEP router emulator with the following levels:"};
  for (const EmulatedLevel& level : levels) lines.push_back(DescribeLevel(level));
  return lines;
}

std::span<const char* const> UsageDescription() { return kUsageDescription; }

}  // namespace lx::emulator
