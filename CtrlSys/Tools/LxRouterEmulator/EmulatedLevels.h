// The levels an emulated router serves, as the command line gives them: groups of six numbers
// LEVEL INSTART INEND OUTSTART OUTEND SIGNALTYPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lx::emulator {

struct EmulatedLevel {
  std::int32_t level = 0;
  std::int32_t inStart = 0, inEnd = 0;
  std::int32_t outStart = 0, outEnd = 0;
  std::int32_t signalType = 0;
  // Where the level's ports start in the controller's numbering; 1 unless a level write set it.
  std::int32_t controllerInStart = 1, controllerOutStart = 1;
  bool operator==(const EmulatedLevel&) const = default;
};

inline constexpr std::size_t kNumbersPerLevel = 6;

// Reads groups of six from the front of `args` while six remain and the next begins with a
// decimal digit. Returns how many arguments were used (a multiple of six); a group whose
// numbers are not all whole 32-bit decimal numbers ends the list before it.
std::size_t ParseLevelArguments(std::span<const std::string> args,
                                std::vector<EmulatedLevel>& levels);

// "\tLevel 1 Inputs 1-16 Outputs 1-16 Signal Type 0".
std::string DescribeLevel(const EmulatedLevel& level);

// What an emulator prints as it starts: a heading, then one DescribeLevel line per level.
std::vector<std::string> StartingLines(std::span<const EmulatedLevel> levels);

// The lines of the usage text that explain the arguments (after the syntax line).
std::span<const char* const> UsageDescription();

}  // namespace lx::emulator
