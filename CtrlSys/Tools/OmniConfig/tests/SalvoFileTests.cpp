// The salvo file: what parses, where a file that does not parse fails, and the text written.
#include <gtest/gtest.h>

#include "OmniConfig/Core/SalvoFile.h"

namespace {

using namespace lx::omniconfig;
using Pairs = std::vector<TakePair>;

// Line ends count as plain white space: a pair may be split over two lines, and one line may hold
// several pairs.
TEST(SalvoFile, ParsesTakesTwoNumbersAtATime) {
  struct Case {
    const char* text;
    Pairs pairs;
  };
  // The last case is the largest value 32 bits can hold; one more is refused in the next test.
  const Case cases[] = {{"12 7\n", {{12, 7}}},
                        {"1 2 3 4", {{1, 2}, {3, 4}}},
                        {"  1\t2\r\n\n3\n4\n\n", {{1, 2}, {3, 4}}},
                        {"4294967295 0\n", {{4294967295u, 0}}}};
  for (const Case& c : cases) {
    Pairs pairs;
    std::string error;
    EXPECT_TRUE(ParseSalvo(c.text, pairs, error)) << c.text << ": " << error;
    EXPECT_EQ(pairs, c.pairs) << c.text;
  }
}

TEST(SalvoFile, AFileThatDoesNotParseSaysWhereAndGivesNothing) {
  struct Case {
    const char* text;
    int line;
  };
  const Case cases[] = {{"", 1},           {"\n\n", 3},           {"1 2 3", 1},
                        {"1 2\n3\n", 3},   {"1 2\nx 4\n", 2},     {"1 2\n3 4x\n", 2},
                        {"1 -2\n", 1},     {"1 4294967296\n", 1}, {"1 2\n3 4\n5 +6\n", 3}};
  for (const Case& c : cases) {
    // Filled beforehand to show that pairs parsed before the fault do not reach the caller.
    Pairs pairs{{9, 9}};
    std::string error;
    EXPECT_FALSE(ParseSalvo(c.text, pairs, error)) << c.text;
    EXPECT_EQ(error, "Invalid salvo file format at or near line: " + std::to_string(c.line))
        << c.text;
    EXPECT_EQ(pairs, (Pairs{{9, 9}})) << c.text;
  }
}

TEST(SalvoFile, WrittenTextReadsBackTheSameTakes) {
  const Pairs pairs{{12, 7}, {1, 1024}, {5, 5}};
  // One take per line, input first, with a line break after the last one too.
  EXPECT_EQ(FormatSalvo(pairs), "12 7\n1 1024\n5 5\n");
  Pairs again;
  std::string error;
  ASSERT_TRUE(ParseSalvo(FormatSalvo(pairs), again, error));
  EXPECT_EQ(again, pairs);
}

}  // namespace
