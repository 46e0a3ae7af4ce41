// The status display file: what each line does to the tables, and what the operator is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayFile.h"

namespace {

using lx::statusdeck::DisplayConfig;
using lx::statusdeck::ParseDisplayFile;

// What one parse leaves behind: the tables and the messages in the order they were reported.
struct Parsed {
  DisplayConfig config;
  std::vector<std::string> errors;
};

// Without a second argument the parse starts from a default configuration; a reload test passes
// that of the file before. The argument is taken by value, so the caller's copy stays as it was.
Parsed Parse(const std::string& file, DisplayConfig config = {}) {
  Parsed p{std::move(config), {}};
  ParseDisplayFile(file, p.config, [&](const std::string& message) { p.errors.push_back(message); });
  return p;
}

TEST(DisplayFile, EachBadLineIsReportedAndSkipped) {
  struct Case {
    const char* line;
    const char* message;  // "" when none
  };
  // A tag alone is called empty, one with too few or unusable values invalid. VERSION differs
  // here: its place after FILE_TYPE is checked first, so both lines give the order message. The
  // number 99999999999 is above 2147483647, the greatest 32-bit signed value.
  const Case cases[] = {
      {"DEVICE", "Empty DEVICE tag"},
      {"LEVEL", "Empty LEVEL tag"},
      {"TITLE", "Empty TITLE tag"},
      {"FILE_TYPE", "Empty FILE_TYPE tag"},
      {"DISPLAY_PRIMARY_LEVEL", "Empty DISPLAY_PRIMARY_LEVEL tag"},
      {"FILE_TYPE KC5300", "Invalid File Type"},
      {"VERSION 1.0", "Found tag VERSION, expected FILE_TYPE"},
      {"VERSION", "Found tag VERSION, expected FILE_TYPE"},
      {"DEVICE 1 x 33", "Invalid DEVICE tag"},
      {"DEVICE 1 1", "Invalid DEVICE tag"},
      {"DEVICE 0 1 33", "Invalid DEVICE tag"},       // row 0 is the header row
      {"DEVICE 2049 1 33", "Invalid DEVICE tag"},    // beyond the largest grid
      {"DEVICE 1 33 33", "Invalid DEVICE tag"},
      {"DEVICE 99999999999 1 33", "Invalid DEVICE tag"},
      {"LEVEL 0 1", "Invalid LEVEL tag"},            // column 0 holds the names
      {"LEVEL 33 1", "Invalid LEVEL tag"},
      {"LEVEL 1", "Invalid LEVEL tag"},
      {"COMMENT anything at all", ""},
      {"", ""},
      {"device 1 1 33", ""},  // tags are compared exactly
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const Parsed p = Parse(std::string(c.line) + "\n");
    // An empty message starts with the terminating zero, so the case expects no error at all.
    EXPECT_EQ(p.errors, c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // A rejected line must leave no trace, not even in maxRow, which would make the grid larger.
    EXPECT_TRUE(p.config.destinations.empty());
    EXPECT_TRUE(p.config.levels.empty());
    EXPECT_EQ(p.config.maxRow, 0);
  }
}

TEST(DisplayFile, AFileFillsTheTablesAndTheGreatestValues) {
  const Parsed p = Parse(
      "FILE_TYPE KC5390\nVERSION 1.0\nTITLE  Studio \xC4 feeds\r\nLEVEL 2 1\nLEVEL 1 3\nLEVEL\t3  3\n"
      "DEVICE 4 2 40\nDEVICE 1 1 33\nDEVICE 2 1 40\nDISPLAY_PRIMARY_LEVEL true\n");
  EXPECT_EQ(p.errors, std::vector<std::string>{});
  const DisplayConfig& c = p.config;
  EXPECT_TRUE(c.fileTypeAccepted && c.versionAccepted && c.headerComplete);
  EXPECT_EQ(c.title, "Studio \xC3\x84 feeds");  // Latin-1 to UTF-8, the carriage return dropped
  EXPECT_TRUE(c.primaryLevelLayout);
  // The levels match the order of the lines, not of the columns, which would be 3, 1, 3.
  EXPECT_EQ(c.levels, (std::vector<std::int32_t>{1, 3, 3}));
  // The later line for level 3 takes its notifications; both columns keep a level.
  EXPECT_EQ(c.levelToColumn, (std::map<std::int32_t, std::int32_t>{{1, 2}, {3, 3}}));
  EXPECT_EQ(c.columnToLevel, (std::map<std::int32_t, std::int32_t>{{1, 3}, {2, 1}, {3, 3}}));
  EXPECT_EQ(c.maxLevelColumn, 3);
  EXPECT_EQ(c.maxRow, 4);
  // Pairs count from 1 in the file and from 0 here, so the greatest one, 2, is kept as 1.
  EXPECT_EQ(c.maxPair, 1);
  // One device on two rows, in the order of its lines.
  std::vector<std::pair<std::int32_t, std::int32_t>> rows;
  for (const auto& [device, entry] : c.destinations) rows.emplace_back(device, entry.lRow);
  EXPECT_EQ(rows, (std::vector<std::pair<std::int32_t, std::int32_t>>{{33, 1}, {40, 4}, {40, 2}}));
}

TEST(DisplayFile, AHeaderOutOfOrderIsToldOnceAndTheFileStillShown) {
  // The first VERSION comes too early and is reported; FILE_TYPE is then accepted, so the last
  // VERSION is judged by its number and fails because of that.
  const Parsed p = Parse("VERSION 1.0\nFILE_TYPE KC5390\nVERSION 2\nDEVICE 1 1 33\n");
  EXPECT_EQ(p.errors, (std::vector<std::string>{"Found tag VERSION, expected FILE_TYPE",
                                                "Version is greater than or equal to 2."}));
  EXPECT_TRUE(p.config.fileTypeAccepted);
  EXPECT_FALSE(p.config.versionAccepted);
  EXPECT_EQ(p.config.destinations.size(), 1u);
}

TEST(DisplayFile, OnlyTrueInOneCaseSelectsThePrimaryLevelLayout) {
  // The two accepted spellings are compared whole; the other words, mixed case included, leave the
  // levels layout.
  for (const auto& [word, primary] : std::vector<std::pair<std::string, bool>>{
           {"TRUE", true}, {"true", true}, {"True", false}, {"FALSE", false}, {"1", false}}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Parse("DISPLAY_PRIMARY_LEVEL " + word + "\n").config.primaryLevelLayout, primary);
  }
  // The last line counts.
  EXPECT_FALSE(Parse("DISPLAY_PRIMARY_LEVEL TRUE\nDISPLAY_PRIMARY_LEVEL no\n").config.primaryLevelLayout);
}

TEST(DisplayFile, AReloadKeepsTheTitleLayoutAndHeaderOfTheFileBefore) {
  Parsed first = Parse("FILE_TYPE KC5390\nVERSION 1\nTITLE Old\nDISPLAY_PRIMARY_LEVEL TRUE\nLEVEL 1 1\nDEVICE 3 2 33\n");
  // ClearTables empties the levels and destinations and resets the greatest values: maxRow goes
  // from 3 to 1 below, not to the larger of both. The second file has no header lines, so
  // headerComplete can only come from the first.
  first.config.ClearTables();
  const Parsed second = Parse("DEVICE 1 1 34\n", first.config);
  EXPECT_EQ(second.config.title, "Old");
  EXPECT_TRUE(second.config.primaryLevelLayout);
  EXPECT_TRUE(second.config.headerComplete);
  EXPECT_TRUE(second.config.levels.empty());
  EXPECT_EQ(second.config.maxRow, 1);
  EXPECT_EQ(second.config.maxPair, 0);
  EXPECT_EQ(second.config.destinations.size(), 1u);
  EXPECT_EQ(Parse("").config.title, lx::statusdeck::kDefaultTitle);
}

}  // namespace
