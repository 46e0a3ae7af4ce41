/*
 * Checks the names of status values and log levels and the rule by which a mode lets a level
 * through. Status values without an enumerator give a null name, or a fixed text from the
 * OrUnknown variant, while levels out of range are named like level zero.
 */
#include "Utilities/Core/LxStatusName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LxStatusName, NamesTheListedValuesOnly) {
  const struct {
    int value;
    const char* name;  // nullptr: no enumerator
  } cases[] = {
      {0, "sLxSuccess"},       {2, "sLxInvalidDevice"}, {17, "sLxDoNotUseThisLxStatus1"},
      {77, "sLxLocalLogFailed"}, {104, "sLxDoNotUseThisLxStatus5"}, {117, "sLxNonCompatiblePortTypes"},
      {75, nullptr},           {76, nullptr},           {105, nullptr},
      {118, nullptr},          {-1, nullptr},
  };
  for (const auto& c : cases) {
    const char* name = GetLxStatusName(static_cast<LxStatus>(c.value));
    if (c.name == nullptr) {
      EXPECT_EQ(name, nullptr) << c.value;
      EXPECT_STREQ(GetLxStatusNameOrUnknown(static_cast<LxStatus>(c.value)), "Unknown (new?) return value");
    } else {
      EXPECT_STREQ(name, c.name) << c.value;
    }
  }
}

// Shorter names are padded with blanks to the width of "System Events"; the levels -1 and 8 lie
// just outside the named range.
TEST(LxStatusName, LevelNamesAreThirteenCharacters) {
  const struct {
    int level;
    const char* name;
  } cases[] = {{0, "None         "}, {1, "Errors       "}, {2, "Warnings     "}, {3, "System Events"},
               {4, "Transactions "}, {5, "All Events   "}, {6, "Debug        "}, {7, "Verbose Debug"},
               {8, "None         "}, {-1, "None         "}};
  for (const auto& c : cases) {
    const std::string name = lx::GetLogLevelName(static_cast<LxLocalLogMode>(c.level));
    EXPECT_EQ(name, c.name) << c.level;
    EXPECT_EQ(name.size(), 13u);
  }
}

TEST(LxStatusName, LevelZeroPassesEveryMode) {
  for (int mode = 0; mode <= 7; ++mode) {
    EXPECT_TRUE(lx::LevelPassesMode(llmLxNone, static_cast<LxLocalLogMode>(mode)));
    // System Events is level 3, so modes 0 to 2 hold it back and modes 3 to 7 let it through,
    // whereas level 0 passes even mode 0.
    EXPECT_EQ(lx::LevelPassesMode(llmLxSystemEvents, static_cast<LxLocalLogMode>(mode)), mode >= 3);
  }
}

}  // namespace
