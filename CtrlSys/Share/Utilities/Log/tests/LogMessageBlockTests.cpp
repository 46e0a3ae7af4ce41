/*
 * Sends log entries through a CLogMessageBlock and UnpackLogMessageBlock, then gives the unpacker
 * hand-made fields that contradict each other. Levels, source sizes and text sizes run in
 * parallel, one element a message, and together the sizes must account for every byte of the
 * shared text.
 */
#include "Utilities/Log/LogMessageBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Use it as EXPECT_TRUE(a == b) from a test body: gtest's own templates may not find an operator
// in this unnamed namespace.
bool operator==(const LxLogEntry& a, const LxLogEntry& b) {
  return a.level == b.level && a.source == b.source && a.message == b.message;
}

// Any bytes come through as they were: empty fields, bytes that are not UTF-8, a NUL.
TEST(LogMessageBlock, CarriesEveryMessageWithItsLevelSourceAndTextInOrder) {
  const std::vector<LxLogEntry> sent = {
      {llmLxSystemEvents, "RTRSVR  ", "Current Input = 3 for destination:7 and new input = 9"},
      {llmLxErrors, "", ""},
      {llmLxDebug, "X", std::string("caf\xC3\xA9 \xFF\xFE", 8) + std::string(1, '\0') + "end"},
  };
  CLogMessageBlock block;
  for (const LxLogEntry& entry : sent) block.Add(entry.level, entry.source, entry.message);
  EXPECT_EQ(block.Count(), sent.size());
  // The entry already there shows that unpacking appends, so sent[i] comes back as received[i +
  // 1].
  std::vector<LxLogEntry> received = {{llmLxWarnings, "KEPT", "already there"}};
  std::string error;
  ASSERT_TRUE(UnpackLogMessageBlock(block.Levels(), block.SourceSizes(), block.TextSizes(), block.Text(), received,
                                    error))
      << error;
  ASSERT_EQ(received.size(), sent.size() + 1);
  EXPECT_EQ(received[0].message, "already there");
  for (std::size_t i = 0; i < sent.size(); ++i) EXPECT_TRUE(received[i + 1] == sent[i]) << i;

  block.Clear();
  EXPECT_EQ(block.Count(), 0u);
  EXPECT_EQ(block.TextBytes(), 0u);
}

// Fields from a peer that do not describe one block are refused whole, with the reason.
TEST(LogMessageBlock, RefusesFieldsThatDoNotDescribeOneBlock) {
  // Five bytes, which sizes 3 and 2 would fit exactly; each case departs from that. In the
  // wrapping case 4294967295 + 2 + 1 + 3 is 4294967301, which in 32 bits would come out as 5 and
  // pass for a match, so the sum needs a wider type.
  const std::vector<std::uint8_t> text = {'S', 'R', 'C', 'h', 'i'};
  const struct {
    const char* what;
    std::vector<LxLocalLogMode> levels;
    std::vector<std::uint32_t> sourceSizes, textSizes;
    std::vector<std::uint8_t> text;
    // Only a part of the error text, searched for with find.
    const char* reason;
  } cases[] = {
      {"a level too few", {}, {3}, {2}, text, "0 levels, 1 source sizes and 1 text sizes"},
      {"a text size too few", {llmLxErrors}, {3}, {}, text, "1 levels, 1 source sizes and 0 text sizes"},
      {"sizes past the bytes", {llmLxErrors}, {3}, {3}, text, "add up to 6 bytes for 5 bytes"},
      {"bytes past the sizes", {llmLxErrors}, {3}, {1}, text, "add up to 4 bytes for 5 bytes"},
      {"sizes that wrap in 32 bits", {llmLxErrors, llmLxErrors}, {0xFFFFFFFFu, 2}, {1, 3}, text,
       "add up to 4294967301 bytes"},
      {"no messages but bytes", {}, {}, {}, text, "add up to 0 bytes for 5 bytes"},
  };
  for (const auto& c : cases) {
    // Fresh for each case, so one entry unpacked before the refusal would show.
    std::vector<LxLogEntry> entries;
    std::string error;
    EXPECT_FALSE(UnpackLogMessageBlock(c.levels, c.sourceSizes, c.textSizes, c.text, entries, error)) << c.what;
    EXPECT_TRUE(entries.empty()) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
  }
}

}  // namespace
