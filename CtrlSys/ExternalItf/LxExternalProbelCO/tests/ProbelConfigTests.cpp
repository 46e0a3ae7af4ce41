// The keywords of the parameter and setup texts, and the mapping between Probel numbers and
// physical levels and ports.
#include <gtest/gtest.h>

#include "ProbelConfig.h"
#include "ProbelLevels.h"
#include "ProbelTransport.h"

namespace {

// Keeps each line a parser logs, so that a test can check the message as well as the result. The
// sink holds a pointer to this object, which must stay in place and outlive the parse.
struct Logged {
  std::vector<std::string> lines;
  probel::LogSink Sink() {
    return [this](LxLocalLogMode, const std::string& text) { lines.push_back(text); };
  }
  // Whole lines are compared, so a changed word in a log text makes the count 0.
  std::size_t Count(const std::string& text) const { return std::count(lines.begin(), lines.end(), text); }
};

TEST(ProbelConfig, ParameterKeywordsAndTheirNumbers) {
  Logged log;
  const auto p2 = probel::ParseParameters("LS={3,7,12} OFFSET=0 MUTE", false, log.Sink());
  EXPECT_EQ(p2.levels, (std::vector<std::int32_t>{3, 7, 12}));
  EXPECT_EQ(p2.offset, 0u);
  EXPECT_FALSE(p2.talliesOn);

  // A zero entry is dropped by itself: 3 and 5 stay, in their order, and the failure is logged
  // once. The log is shared with the parse above, so the count of 1 also shows that the valid list
  // logged no such failure.
  const auto zero = probel::ParseParameters("LS={3,0,5}", false, log.Sink());
  EXPECT_EQ(zero.levels, (std::vector<std::int32_t>{3, 5}));
  EXPECT_EQ(log.Count("Failed to parse level configuration."), 1u);

  // Only 0 and 1 are usable offsets. 2 and -1 fall back to 1 with a line of their own, which tells
  // a rejected value from an absent keyword.
  struct OffsetCase {
    const char* text;
    std::uint32_t offset;
    const char* line;
  } offsets[] = {
      {"OFFSET=2", 1, "User supplied offset out of range.  Using default offset of 1 for src dst and level"},
      {"OFFSET=-1", 1, "User supplied offset out of range.  Using default offset of 1 for src dst and level"},
      {"OFFSET=0", 0, "Using a user defined offset for src,dst and level of 0"},
      {"AUTO", 1, "Using default offset of 1"},
  };
  for (const auto& c : offsets) {
    // A log for each case, so that the count covers this text alone.
    Logged lines;
    EXPECT_EQ(probel::ParseParameters(c.text, true, lines.Sink()).offset, c.offset) << c.text;
    EXPECT_EQ(lines.Count(c.line), 1u) << c.text;
  }
  const auto flags = probel::ParseParameters("UID=12 AUTO PRES_HACK", false, log.Sink());
  EXPECT_EQ(flags.userId, 12);
  EXPECT_TRUE(flags.connectedFirst && flags.echoSuppression && flags.talliesOn);
}

TEST(ProbelConfig, LevelKeywordIsNotFoundInsideAnother) {
  Logged log;
  // "DNL=" holds "L=": a SW-P-02 text without a level keyword of its own has no level.
  EXPECT_TRUE(probel::ParseParameters("DNL=4", false, log.Sink()).levels.empty());
  // The search has to go on past the "L=" inside "DNL=" to reach the keyword that stands by
  // itself.
  EXPECT_EQ(probel::ParseParameters("DNL=4 L=2", false, log.Sink()).levels, (std::vector<std::int32_t>{2}));
  const auto p8 = probel::ParseParameters("DNL=4 UID=3", true, log.Sink());
  EXPECT_EQ(p8.destinationNameLevel, 4);
  EXPECT_EQ(p8.userId, 0);  // a SW-P-02 keyword
}

TEST(ProbelConfig, SetupOptionsAsyncMatrixAndPlan) {
  EXPECT_TRUE(probel::IsP8Setup("S,1,38400,N81 !P8"));
  EXPECT_TRUE(probel::IsP8Setup("S,1,38400,N81 !p8"));
  EXPECT_FALSE(probel::IsP8Setup("S,1,38400,N81 !P 8"));
  // Above the upper limit of 256 the number falls back to 1; it is not clamped.
  EXPECT_EQ(probel::ParseAsyncMatrixNumber("ACM=300"), 1u);
  EXPECT_EQ(probel::ParseAsyncMatrixNumber("ACM=0012"), 1u);
  EXPECT_EQ(probel::ParseAsyncMatrixNumber("ACM=16"), 16u);
  EXPECT_EQ(probel::ParseAsyncMatrixNumber("none"), 1u);
  EXPECT_EQ(probel::ParsePlan("PLAN={2,4}"), (std::set<std::int32_t>{2, 4}));
  // Without the closing brace the whole plan is void, and 2 and 4 are not kept.
  EXPECT_TRUE(probel::ParsePlan("PLAN={2,4").empty());
  // Zero, text and an empty entry are skipped one by one, and the 7 between them survives.
  EXPECT_EQ(probel::ParsePlan("PLAN={0,x,7,}"), (std::set<std::int32_t>{7}));
}

TEST(ProbelConfig, SetupTextChoosesTheMedium) {
  const ProbelSetup serial = ParseProbelSetup("S,2,38400,N81");
  ASSERT_TRUE(serial.serial);
  EXPECT_EQ(serial.serial->port, 2);
  EXPECT_EQ(serial.serial->baud, 38400u);
  EXPECT_EQ(serial.serial->dataBits, 8);
  const ProbelSetup tcp = ParseProbelSetup("E,10.0.0.5:5000 !P8");
  ASSERT_TRUE(tcp.tcp);
  // The first octet is the highest byte: 10 is 0x0A and 5 is 0x05.
  EXPECT_EQ(tcp.tcp->allowedAddress, 0x0A000005u);
  EXPECT_EQ(tcp.tcp->port, 5000);
  for (const char* text : {"E,1.2.3.4:9", "E,10.0.0.500:5000", "E,10.0.0.5:99999", "garbage text here"}) {
    const ProbelSetup none = ParseProbelSetup(text);
    // A refused text leaves both media unset, with no half-filled setup.
    EXPECT_FALSE(none.serial || none.tcp) << text;
  }
}

// Level 1 has 16 outputs and level 2 has 32, so together they take 48 consecutive destination
// numbers.
probel::ProbelLevelTable TwoLevels() {
  probel::ProbelLevelTable table;
  table.Add(1);
  table.Add(2);
  table.Entries()[0].outputStart = 1;
  table.Entries()[0].outputEnd = 16;
  table.Entries()[1].outputStart = 1;
  table.Entries()[1].outputEnd = 32;
  return table;
}

TEST(ProbelLevels, NumbersRunThroughTheLevelsInOrder) {
  const probel::ProbelLevelTable table = TwoLevels();
  // Number 16 is the first past level 1's 16 outputs, hence port 16 - 16 + 1 = 1 of level 2; 47
  // gives port 32, and 48 lies past the end.
  struct Case {
    std::uint32_t probel;  // before the offset of 1
    std::int32_t level;
    std::uint32_t port;
  } cases[] = {{0, 1, 1}, {15, 1, 16}, {16, 2, 1}, {47, 2, 32}, {48, 0, probel::kNoPort}};
  for (const Case& c : cases) {
    const probel::MappedPort mapped = table.MapDestination(c.probel + 1);
    EXPECT_EQ(mapped.physLevelId, c.level) << c.probel;
    EXPECT_EQ(mapped.port, c.port) << c.probel;
  }
  // The way back: 16 outputs precede level 2, so its port 1 is number 16, or 17 with the offset.
  EXPECT_EQ(table.DestinationFromPort(2, 1, 1) - 1, 16u);
  // The offset is added to kNoPort too, so a caller must compare with kNoPort plus the offset.
  EXPECT_EQ(table.DestinationFromPort(9, 1, 1), 1 + probel::kNoPort);
  EXPECT_EQ(table.SourceFromPort(1, 65535, 1), 1 + probel::kNoPort);

  probel::ProbelLevelTable one;
  one.Add(5);
  EXPECT_EQ(one.MapDestination(5001).port, 5001u);  // one level: no range check
}

}  // namespace
