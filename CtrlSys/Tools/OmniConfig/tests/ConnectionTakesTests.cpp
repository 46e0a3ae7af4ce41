// The checks and takes of the connections view and its range dialog, the grid's cells and the
// connection report.
#include <gtest/gtest.h>

#include "OmniConfig/Core/ConnectionReport.h"
#include "OmniConfig/Core/ConnectionTakes.h"

namespace {

using namespace lx::omniconfig;

// An empty text means the range is good. The start is checked before the end, and a limit of 0
// gets its own text: 1-1 with limit 0 would otherwise be told as a bad end, since 1 lies above 0.
TEST(OutputRange, StartFromOneEndAtLeastStartAndWithinTheLimit) {
  struct Case {
    std::uint32_t start, end, limit;
    const char* fault;
  };
  const Case cases[] = {{1, 1, 64, ""},
                        {5, 5, 64, ""},
                        {1, 64, 64, ""},
                        {0, 5, 64, "Invalid Start Output"},
                        {1, 0, 64, "Invalid End Output"},
                        {6, 5, 64, "Invalid End Output"},
                        {1, 65, 64, "Invalid End Output"},
                        {1, 128, 128, ""},
                        {1, 1, 0, "This device has no router outputs to read."}};
  for (const Case& c : cases) {
    EXPECT_EQ(CheckOutputRange(c.start, c.end, c.limit), c.fault) << c.start << "-" << c.end;
  }
}

// For the diagonals the span counts as well as the ends. A diagonal reaches input + (last -
// first): 500 + 19 = 519 passes 512 and is refused, while 493 + 19 = 512 just fits. A reverse one
// reaches input - (last - first), which must stay at 1 or more: 5 - 4 = 1 fits, 5 - 5 = 0 does
// not.
TEST(RangeEntry, ChecksInOrderFirstOutputInputDiagonalEndOutput) {
  const RangeLimits limits{512, 256, "Input", "Output"};
  const char* exceeds = "The Output Range exceeds the\r\nmaximum Sources avalible";
  struct Case {
    RangeShape shape;
    RangeEntry entry;
    const char* fault;
  };
  const Case cases[] = {
      {RangeShape::kRange, {0, 0, 5}, "Invalid Output"},  // before the input is looked at
      {RangeShape::kRange, {513, 1, 5}, "Invalid Input"},
      {RangeShape::kRange, {1, 5, 4}, "Invalid End Output"},
      {RangeShape::kRange, {1, 5, 5}, ""},
      {RangeShape::kRange, {1, 1, 257}, "Invalid End Output"},
      {RangeShape::kDiagonal, {500, 1, 20}, exceeds},
      {RangeShape::kDiagonal, {493, 1, 20}, ""},
      {RangeShape::kReverseDiagonal, {5, 1, 5}, ""},
      {RangeShape::kReverseDiagonal, {5, 1, 6}, exceeds},
      {RangeShape::kReverseDiagonal, {9, 1, 10}, exceeds},
      {RangeShape::kDiagonal, {1, 10, 5}, "Invalid End Output"},  // a reversed range is no span
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckRangeEntry(c.shape, c.entry, limits), c.fault)
        << c.entry.input << " " << c.entry.firstOutput << "-" << c.entry.lastOutput;
  }
  // The two names in the limits are put into the texts as they stand, so the same check serves
  // follow takes. The hint adds an s to whatever the name is, which is why both spellings are
  // pinned here.
  const RangeLimits follows{64, 32, "Follows", "Output"};
  EXPECT_EQ(CheckRangeEntry(RangeShape::kRange, {65, 1, 1}, follows), "Invalid Follows");
  EXPECT_EQ(RangeHint(follows), "Valid Followss = 1 - 64, Valid Outputs = 1 - 32");
  EXPECT_EQ(RangeHint(limits), "Valid Inputs = 1 - 512, Valid Outputs = 1 - 256");
}

