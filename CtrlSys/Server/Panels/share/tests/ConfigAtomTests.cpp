// The configuration vocabulary: words to tags and back, button-function codes and the tag list.
#include <gtest/gtest.h>

#include "ConfigAtom.h"

namespace lx::panel {
namespace {

// Configuration words go through CConfigAtom's lookups to four-letter tags, and tags go on to
// codes, to indexes or back to words. The helper builds the expected tag from plain text, of which
// it reads four characters, so the tables can hold both sides as strings. Words match exactly, by
// case and blanks; one that is not known gives BUDF for button functions and 0 in the other tag
// lookups.
std::int32_t Tag(const char* text) {
  const char tag[5] = {text[0], text[1], text[2], text[3], 0};
  return ConfigTag(tag);
}

TEST(ConfigAtomTest, ButtonFunctionWordsGiveTagsAndCodes) {
  struct Case {
    const char* word;
    const char* tag;
    std::int32_t code;
  };
  const Case cases[] = {
      {"PANEL_BUTTON_USERDEFINED", "BUDF", 0},  {"PANEL_BUTTON_SOURCE", "BSRC", 1},
      {"PANEL_BUTTON_XYDISPLAY", "BXYD", 46},   {"PANEL_BUTTON_QUICK_SOURCE", "BQSR", 46},
      {"PANEL_BUTTON_NAVIGATE", "BNGT", 44},    {"PANEL_BUTTON_SRC_PREVIEW", "BSPV", 47},
      {"PANEL_BUTTON_CATEGORY_SHIFT", "B_CS", 66}, {"PANEL_BUTTON_ASSIGN", "BLOD", 59},
      {"", "BUDF", 0},                          {"PANEL_BUTTON_SOURCE ", "BUDF", 0},
      {"panel_button_source", "BUDF", 0},       {"PANEL_BUTTON_BTN_VFD_PAGE_UP", "BUDF", 0},
  };
  // A trailing blank or lower case is enough to lose the function: such words become BUDF with
  // code 0, with no error to tell them from PANEL_BUTTON_USERDEFINED.
  for (const Case& c : cases) {
    const std::int32_t tag = CConfigAtom::GetButtonFunction(c.word);
    EXPECT_EQ(tag, Tag(c.tag)) << c.word;
    EXPECT_EQ(CConfigAtom::ButtonFunctionCode(tag), c.code) << c.word;
  }
  EXPECT_EQ(Tag("BSRC"), 0x42535243);
}

TEST(ConfigAtomTest, NoTagHasCode45AndEveryOtherCodeIsReached) {
  std::array<int, CConfigAtom::kButtonFunctionCount> reached{};
  for (std::int32_t order = 0; order < CConfigAtom::kButtonFunctionCount; ++order) {
    // The code serves as an index here, so codes must stay between 0 and kButtonFunctionCount - 1.
    ++reached[static_cast<std::size_t>(CConfigAtom::ButtonFunctionCode(CConfigAtom::ButtonFunctionTagAt(order)))];
  }
  for (std::size_t code = 0; code < reached.size(); ++code) {
    // Places 45 and 46 of the list, BXYD and BQSR, both have code 46. That code is therefore
    // counted twice and 45 is left without a tag.
    EXPECT_EQ(reached[code], code == 45 ? 0 : code == 46 ? 2 : 1) << code;
  }
}

TEST(ConfigAtomTest, TagListPlacesAndWrittenWords) {
  EXPECT_EQ(CConfigAtom::ButtonFunctionTagAt(45), Tag("BXYD"));
  EXPECT_EQ(CConfigAtom::ButtonFunctionTagAt(46), Tag("BQSR"));
  EXPECT_EQ(CConfigAtom::ButtonFunctionTagAt(67), Tag("BUDF"));
  EXPECT_EQ(CConfigAtom::ButtonFunctionTagAt(-1), Tag("BUDF"));
  // Writing knows words that reading does not: BVPP writes PANEL_BUTTON_BTN_VFD_PAGE_UP, yet
  // GetButtonFunction turns that word into BUDF. An unknown tag writes as empty text.
  const std::pair<const char*, const char*> texts[] = {
      {"BSRC", "PANEL_BUTTON_SOURCE"},
      {"BMPM", "MD_PAGING_MODE"},
      {"BVPP", "PANEL_BUTTON_BTN_VFD_PAGE_UP"},
      {"BVPN", "PANEL_BUTTON_BTN_VFD_PAGE_DOWN"},
      {"BVSP", "VFD_SEL_PAGING_DIVIDER"},
      {"XXXX", ""},
  };
  for (const auto& [tag, text] : texts) EXPECT_EQ(CConfigAtom::ButtonFunctionText(Tag(tag)), text) << tag;
}

TEST(ConfigAtomTest, TakeModesBecomeIndexes) {
  const std::pair<const char*, std::int32_t> cases[] = {
      {"AUTOMATIC", 0}, {"SEMIAUTOMATIC", 1}, {"MANUAL", 2}, {"manual", 0}, {"", 0}};
  for (const auto& [word, index] : cases) {
    EXPECT_EQ(CConfigAtom::TakeModeIndex(CConfigAtom::GetTakeMode(word)), index) << word;
  }
  // An unknown word gives tag 0, whose index is 0 as for AUTOMATIC. Only the tag tells the two
  // apart, not the index.
  EXPECT_EQ(CConfigAtom::GetTakeMode("manual"), 0);
  EXPECT_EQ(CConfigAtom::TakeModeFromIndex(2), Tag("T_MN"));
  // An index outside the list falls back to automatic, T_AU.
  EXPECT_EQ(CConfigAtom::TakeModeFromIndex(7), Tag("T_AU"));
  EXPECT_EQ(CConfigAtom::TakeModeText(Tag("T_SA")), "SEMIAUTOMATIC");
  EXPECT_EQ(CConfigAtom::TakeModeText(0), "");
}

TEST(ConfigAtomTest, FamiliesRoundTripAndRejectOtherWords) {
  using Get = std::int32_t (*)(const std::string&);
  using Text = std::string (*)(std::int32_t);
  // Each row pairs a family's reader with its writer, so the loop can check word to tag and tag to
  // word alike.
  struct Case {
    Get get;
    Text text;
    const char* word;
    const char* tag;
  };
  const Case cases[] = {
      {CConfigAtom::GetPanelMode, CConfigAtom::PanelModeText, "ARDO_4702_BREAKAWAY", "BKWY"},
      {CConfigAtom::GetPanelMode, CConfigAtom::PanelModeText, "ARDO_4701_MD_ONLY", "_MD_"},
      {CConfigAtom::GetDisplayMode, CConfigAtom::DisplayModeText, "LCD_XY_MD_MODE", "L_XD"},
      {CConfigAtom::GetJobRequired, CConfigAtom::JobRequiredText, "ARDO_JOB_NOT_REQUIRED", "NJOB"},
      {CConfigAtom::GetReleaseMode, CConfigAtom::ReleaseModeText, "RELEASE_MODE_FORCE", "FREL"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.get(c.word), Tag(c.tag)) << c.word;
    EXPECT_EQ(c.text(Tag(c.tag)), c.word) << c.word;
    EXPECT_EQ(c.get(std::string(c.word) + " "), 0) << c.word;
    // Tag 0 means no word in these families and writes as empty text.
    EXPECT_EQ(c.text(0), "") << c.word;
  }
  // A word of one family is no word of another.
  EXPECT_EQ(CConfigAtom::GetDisplayMode("ARDO_4702_BREAKAWAY"), 0);
}

TEST(ConfigAtomTest, FlagsAndModels) {
  EXPECT_TRUE(CConfigAtom::GetBool("TRUE"));
  // Only the exact word TRUE switches a flag on; other spellings of yes silently read as false.
  for (const char* word : {"true", "1", "YES", "FALSE", ""}) EXPECT_FALSE(CConfigAtom::GetBool(word)) << word;
  EXPECT_STREQ(CConfigAtom::BoolText(false), "FALSE");

  EXPECT_EQ(CConfigAtom::GetPanelModel("LX4704"), Tag("4704"));
  EXPECT_EQ(CConfigAtom::GetPanelModel("LXTB32"), Tag("TB32"));
  EXPECT_EQ(CConfigAtom::GetPanelModel("LX4760"), 0);
  EXPECT_EQ(CConfigAtom::PanelModelText(Tag("4703")), "LX4703");
  // LX4704 can be read but has no text to write, so the answer is an optional that has to be
  // checked before use.
  EXPECT_FALSE(CConfigAtom::PanelModelText(Tag("4704")).has_value());
}

}  // namespace
}  // namespace lx::panel
