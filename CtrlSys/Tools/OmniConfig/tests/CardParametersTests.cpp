// The router name's record both ways, and the address words.
#include <gtest/gtest.h>

#include "OmniConfig/Core/BulkReads.h"
#include "OmniConfig/Core/CardParameters.h"

namespace {

using namespace lx::omniconfig;
using Values = std::vector<std::uint32_t>;

TEST(RouterName, EncodesWordCountCharacterCountAndPaddedCharacters) {
  struct Case {
    std::u16string name;
    Values record;
  } cases[] = {
      {u"", {1, 1, 0}},                                     // the terminating zero alone
      {u"A", {1, 2, 0x00410000}},                           // k even: no padding character
      {u"AB", {2, 3, 0x00410042, 0}},                       // k odd: one more zero
      {u"\u00c9t\u00e9", {2, 4, 0x00C90074, 0x00E90000}},  // beyond ASCII
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EncodeRouterName(c.name), c.record);
    // The card answers with the character count and the characters.
    std::u16string decoded = u"stale";
    ASSERT_TRUE(DecodeRouterName(Values(c.record.begin() + 1, c.record.end()), decoded));
    EXPECT_EQ(decoded, c.name);
  }
  // The longest name written is read back whole.
  const std::u16string longest(256, u'x');
  const auto record = EncodeRouterName(longest);
  ASSERT_TRUE(record);
  std::u16string decoded;
  ASSERT_TRUE(DecodeRouterName(Values(record->begin() + 1, record->end()), decoded));
  EXPECT_EQ(decoded, longest);
  EXPECT_FALSE(EncodeRouterName(std::u16string(257, u'x')));
}

TEST(RouterName, RefusesCountsTheValuesCannotHold) {
  Values countOf258(130, 0x00410041);  // values enough for it
  countOf258[0] = 258;
  struct Case {
    const char* what;
    Values values;
    bool decodes;
    std::u16string name;
  } cases[] = {
      {"no values", {}, false, u""},
      {"count past the values", {5, 0x00410042}, false, u""},
      {"count of 258", countOf258, false, u""},
      {"text ends at the first zero", {4, 0x00410000, 0x00420000}, true, u"A"},
      {"count shorter than the characters", {1, 0x00410042}, true, u"A"},
  };
  for (const Case& c : cases) {
    std::u16string name = u"kept";
    EXPECT_EQ(DecodeRouterName(c.values, name), c.decodes) << c.what;
    EXPECT_EQ(name, c.decodes ? c.name : u"kept") << c.what;
  }
}

TEST(SwitchPointEntries, TheLowByteAndItsFlagBits) {
  EXPECT_EQ(SwitchPointEntryOf(0x73), (SwitchPointEntry{0x73, 1, 1, 1, 1, 1}));
  EXPECT_EQ(SwitchPointEntryOf(0x0C), (SwitchPointEntry{0x0C, 0, 0, 0, 0, 0}));
  EXPECT_EQ(SwitchPointEntryOf(0x1A1), (SwitchPointEntry{0xA1, 1, 0, 1, 0, 0}));
}

TEST(AddressWords, FirstByteMostSignificant) {
  EXPECT_EQ(AddressWord({192, 168, 10, 5}), 0xC0A80A05u);
  EXPECT_EQ(AddressOf(0xC0A80A05u), (AddressBytes{192, 168, 10, 5}));
}

}  // namespace