// A pair is input first, then output, and both ends of the range are included. The range keeps the
// input, the diagonal raises it by one with each output, and the reverse diagonal lowers it, so 10
// on outputs 1 to 10 ends at input 1.
TEST(RangeEntry, PairsOfEachShape) {
  using Pairs = std::vector<TakePair>;
  EXPECT_EQ(RangePairs(RangeShape::kRange, {7, 3, 5}), (Pairs{{7, 3}, {7, 4}, {7, 5}}));
  EXPECT_EQ(RangePairs(RangeShape::kDiagonal, {7, 3, 5}), (Pairs{{7, 3}, {8, 4}, {9, 5}}));
  const Pairs reverse = RangePairs(RangeShape::kReverseDiagonal, {10, 1, 10});
  ASSERT_EQ(reverse.size(), 10u);
  EXPECT_EQ(reverse.front(), (TakePair{10, 1}));
  EXPECT_EQ(reverse[1], (TakePair{9, 2}));
  EXPECT_EQ(reverse.back(), (TakePair{1, 10}));
  EXPECT_EQ(RangePairs(RangeShape::kRange, {1, 4, 4}), (Pairs{{1, 4}}));
}

// The third value of a record picks the letter of the third cell, 1 for L and 2 for P, with 9
// leaving it blank; the fourth is shown as four hex digits. The status cell names a status such as
// 12, or tells of a follow when the last argument differs from the output, as with 12 and 4.
// Numbers are right-aligned to four places.
TEST(CrosspointCells, StandardAndMonoRows) {
  using Cells = std::vector<std::string>;
  EXPECT_EQ(CrosspointCells({0, 7, 0, 0}, 3, false, 3), (Cells{"   7", "   3"}));
  EXPECT_EQ(CrosspointCells({0, 7, 1, 0x12}, 3, true, 3),
            (Cells{"   7", "   3", "L (0x0012)", " "}));
  EXPECT_EQ(CrosspointCells({0, 7, 2, 0xAB}, 3, true, 3),
            (Cells{"   7", "   3", "P (0x00ab)", " "}));
  EXPECT_EQ(CrosspointCells({0, 1200, 9, 5}, 12, true, 4),
            (Cells{"1200", "  12", "    ", "12 Follows 4"}));
  EXPECT_EQ(CrosspointCells({12, 7, 0, 0}, 3, true, 3)[3], "Dst Locked");
  // A mono channel n belongs to port (n + 1) / 2 and is channel 1 when odd, 2 when even: 8 is port
  // 4 channel 2, 19 is port 10 channel 1. Without the last flag the two trailing cells are left
  // out, nine becoming seven.
  EXPECT_EQ(MonoCrosspointCells({0, 8, 0, 0}, 19, true),
            (Cells{"   8", "   4", "   2", "-->", "  19", "  10", "   1", "    ", " "}));
  EXPECT_EQ(MonoCrosspointCells({0, 1, 0, 0}, 2, false).size(), 7u);
}

}  // namespace

