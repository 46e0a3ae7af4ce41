/*
 * Fixes the line format from both sides: tables of single lines with the operation or the error
 * message each must give, then operations that are written and read back. Small builders make the
 * expected operations. ParseOne feeds a single line, which is why the expected errors in the table
 * of bad lines carry line number 1.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Utilities/Salvo/SalvoKeywords.h"
#include "Utilities/Salvo/SalvoReader.h"
#include "Utilities/Salvo/SalvoWriter.h"

namespace {

using namespace lx::salvo;

ParseResult ParseOne(const std::string& line) { return ParseLines(std::vector<std::string>{line}); }

Operation Take(int dd, int dl, int sd, int sl, Master master = Master::None) {
  return {.keyword = Keyword::Take, .destDevice = dd, .destLevel = dl, .sourceDevice = sd, .sourceLevel = sl,
          .master = master};
}
// The _ALL keywords have no level on their line; callers pass 0 for them, which must equal what
// the reader leaves in the unread field.
Operation Lpr(Keyword keyword, int device, int level, LxLockProtRel op) {
  return {.keyword = keyword, .device = device, .level = level, .lockOperation = op};
}
Operation Pause(int ms) { return {.keyword = Keyword::Pause, .milliseconds = ms}; }

// Besides plain lines, the rows cover leading and mixed white space, a plus sign, both ends of the
// 32-bit range and words after the last field. Lock words are accepted in small, mixed and capital
// letters, while "src_master" in small letters counts as no master and is not an error.
TEST(SalvoReader, ReadsEachKeywordsFieldsInFileOrder) {
  const struct {
    std::string line;
    Operation expected;
  } cases[] = {
      {"TAKE\t120\t1\t57\t1", Take(120, 1, 57, 1)},
      {"  TAKE 120  1 57\t 1", Take(120, 1, 57, 1)},
      {"TAKE\t120\t2\t57\t3\tSRC_MASTER\textra words", Take(120, 2, 57, 3, Master::Source)},
      {"TAKE\t120\t2\t57\t3\tBCAST_MASTER", Take(120, 2, 57, 3, Master::Broadcast)},
      {"TAKE\t120\t2\t57\t3\tsrc_master", Take(120, 2, 57, 3)},
      {"TAKE\t120\t2\t57\t3\t ", Take(120, 2, 57, 3)},
      {"TAKE\t-2147483648\t+7\t2147483647\t-1", Take(-2147483648, 7, 2147483647, -1)},
      {"TAKE_ALL\t33\t1", {.keyword = Keyword::TakeAll, .destDevice = 33, .sourceDevice = 1}},
      {"SOURCE_LPR\t5\t2\tprotect", Lpr(Keyword::SourceLpr, 5, 2, lprLxProtect)},
      {"SOURCE_LPR_ALL\t5\tRelease", Lpr(Keyword::SourceLprAll, 5, 0, lprLxRelease)},
      {"DEST_LPR\t120\t1\tlock", Lpr(Keyword::DestLpr, 120, 1, lprLxLock)},
      {"DEST_LPR_ALL\t120\tFORCE_RELEASE", Lpr(Keyword::DestLprAll, 120, 0, lprLxForceRel)},
      {"PAUSE\t500", Pause(500)},
      {"PAUSE\t0", Pause(0)},
      {"PREVSRC\t40\t3", {.keyword = Keyword::PreviousSource, .destDevice = 40, .destLevel = 3}},
      {"PREVSRC_ALL\t40", {.keyword = Keyword::PreviousSourceAll, .destDevice = 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ParseResult result = ParseOne(c.line);
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(result.errors.empty()) << result.errors.front().Text();
    // An ASSERT, because the next line indexes the first operation and must not run without one.
    ASSERT_EQ(result.content.operations.size(), 1u);
    EXPECT_EQ(result.content.operations[0], c.expected);
  }
}

// Each line gives exactly one error, since reading stops at its first bad field, and no operation.
// Keywords are case-sensitive, so "take" is unknown. 2147483648 is one above the largest 32-bit
// value and is reported as out of range, not as a malformed number.
TEST(SalvoReader, ABadLineIsAnErrorNamingItsFault) {
  // Seven characters and 1024 spaces make 1031, over the limit of 1024; with fewer spaces this
  // would be a good PAUSE line, so only its length can fail it.
  const std::string longLine = "PAUSE\t1" + std::string(kMaxLineLength, ' ');
  const struct {
    std::string line;
    std::string message;
  } cases[] = {
      {"take\t1\t2\t3\t4", "unknown keyword \"take\""},
      {"TAKES\t1\t2\t3\t4", "unknown keyword \"TAKES\""},
      {"DEST_LPR\t120\t1\tUNLOCK", "unknown operation word \"UNLOCK\""},
      {"DEST_LPR\t120\t1", "DEST_LPR has no operation word"},
      {"TAKE\t1\t2\t3", "TAKE has no source virtual level ID"},
      {"TAKE\t1\t2\tx\t4", "source device ID is not a decimal number: \"x\""},
      {"TAKE\t1\t2\t3\t4.5", "source virtual level ID is not a decimal number: \"4.5\""},
      {"TAKE_ALL\t+-1\t2", "destination device ID is not a decimal number: \"+-1\""},
      {"TAKE_ALL\t1\t2147483648", "source device ID is out of range: \"2147483648\""},
      {"PREVSRC_ALL\t-99999999999999999999", "destination device ID is out of range: \"-99999999999999999999\""},
      {"PAUSE\t-1", "milliseconds is negative: \"-1\""},
      {longLine, "line longer than 1024 characters"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ParseResult result = ParseOne(c.line);
    EXPECT_TRUE(result.content.operations.empty());
    ASSERT_EQ(result.errors.size(), 1u);
    EXPECT_EQ(result.errors[0], (ParseError{1, c.message}));
  }
}

TEST(SalvoReader, ErrorsCarryTheirLineNumbersAndHeaderAndBlankLinesAreSkipped) {
  const std::vector<std::string> lines = {
      "COMMENT\tanything at all", "FILE_TYPE\tNOT_CHECKED", "VERSION\t9.9", "",   "   \t",
      "PAUSE\t10",                "BOGUS",                  "PAUSE\t20",   "DEST_LPR\t1\t2\tunlock",
  };
  const ParseResult result = ParseLines(lines);
  EXPECT_EQ(result.content.operations, (std::vector{Pause(10), Pause(20)}));
  ASSERT_EQ(result.errors.size(), 2u);
  EXPECT_EQ(result.errors[0].Text(), "line 7: unknown keyword \"BOGUS\"");
  EXPECT_EQ(result.errors[1].Text(), "line 9: unknown operation word \"unlock\"");
}

// Only the first token after the keyword is kept, so "NEWS AT TEN" gives "NEWS". A legend line
// adds no operation, which leaves just the PAUSE in the count.
TEST(SalvoReader, TheLastLegendLineGivesItsFirstWord) {
  EXPECT_EQ(ParseOne("BUTTON_LEGEND\tNEWS AT TEN").content.buttonLegend, "NEWS");
  EXPECT_EQ(ParseOne("BUTTON_LEGEND").content.buttonLegend, "");
  const ParseResult two = ParseLines(std::vector<std::string>{"BUTTON_LEGEND\tONE", "PAUSE\t1", "BUTTON_LEGEND\tTWO"});
  EXPECT_EQ(two.content.buttonLegend, "TWO");
  EXPECT_EQ(two.content.operations.size(), 1u);
}

TEST(SalvoWriter, EveryOperationReadsBackAsWritten) {
  const Operation operations[] = {
      Take(120, 1, 57, 1),
      Take(-5, 2, 57, -3, Master::Source),
      Take(120, 2, 57, 3, Master::Broadcast),
      {.keyword = Keyword::TakeAll, .destDevice = 33, .sourceDevice = -1},
      Lpr(Keyword::SourceLpr, 5, 2, lprLxLock),
      Lpr(Keyword::SourceLprAll, 5, 0, lprLxProtect),
      Lpr(Keyword::DestLpr, 120, 1, lprLxRelease),
      Lpr(Keyword::DestLprAll, 120, 0, lprLxForceRel),
      Pause(2147483647),
      {.keyword = Keyword::PreviousSource, .destDevice = 40, .destLevel = 3},
      {.keyword = Keyword::PreviousSourceAll, .destDevice = 40},
  };
  for (const Operation& operation : operations) {
    const std::optional<std::string> line = FormatLine(operation);
    ASSERT_TRUE(line);
    SCOPED_TRACE(*line);
    ASSERT_TRUE(line->ends_with('\n'));
    // The reader takes lines without their line end, so the "\n" is cut off first.
    const ParseResult back = ParseOne(line->substr(0, line->size() - 1));
    EXPECT_TRUE(back.errors.empty());
    EXPECT_EQ(back.content.operations, std::vector{operation});
  }
  // The exact text is checked too: a spelling mistake shared by reader and writer would still pass
  // the round trip above.
  EXPECT_EQ(FormatLine(Take(120, 2, 57, 3, Master::Source)), "TAKE\t120\t2\t57\t3\tSRC_MASTER\n");
  EXPECT_EQ(FormatLine(Lpr(Keyword::DestLprAll, 120, 0, lprLxForceRel)), "DEST_LPR_ALL\t120\tFORCE_RELEASE\n");
}

// The casts make values one past the writable ranges, 4 after lock operations 0 to 3 and 3 after
// master flags 0 to 2. The last check repeats the content with a one-word legend, which shows that
// the legend alone caused the two refusals before it.
TEST(SalvoWriter, ValuesNoLineCanCarryAreRefused) {
  EXPECT_FALSE(FormatLine(Lpr(Keyword::DestLpr, 1, 1, static_cast<LxLockProtRel>(4))));
  EXPECT_FALSE(FormatLine(Take(1, 1, 1, 1, static_cast<Master>(3))));
  EXPECT_FALSE(FormatLine(Pause(-1)));
  EXPECT_FALSE(FileLines({.operations = {Pause(1)}, .buttonLegend = "TWO WORDS"}));
  EXPECT_FALSE(FileLines({.operations = {Pause(1)}, .buttonLegend = "TWO\nLINES"}));
  EXPECT_TRUE(FileLines({.operations = {Pause(1)}, .buttonLegend = "NEWS"}));
}

}  // namespace
