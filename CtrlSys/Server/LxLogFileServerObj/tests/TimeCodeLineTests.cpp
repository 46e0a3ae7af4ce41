// The reader's lines and what each one does to the time stamp file and the log.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Server/LxLogFileServerObj/TimeCodeLine.h"

namespace {

using lx::logserver::CTimeCodeLineAssembler;
using lx::logserver::CTimeCodeSignal;
using lx::logserver::TimeCodeVerdict;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Pair;

constexpr const char* kValid = "10:11:12:13+\r";
constexpr const char* kInvalid = "--:--:--:--\r";

TEST(TimeCodeLineAssembler, ALineEndsWithItsCarriageReturnOrWhenItGrowsTooLong) {
  CTimeCodeLineAssembler line;
  for (char c : std::string("10:11:12:13+"))
    ASSERT_EQ(line.Add(static_cast<std::uint8_t>(c)), CTimeCodeLineAssembler::Fed::kMore);
  EXPECT_EQ(line.Add(0x0D), CTimeCodeLineAssembler::Fed::kLine);
  EXPECT_EQ(line.Line(), kValid);

  line.Clear();
  CTimeCodeLineAssembler::Fed fed = CTimeCodeLineAssembler::Fed::kMore;
  std::size_t bytes = 0;
  while (fed == CTimeCodeLineAssembler::Fed::kMore) fed = line.Add('+'), ++bytes;
  EXPECT_EQ(fed, CTimeCodeLineAssembler::Fed::kOverlong);
  EXPECT_EQ(bytes, CTimeCodeLineAssembler::kMaxLine);
}

TEST(TimeCodeSignal, AValidLineIsTheStampAndAnInvalidOneEmptiesIt) {
  struct Case {
    const char* line;
    bool overlong;
    std::string stamp;
  } cases[] = {
      {kValid, false, kValid}, {"+\r", false, "+\r"},      {kInvalid, false, ""},
      {"\r", false, ""},       {"10:11:12:13+", true, ""},  // no line end within the bound: never a time code
  };
  for (const Case& c : cases) {
    CTimeCodeSignal signal;
    const TimeCodeVerdict verdict = signal.OnLine(c.line, c.overlong);
    EXPECT_EQ(verdict.stamp, c.stamp) << c.line;
    EXPECT_THAT(verdict.reports, IsEmpty()) << c.line;
    EXPECT_FALSE(verdict.closeReader) << c.line;
  }
}

TEST(TimeCodeSignal, SixtyInvalidLinesAreBorneAndTheSixtyFirstStopsTheReader) {
  CTimeCodeSignal signal;
  for (int i = 0; i < CTimeCodeSignal::kBadLinesBorne; ++i) {
    const TimeCodeVerdict verdict = signal.OnLine(kInvalid, false);
    ASSERT_THAT(verdict.reports, IsEmpty()) << i;
    ASSERT_FALSE(verdict.closeReader);
  }
  const TimeCodeVerdict last = signal.OnLine(kInvalid, false);
  EXPECT_TRUE(last.closeReader);
  EXPECT_THAT(last.reports, ElementsAre(Pair(llmLxWarnings, "Timecode signal is invalid or missing.")));
  // The count starts again: the next 60 are borne too.
  for (int i = 0; i < CTimeCodeSignal::kBadLinesBorne; ++i) ASSERT_FALSE(signal.OnLine(kInvalid, false).closeReader);
}

TEST(TimeCodeSignal, AValidLineInBetweenStartsTheCountOfInvalidLinesAgain) {
  CTimeCodeSignal signal;
  for (int i = 0; i < CTimeCodeSignal::kBadLinesBorne; ++i) signal.OnLine(kInvalid, false);
  signal.OnLine(kValid, false);
  for (int i = 0; i < CTimeCodeSignal::kBadLinesBorne; ++i) ASSERT_FALSE(signal.OnLine(kInvalid, false).closeReader);
}

TEST(TimeCodeSignal, ASilentReaderLeavesNoStampAndTheNextValidLineReportsBothRestorations) {
  CTimeCodeSignal signal;
  for (int i = 0; i <= CTimeCodeSignal::kBadLinesBorne; ++i) signal.OnLine(kInvalid, false);
  const TimeCodeVerdict silence = signal.OnSilence();
  EXPECT_EQ(silence.stamp, "");
  EXPECT_TRUE(silence.closeReader);
  EXPECT_THAT(silence.reports, ElementsAre(Pair(llmLxWarnings, "Lost communication with serial time code reader.")));
  // Each silence is reported; the restorations come once.
  EXPECT_THAT(signal.OnSilence().reports,
              ElementsAre(Pair(llmLxWarnings, "Lost communication with serial time code reader.")));

  const TimeCodeVerdict back = signal.OnLine(kValid, false);
  EXPECT_EQ(back.stamp, kValid);
  EXPECT_THAT(back.reports, ElementsAre(Pair(llmLxSystemEvents, "Timecode signal has been restored."),
                                        Pair(llmLxSystemEvents, "Communication with Timecode reader restored")));
  EXPECT_THAT(signal.OnLine(kValid, false).reports, IsEmpty());
}

}  // namespace