namespace {

using namespace lx::omniconfig;

TEST(ConnectionReport, LayoutByKindAndLink) {
  const std::string title = "Router Connections in Report (.TXT) format";
  EXPECT_EQ(ConnectionReport({}), title + "\n\nDATA NOT VALID");

  ConnectionReportInput serial{true, 64, false, false, false, {{"   5", "  12"}}};
  EXPECT_EQ(ConnectionReport(serial), title + "\nQuorvex Router: LX7048\n\n\n"
                                              "Input  Output\n-----  ------\n"
                                              "    5     12\n");
  serial.machineControlRouter = true;  // a flags column, empty when the row has none
  // The search for the last dash before a line end finds the rule under the headings; adding 2
  // steps over it, so what is compared is the rows alone.
  EXPECT_EQ(ConnectionReport(serial).substr(ConnectionReport(serial).rfind("-\n") + 2),
            "    5     12         \n");
  serial.machineControlList = true;  // whose headings name the flags
  EXPECT_NE(ConnectionReport(serial).find("\n\n\nInput  Output    Flags\n-----  ------    -----\n"),
            std::string::npos);

  const ConnectionReportInput ethernet{true, 64, false, true, false,
                                       {{"   7", "   3", "P (0x00ab)", " "}}};
  const std::string text = ConnectionReport(ethernet);
  EXPECT_NE(text.find("Input  Output    LPR         Status\n"
                      "-----  -----     ----------  ---------------------\n"),
            std::string::npos);
  // The third cell is ten characters wide here; the 22 blanks after it are the gap and the padded
  // status column, which the report writes even when the status is blank.
  EXPECT_EQ(text.substr(text.rfind("-\n") + 2),
            "    7      3     P (0x00ab)" + std::string(2 + 20, ' ') + "\n");

  ConnectionReportInput mono{true, 99, true, false, false, {}};
  EXPECT_EQ(ConnectionReport(mono), title + "\nQuorvex Router: LX1192\n\n\n"
                                            "Inputs:                   Outputs:\n\n"
                                            "Mono   Phys   Channel     Mono   Phys   Channel   \n"
                                            "-----  -----  -------     -----  -----  -------   \n");
  mono.rows = {{"   8", "   4", "   2", "-->", "  19", "  10", "   1"}};
  // The mono headings end in three blanks after the dashes, hence the longer search text and the
  // step of 5 to reach the first row.
  EXPECT_EQ(ConnectionReport(mono).substr(ConnectionReport(mono).rfind("-   \n") + 5),
            "    8      4        2 -->    19     10        1\n");
}

// The format decides the kind and the order of the pair, and a list may differ from a single take.
// Forward goes out as kind 5 alone but kind 0 in a list, and the data X-Y format swaps its pair to
// {3, 7} in a list. Reverse and broadcast are the same both ways.
TEST(MachineControlTakes, KindAndPairOrderBySingleOrListAndFormat) {
  using F = MachineControlFormat;
  struct Case {
    F format;
    KindAndPair single, listed;  // port 3 to port 7
  };
  const Case cases[] = {
      {F::kForward, {5, {7, 3}}, {0, {7, 3}}},
      {F::kReverse, {5, {3, 7}}, {5, {3, 7}}},
      {F::kBroadcast, {6, {7, 3}}, {6, {7, 3}}},
      {F::kDataXy, {13, {7, 3}}, {13, {3, 7}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MachineControlSingleTake(c.format, 3, 7), c.single);
    EXPECT_EQ(MachineControlListTake(c.format, {3, 7}), c.listed);
  }
}

// The top four bits of the word are the flags, written as binary digits, and the low twelve the
// input: 0xA005 gives 1010 and 5. The last argument is taken off the input, so 131 with 128 shows
// as port 3.
TEST(MachineControlTakes, SerialRowsSplitFlagsFromTheInput) {
  EXPECT_EQ(SerialMachineControlCells({0, 0xA005, 0, 0}, 12, 0),
            (std::vector<std::string>{"   5", "  12", "1010"}));
  EXPECT_EQ(SerialMachineControlCells({0, 0x0FFF, 0, 0}, 1, 0),
            (std::vector<std::string>{"4095", "   1", "0000"}));
  // A combined router's ports come after its 128 X-Y ports.
  EXPECT_EQ(SerialMachineControlCells({0, 0x1000 | 131, 0, 0}, 3, 128),
            (std::vector<std::string>{"   3", "   3", "0001"}));
}

// A row with two faults shows the order: output 9 with interval 0 is told as the output, and the
// interval is reached only once the output is good. Inputs are compared with each other after both
// are in range.
TEST(ChopEntry, InputsOutputAndIntervalInThatOrder) {
  const RangeLimits limits{16, 8, "Input", "Output"};
  struct Case {
    ChopRecord chop;
    const char* fault;
  };
  const Case cases[] = {
      {{1, 2, 3, 1}, ""},
      {{0, 2, 3, 1}, "Invalid Input1"},
      {{17, 2, 3, 1}, "Invalid Input1"},
      {{1, 17, 3, 1}, "Invalid Input2"},
      {{7, 7, 3, 1}, "Inputs must be different"},
      {{1, 2, 9, 0}, "Invalid Output"},
      {{1, 2, 8, 0}, "Invalid Interval, value must be greater than 0"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckChopEntry(c.chop, limits), c.fault);
}

}  // namespace
