// What the connections view checks and builds before it sends anything: the range of outputs
// to read, the entries of the input/output range dialog and the takes they make, and the
// cells of a crosspoint row. Every check answers the operator's text of the first fault, or
// an empty text when the entry may be sent.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "OmniConfig/Core/BulkReads.h"
#include "OmniConfig/Core/RouterConfigDoc.h"

namespace lx::omniconfig {

// Outputs `start` to `end` of a mode whose highest output is `limit`; a limit of 0 (a model
// without crosspoints) has none.
std::string CheckOutputRange(std::uint32_t start, std::uint32_t end, std::uint32_t limit);

// The takes of the range dialog: one input to one output (a take of the salvo), or one input
// to each output of a range, inputs counting up along the outputs, or counting down.
enum class RangeShape { kSinglePair = 0, kRange = 1, kDiagonal = 2, kReverseDiagonal = 3 };

struct RangeEntry {
  std::uint32_t input = 1, firstOutput = 1, lastOutput = 1;
};

// The limits and the names of the two fields as the dialog shows them ("Input" or "Follows",
// "Output").
struct RangeLimits {
  std::uint32_t inputMax = 1, outputMax = 1;
  std::string inputLabel = "Input", outputLabel = "Output";
  std::uint32_t outputMin = 1;  // a monitor's range starts past the output monitors
};

// "Valid Inputs = 1 - 512, Valid Outputs = 1 - 256".
std::string RangeHint(const RangeLimits& limits);
// The first output, then the input (a diagonal must find an input for every output), then the
// last output (a single pair has none).
std::string CheckRangeEntry(RangeShape shape, const RangeEntry& entry, const RangeLimits& limits);
// The pairs (input, output) of a checked entry, in output order.
std::vector<TakePair> RangePairs(RangeShape shape, const RangeEntry& entry);

// The cells of the row of `output`: input and output ("%4d"), and over Ethernet the lock or
// protect with its owner and the status ("Follows" when the output follows another).
std::vector<std::string> CrosspointCells(const CrosspointRecord& record, std::uint32_t output,
                                         bool ethernet, std::uint32_t followed);

// A mono channel number as port and channel: 2n - 1 is channel 1 of port n, 2n channel 2.
std::uint32_t MonoPort(std::uint32_t mono);
std::uint32_t MonoChannel(std::uint32_t mono);
// The cells of mono output `output`: the mono input, its port and channel, "-->", the mono
// output, its port and channel, and over Ethernet lock or protect and the status.
std::vector<std::string> MonoCrosspointCells(const CrosspointRecord& record, std::uint32_t output,
                                             bool ethernet);

// A chop: two different inputs within the input limit, the output within the output limit
// (named by the limits' output label), and an interval of at least one frame.
std::string CheckChopEntry(const ChopRecord& chop, const RangeLimits& limits);

// How takes of machine-control ports go to the card; the operator chooses (Reverse at the
// start).
enum class MachineControlFormat : std::uint32_t { kForward = 0, kReverse = 1, kBroadcast = 2, kDataXy = 3 };
struct KindAndPair {
  std::uint32_t kind;
  TakePair pair;
  bool operator==(const KindAndPair&) const = default;
};
// A single take of machine-control port `input` to port `output`, and one pair of a list of
// takes (a range or a salvo), as the card takes them in each format. A single take and a list
// differ: a single Forward take is a machine-control take of (output, input), a listed one an
// X-Y take of the same pair; a listed Data X/Y take keeps the pair's order.
KindAndPair MachineControlSingleTake(MachineControlFormat format, std::uint32_t input,
                                     std::uint32_t output);
KindAndPair MachineControlListTake(MachineControlFormat format, const TakePair& pair);

// The cells of a machine-control port's row over the serial link: the low 12 bits of the
// input word, less `inputOffset` (the X-Y ports that come first on a combined router), are
// the input, its bits 15 to 12 four flags shown "1" or "0", bit 15 first.
std::vector<std::string> SerialMachineControlCells(const CrosspointRecord& record,
                                                   std::uint32_t port, std::uint32_t inputOffset);

}  // namespace lx::omniconfig
