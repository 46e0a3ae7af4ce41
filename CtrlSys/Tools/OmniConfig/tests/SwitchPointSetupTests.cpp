// The switch point setup rules by model: columns, choices and how a choice changes an entry.
#include <gtest/gtest.h>

#include "OmniConfig/Core/SwitchPointSetup.h"

namespace {

using namespace lx::omniconfig;
using enum SwitchChoice;
using Choices = std::vector<SwitchChoice>;

// Compares whole vectors, so the order of the columns counts as well. Columns and choices differ
// for 96: its field or frame setting is shown, but only the line can be chosen.
TEST(SwitchPointSetup, ColumnsAndChoicesByModel) {
  struct Case {
    std::uint32_t id;
    bool dual;
    Choices columns, choices;
  };
  const Case cases[] = {
      {63, true, {kReclock, kFieldFrame, kLine}, {kReclock, kFieldFrame, kLine}},
      {67, true, {kReclock, kFieldFrame, kLine, kReference}, {kReclock, kFieldFrame, kLine, kReference}},
      {67, false, {kReclock, kFieldFrame, kLine}, {kReclock, kFieldFrame, kLine}},
      {65, true, {kReclock, kLine, kReference}, {kReclock, kLine, kReference}},
      {73, false, {kReclock, kLine}, {kReclock, kLine}},
      {96, true, {kFieldFrame, kLine}, {kLine}},
      {99, true, {kFieldFrame, kReference}, {kFieldFrame, kReference}},
      {100, false, {kCrossfade}, {kCrossfade}},
      {64, true, {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SwitchPointColumns(c.id, c.dual), c.columns) << c.id << " dual " << c.dual;
    EXPECT_EQ(SwitchPointChoices(c.id, c.dual), c.choices) << c.id << " dual " << c.dual;
  }
  for (std::uint32_t id : {63u, 65u, 69u, 71u, 79u, 96u, 100u, 102u}) {
    EXPECT_TRUE(HasSwitchPointSetup(id)) << id;
  }
  for (std::uint32_t id : {64u, 66u, 12u, 101u, 255u}) EXPECT_FALSE(HasSwitchPointSetup(id)) << id;
  // The option is separate from having a setup at all: 79 has a setup, yet no dual reference
  // option.
  EXPECT_TRUE(HasDualReferenceOption(78));
  EXPECT_FALSE(HasDualReferenceOption(79));
  EXPECT_FALSE(HasDualReferenceOption(63));
}

// Model 63 with bypass and SD line sets 0x01 and 0x40, so 0x8C becomes 0xCD. Model 73 takes all
// four edits, 0x63 together, which gives 0xEF. Settings a model doesn't take leave the entry as it
// was.
TEST(SwitchPointSetup, AChoiceFlipsItsBitOnlyAndOnlyWhereTheModelTakesIt) {
  const SwitchPointEntry entry = SwitchPointEntryOf(0x8C);  // bits 2, 3 and 7: kept as read
  struct Case {
    std::uint32_t id;
    SwitchPointEdit edit;
    std::uint32_t raw;
  };
  const Case cases[] = {
      {99, {.frame = true}, 0xAC},
      {99, {.frame = false}, 0x8C},          // already so: no change
      {99, {.bypass = true}, 0x8C},          // 99 has no re-clocker
      {63, {.bypass = true, .sdLine = true}, 0xCD},
      {65, {.frame = true}, 0x8C},           // switches on no field or frame
      {100, {.crossfade = true, .reference2 = true}, 0x9E},
      {96, {.reference2 = true}, 0x8C},
      {73, {.bypass = true, .frame = true, .sdLine = true, .reference2 = true}, 0xEF},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so that no edit carries over into the next one.
    SwitchPointEntry e = entry;
    // The return value tells whether the entry changed. All cases start from 0x8C, so an expected
    // value of 0x8C means false.
    EXPECT_EQ(ApplySwitchPointEdit(c.id, c.edit, e), c.raw != 0x8C) << c.id;
    EXPECT_EQ(e, SwitchPointEntryOf(c.raw)) << c.id;
  }
  // Each entry here has at most one bit set, which ties every cell text to its own bit.
  EXPECT_EQ(SwitchPointCell(kFieldFrame, SwitchPointEntryOf(0x20)), "Frame");
  EXPECT_EQ(SwitchPointCell(kReclock, SwitchPointEntryOf(0x01)), "Bypass");
  EXPECT_EQ(SwitchPointCell(kLine, SwitchPointEntryOf(0x00)), "HD");
  EXPECT_EQ(SwitchPointCell(kCrossfade, SwitchPointEntryOf(0x10)), "Enabled");
  EXPECT_EQ(SwitchPointCell(kReference, SwitchPointEntryOf(0x02)), "Ref2");
}

}  // namespace
