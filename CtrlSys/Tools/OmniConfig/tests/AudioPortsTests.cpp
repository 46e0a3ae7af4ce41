// The audio adjustment's gain texts and selection checks, and the port setup's take delay.
#include <gtest/gtest.h>

#include "OmniConfig/Core/AudioSettings.h"
#include "OmniConfig/Core/MachineControlPorts.h"

namespace {

using namespace lx::omniconfig;

TEST(AudioSettings, TypedGainTruncatedThenClamped) {
  struct Case {
    const char* text;
    std::uint32_t raw;
    bool clamped;
  } cases[] = {
      {"12.1", 1000, true}, {"-88.05", 0, false}, {"-90", 0, true}, {"", 880, false},
      {"abc", 880, false},  {"0.19", 881, false}, {"12", 1000, false}, {"-87.8", 2, false},
  };
  for (const Case& c : cases) {
    const TypedGain g = RawGainOf(c.text);
    EXPECT_EQ(g.raw, c.raw) << c.text;
    EXPECT_EQ(g.clamped, c.clamped) << c.text;
  }
  EXPECT_EQ(GainText(1000), "12.0");
  EXPECT_EQ(GainText(0), "-88.0");
  // The cell is padded to five characters, the width of "-88.0", so that a column lines up.
  EXPECT_EQ(GainCell(880), "  0.0");
}

// With the flag true only the first number counts and the count is 1, so the 9 and 1 of the first
// row are ignored. With it false the last two are an inclusive range: 3 to 6 gives first 3 and
// count 6 - 3 + 1 = 4. A refused selection leaves both results at 0.
TEST(AudioSettings, SelectionChecksInTheirOrder) {
  struct Case {
    AudioSelection selection;
    std::uint32_t limit;
    const char* fault;
    std::uint32_t first, count;
  } cases[] = {
      {{true, 0, 9, 1}, kMonoInputs, "", 0, 1},  // 0 passes the check
      {{true, 4097, 1, 1}, kMonoInputs, "Invalid Input", 0, 0},
      {{false, 1, 5, 4}, kMonoInputs, "Invalid End Input", 0, 0},
      {{false, 1, 1, 2049}, kAudioOutputs, "Invalid End Input", 0, 0},
      {{false, 1, -1, 3}, kAudioOutputs, "Invalid Start Input", 0, 0},
      {{false, 1, 3, 6}, kMonoInputs, "", 3, 4},
  };
  for (const Case& c : cases) {
    const CheckedSelection checked = CheckAudioSelection(c.selection, c.limit);
    EXPECT_EQ(checked.fault, c.fault);
    EXPECT_EQ(checked.first, c.first);
    EXPECT_EQ(checked.count, c.count);
  }
}

// Two mono inputs share one physical input: 1 and 2 are its channels 1 and 2, and 3 begins
// physical input 2.
TEST(AudioSettings, MonoInputsAsPhysicalInputsAndRows) {
  EXPECT_EQ(PhysicalInputCells(1, {880, true}),
            (std::vector<std::string>{"   1", "1", "  0.0", "Inverted"}));
  EXPECT_EQ(PhysicalInputCells(2, {}), (std::vector<std::string>{"   1", "2", "  0.0", "        "}));
  EXPECT_EQ(PhysicalInputCells(3, {1000, false})[0], "   2");
  EXPECT_EQ(MonoInputCells(12, {0, false}), (std::vector<std::string>{"  12", "-88.0", "        "}));
  EXPECT_EQ(OutputCells(7, true), (std::vector<std::string>{"   7", "Enabled"}));
}

TEST(MachineControlPorts, TakeDelayAndTexts) {
  struct Case {
    const char* text;
    std::uint32_t frames;
    const char* fault;
  } cases[] = {
      {"", 0, ""},
      {"125", 125, ""},
      {"126", 0, "The Take Delay value:  126 is out of range.\nValid values are from 0 - 125.\n\nCancelling write..."},
      {"-1", 0, "The Take Delay value:  -1 is out of range.\nValid values are from 0 - 125.\n\nCancelling write..."},
  };
  for (const Case& c : cases) {
    const TakeDelayCheck check = CheckTakeDelay(c.text);
    EXPECT_EQ(check.frames, c.frames) << c.text;
    EXPECT_EQ(check.fault, c.fault) << c.text;
  }
  // Unlike TextToUInt, which stops at the first other character, this check refuses trailing
  // letters.
  EXPECT_FALSE(CheckTakeDelay("12x").fault.empty());
  EXPECT_EQ(PortTypeText(6), "207M Controlled");
  EXPECT_EQ(PortTypeText(7), "UNKNOWN");
  EXPECT_EQ(NoPortsText(28), "Command succeeded, but no ports were returned.\n");
  EXPECT_EQ(NoPortsText(65), "Command succeeded, but no ports were returned.\n"
                             "The router control software may need to be updated.");
}

}  // namespace
