/*
 * Turns what the operator enters, and what a router answers, into three things: fault texts, take
 * pairs and grid cells. An entry goes first through a Check function, which returns the first
 * fault's text or an empty string, and only a checked entry belongs in RangePairs. The pairs of a
 * machine-control list then go one by one through MachineControlListTake, which picks the kind and
 * the order of the two ports. In the other direction the cell functions format a CrosspointRecord
 * for its row. Nothing here keeps state, so the calls depend on their arguments alone.
 */
#include "OmniConfig/Core/ConnectionTakes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "OmniConfig/Core/CommResults.h"

namespace lx::omniconfig {

namespace {

constexpr std::uint32_t kLocked = 1, kProtected = 2;

bool Within(std::uint32_t value, std::uint32_t high, std::uint32_t low = 1) {
  return value >= low && value <= high;
}

// Takes a format with exactly one unsigned conversion. The longest text made here, "P
// (0xffffffff)", fits the 32 characters with room to spare.
std::string Format(const char* format, std::uint32_t value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

// Pads to four characters, so 7 becomes "   7"; a number of five digits or more widens the cell
// instead of being cut.
std::string Number(std::uint32_t value) { return Format("%4u", value); }

std::string LockCell(const CrosspointRecord& record) {
  // The precision pads to four hex digits and "#" adds the prefix: owner 5 shows as "L (0x0005)".
  // Owner 0 shows as "L (0000)", since printf gives zero no prefix.
  if (record[2] == kLocked) return Format("L (%-#.4x)", record[3]);
  if (record[2] == kProtected) return Format("P (%-#.4x)", record[3]);
  return "    ";
}

// A nonzero word 0 wins over the follow text, so an output that has a take status and also follows
// another shows only the status. With word 0 at zero, output 5 following 2 reads "5 Follows 2".
std::string StatusCell(const CrosspointRecord& record, std::uint32_t output,
                       std::uint32_t followed) {
  if (record[0] != 0) return TakeStatusName(record[0]);
  if (followed != output) return std::to_string(output) + " Follows " + std::to_string(followed);
  return " ";
}

// The span of a diagonal: how many outputs follow the first, negative for a reversed range.
std::int64_t Span(const RangeEntry& entry) {
  // Widened to 64 bits before subtracting, because outputs 10 to 5 must give -5 and not wrap to a
  // huge unsigned number.
  return static_cast<std::int64_t>(entry.lastOutput) - entry.firstOutput;
}

}  // namespace

std::string CheckOutputRange(std::uint32_t start, std::uint32_t end, std::uint32_t limit) {
  // A device model without crosspoints (a card of its own, not a router frame) has none to read.
  if (limit == 0) return "This device has no router outputs to read.";
  if (start == 0) return "Invalid Start Output";
  // Start is at least 1 by now. With a limit of 256, 10 to 5 fails as reversed and 250 to 257 as
  // too high, while 256 to 256 passes as a range of one.
  if (end < 1 || end < start || end > limit) return "Invalid End Output";
  return {};
}

std::string RangeHint(const RangeLimits& limits) {
  return "Valid " + limits.inputLabel + "s = 1 - " + std::to_string(limits.inputMax) + ", Valid " +
         limits.outputLabel + "s = " + std::to_string(limits.outputMin) + " - " +
         std::to_string(limits.outputMax);
}

// The order of the tests decides which text the operator sees when several fields are wrong.
// RangePairs repeats none of them.
std::string CheckRangeEntry(RangeShape shape, const RangeEntry& entry, const RangeLimits& limits) {
  if (!Within(entry.firstOutput, limits.outputMax, limits.outputMin)) {
    return "Invalid " + limits.outputLabel;
  }
  if (!Within(entry.input, limits.inputMax)) return "Invalid " + limits.inputLabel;
  // The sums are signed 64-bit, so they can fall below 1 without wrapping. With 512 inputs, a
  // diagonal from input 510 over outputs 1 to 4 would end at 513 and is refused; a reverse
  // diagonal from input 3 over the same outputs would end at 0 and is refused too. A reversed
  // range has a negative span, passes here and is caught by the end output test below.
  const bool exceeds =
      (shape == RangeShape::kReverseDiagonal && entry.input - Span(entry) < 1) ||
      (shape == RangeShape::kDiagonal && entry.input + Span(entry) > limits.inputMax);
  if (exceeds) return "The Output Range exceeds the\r\nmaximum Sources avalible";
  if (shape == RangeShape::kSinglePair) return {};
  // The low bound may stay at 1 although outputMin can be higher: the first output has already
  // passed outputMin, and the last may not be below the first.
  if (!Within(entry.lastOutput, limits.outputMax) || entry.lastOutput < entry.firstOutput) {
    return "Invalid End Output";
  }
  return {};
}

// Needs an entry that passed CheckRangeEntry: the input arithmetic is unsigned and is not tested
// again here. Input 5 over outputs 1 to 3 gives (5,1) (6,2) (7,3) as a diagonal, (5,1) (4,2) (3,3)
// as a reverse diagonal and (5,1) (5,2) (5,3) as a plain range.
std::vector<TakePair> RangePairs(RangeShape shape, const RangeEntry& entry) {
  std::vector<TakePair> pairs;
  for (std::uint32_t k = 0; entry.firstOutput + k <= entry.lastOutput; ++k) {
    const std::uint32_t input = shape == RangeShape::kDiagonal          ? entry.input + k
                                : shape == RangeShape::kReverseDiagonal ? entry.input - k
                                                                        : entry.input;
    pairs.emplace_back(input, entry.firstOutput + k);
  }
  return pairs;
}

// Gives two cells, or four over Ethernet, so the grid's columns must be set up for the same
// `ethernet` value.
std::vector<std::string> CrosspointCells(const CrosspointRecord& record, std::uint32_t output,
                                         bool ethernet, std::uint32_t followed) {
  std::vector<std::string> cells{Number(record[1]), Number(output)};
  if (ethernet) {
    cells.push_back(LockCell(record));
    cells.push_back(StatusCell(record, output, followed));
  }
  return cells;
}

// Rounds up by integer division: mono 5 and 6 both give port 3, as channel 1 and channel 2.
std::uint32_t MonoPort(std::uint32_t mono) { return (mono + 1) / 2; }
std::uint32_t MonoChannel(std::uint32_t mono) { return mono % 2 == 1 ? 1 : 2; }

std::vector<std::string> MonoCrosspointCells(const CrosspointRecord& record, std::uint32_t output,
                                             bool ethernet) {
  const std::uint32_t input = record[1];
  std::vector<std::string> cells{Number(input),  Number(MonoPort(input)),  Number(MonoChannel(input)),
                                 "-->",          Number(output),           Number(MonoPort(output)),
                                 Number(MonoChannel(output))};
  if (ethernet) {
    cells.push_back(LockCell(record));
    // The output is passed as its own followed output, so a mono row shows a take status or a
    // blank and no "Follows" text.
    cells.push_back(StatusCell(record, output, output));
  }
  return cells;
}

// The inputs are checked for range before they are compared, so two equal inputs that are out of
// range are reported as "Invalid Input1". The output is tested from 1 up; outputMin plays no part.
std::string CheckChopEntry(const ChopRecord& chop, const RangeLimits& limits) {
  if (!Within(chop.input1, limits.inputMax)) return "Invalid Input1";
  if (!Within(chop.input2, limits.inputMax)) return "Invalid Input2";
  if (chop.input1 == chop.input2) return "Inputs must be different";
  if (!Within(chop.output, limits.outputMax)) return "Invalid " + limits.outputLabel;
  if (chop.interval < 1) return "Invalid Interval, value must be greater than 0";
  return {};
}

// For input 3 and output 7, Forward, Broadcast and Data X/Y carry (7,3) and Reverse carries (3,7).
// Data X/Y leaves the switch for the last return.
KindAndPair MachineControlSingleTake(MachineControlFormat format, std::uint32_t input,
                                     std::uint32_t output) {
  switch (format) {
    case MachineControlFormat::kForward: return {kMachineControlTake, {output, input}};
    case MachineControlFormat::kReverse: return {kMachineControlTake, {input, output}};
    case MachineControlFormat::kBroadcast: return {kMachineControlBroadcast, {output, input}};
    case MachineControlFormat::kDataXy: break;
  }
  return {kDataXyTake, {output, input}};
}

// The pair comes in as (input, output). For (3,7), Forward and Broadcast send (7,3), while Reverse
// and Data X/Y send (3,7), so Data X/Y has the opposite order from a single take.
KindAndPair MachineControlListTake(MachineControlFormat format, const TakePair& pair) {
  const TakePair swapped{pair.second, pair.first};
  switch (format) {
    case MachineControlFormat::kForward: return {kXyTake, swapped};
    case MachineControlFormat::kReverse: return {kMachineControlTake, pair};
    case MachineControlFormat::kBroadcast: return {kMachineControlBroadcast, swapped};
    case MachineControlFormat::kDataXy: break;
  }
  return {kDataXyTake, pair};
}

std::vector<std::string> SerialMachineControlCells(const CrosspointRecord& record,
                                                   std::uint32_t port, std::uint32_t inputOffset) {
  constexpr std::uint32_t kInputBits = 0x0FFF;
  std::string flags;
  // Runs from the high bit down so that the text reads like the binary number: a word of 0xA005
  // gives "1010" and leaves input 5.
  for (int bit = 15; bit >= 12; --bit) flags += (record[1] >> bit & 1) ? '1' : '0';
  const std::uint32_t input = record[1] & kInputBits;
  // Subtracting no more than the input itself stops at 0 instead of wrapping: input 5 less offset
  // 2 shows 3, and less offset 8 shows 0.
  return {Number(input - std::min(input, inputOffset)), Number(port), flags};
}

}  // namespace lx::omniconfig
