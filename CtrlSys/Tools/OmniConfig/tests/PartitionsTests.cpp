// The partition rules: controller ends, the signal types of a model, level numbers and the
// checks against the model before levels are written.
#include <gtest/gtest.h>

#include "OmniConfig/Core/Partitions.h"

namespace {

using namespace lx::omniconfig;

// A range maps to consecutive controller numbers from controllerStart. Types 7 and 10 take two
// numbers per physical port, type 9 takes one.
TEST(Partitions, ControllerEndByRangeAndSignalType) {
  struct Case {
    std::uint32_t start, end, controllerStart, type, controllerEnd;
  };
  // Ports 1 to 8 from 1 end at 1 + 2 * 8 - 1 = 16 for type 7 and at 8 for type 9; 5 to 20 is 16
  // ports, so 101 + 16 - 1 = 116. A zero start or a start after the end covers nothing and gives
  // back controllerStart, here 3.
  const Case cases[] = {{1, 8, 1, 7, 16},   {1, 8, 1, 9, 8},    {1, 8, 1, 10, 16},
                        {5, 20, 101, 9, 116}, {0, 8, 3, 9, 3},  {9, 8, 3, 9, 3},
                        {4, 4, 1, 7, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(ControllerEnd(c.start, c.end, c.controllerStart, c.type), c.controllerEnd)
        << c.start << "-" << c.end << " type " << c.type;
  }
}

TEST(Partitions, SignalTypesOfAModel) {
  using Codes = std::vector<std::uint32_t>;
  // Vectors compare element by element, so the order of the codes is part of the result.
  EXPECT_EQ(OfferedSignalTypes(64, 9), (Codes{1, 2}));
  EXPECT_EQ(OfferedSignalTypes(96, 9), (Codes{4, 6, 127, 9}));  // monitors B
  EXPECT_EQ(OfferedSignalTypes(96, 10), (Codes{6, 127, 9}));    // protocol 10: no monitors
  EXPECT_EQ(OfferedSignalTypes(56, 9), (Codes{3, 5, 8, 13}));   // machine control
  EXPECT_EQ(OfferedSignalTypes(65, 9), (Codes{2, 7, 3, 5, 8, 10, 11, 12, 13}));
  EXPECT_EQ(OfferedSignalTypes(99, 9), (Codes{1, 2, 7, 4, 12}));
  EXPECT_EQ(OfferedSignalTypes(4172, 9), (Codes{1, 9, 12, 15}));
  // An id without a model offers no types at all.
  EXPECT_EQ(OfferedSignalTypes(255, 9), Codes{});
  EXPECT_EQ(SignalTypeName(127), "SD Digital Video");
  EXPECT_EQ(SignalTypeName(14), "unknown");
  EXPECT_TRUE(OutputsFollowInputs(56));
  EXPECT_FALSE(OutputsFollowInputs(65));
  EXPECT_FALSE(OutputsFollowInputs(64));
}

TEST(Partitions, LevelNumbersAndRangesAgainstTheModel) {
  for (std::uint32_t level : {0u, 1u, 250u, 254u}) EXPECT_EQ(CheckLevelNumber(level), "") << level;
  // 254 passes above while 251 to 253 and 255 do not, so a plain comparison with 250 would not
  // satisfy both loops.
  for (std::uint32_t level : {251u, 252u, 253u, 255u, 999u}) {
    EXPECT_EQ(CheckLevelNumber(level), "Error: Max level value is 250") << level;
  }
  const RouterModel& model = FindRouterModel(98);  // 256 inputs, 128 outputs
  const std::string inputs = "Physical inputs must lie within 1 - 256, the start not after the end.";
  const std::string outputs = "Physical outputs must lie within 1 - 128, the start not after the end.";
  struct Case {
    RouterPartition p;
    std::string fault;
  };
  // The empty partition has level 0 and start 0, yet gives no fault: the ranges of an unused level
  // are not checked. In the last case the ranges fit the model, so the fault comes from the level
  // number.
  const Case cases[] = {
      {{1, 1, 256, 1, 1, 1, 128, 1, 9}, ""},
      {{}, ""},  // unused
      {{2, 1, 257, 1, 1, 1, 128, 1, 9}, "Level 2: " + inputs},
      {{2, 0, 16, 1, 1, 1, 128, 1, 9}, "Level 2: " + inputs},
      {{2, 17, 16, 1, 1, 1, 128, 1, 9}, "Level 2: " + inputs},
      {{3, 1, 16, 1, 1, 1, 129, 1, 9}, "Level 3: " + outputs},
      {{252, 1, 16, 1, 1, 1, 16, 1, 9}, "Level 252: Error: Max level value is 250"},
  };
  for (const Case& c : cases) EXPECT_EQ(CheckPartition(c.p, model), c.fault) << c.p.level;
}

}  // namespace
