// The memory window's texts and the value file: radix rules, the grid's layout and collection,
// and memory.txt written and read back.
#include <gtest/gtest.h>

#include <sstream>

#include "KzmbDiag/Core/MemoryValues.h"

namespace {

using namespace lx::kzmbdiag;

TEST(MemoryValues, TypedTextsFollowTheRadixAndTheLeadingNumber) {
  struct Case {
    const char* text;
    bool hex;
    std::optional<std::uint32_t> number;
  };
  // The number ends at the first character that is no digit of the radix: "0000001a" is 26 in hex
  // but 1 in decimal. Decimal is signed, so -5 becomes 0xFFFFFFFB and 2147483648, one above the
  // largest, is refused. No digits at all gives no number, not zero.
  const Case cases[] = {
      {"0000001a", true, 0x1A},  {"0000001a", false, 1},     {"0x1F", true, 0x1F},
      {"  -5", false, 0xFFFFFFFBu}, {"+7x", false, 7},        {"zz", true, std::nullopt},
      {"", false, std::nullopt}, {"100000000", true, std::nullopt},  // does not fit 32 bits
      {"2147483648", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.hex ? " hex" : " dec"));
    EXPECT_EQ(LeadingNumber(c.text, c.hex), c.number);
  }
  // The way back to text: hex is padded to eight lower-case digits, and decimal shows the word as
  // signed.
  EXPECT_EQ(MemoryValueText(0x1A, true), "0000001a");
  EXPECT_EQ(MemoryValueText(0xFFFFFFFBu, false), "-5");
}

TEST(MemoryValues, AddressesValuesAndCountsRefusedWithTheirMessage) {
  std::string error;
  EXPECT_EQ(ParseMemoryAddress("1000", error), 0x1000u);
  EXPECT_EQ(ParseMemoryAddress("junk", error), 0u);  // no leading number is address 0
  struct Refused {
    std::optional<std::uint32_t> result;
    const char* message;
  };
  const Refused refused[] = {
      {ParseMemoryAddress("", error), "No address"},
      {ParseMemoryAddress("1001", error), "Not a valid address"},
      {ParseMemoryValue("", true, error), "No Value"},
  };
  for (const Refused& r : refused) {
    EXPECT_FALSE(r.result) << r.message;
  }
  // Text without a leading number counts as 0, while an empty text is refused with "No Value".
  EXPECT_EQ(ParseMemoryValue("abc", false, error), 0u);
  // The bound itself is allowed and 16385 is not. An empty count means 0, unlike an empty address
  // or value.
  EXPECT_EQ(ParseWordCount("16384", error), kMaxMemoryWords);
  EXPECT_EQ(ParseWordCount("", error), 0u);
  for (const char* bad : {"-1", "16385", "99999999999999999999999"}) {
    // Emptied so that the text compared below must come from this call. The long run of nines
    // exceeds 64 bits and must be refused, not wrapped into the range.
    error.clear();
    EXPECT_FALSE(ParseWordCount(bad, error)) << bad;
    EXPECT_EQ(error, "The number of words to read must be between 0 and 16384.");
  }
}

TEST(MemoryValues, GridRowsEndWithAnEmptyRowWhenFull) {
  const std::vector<std::uint32_t> ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Ten values in four columns make rows of 4, 4 and 2. Eight values fill two rows exactly, so an
  // empty third row follows.
  const GridRows rows = LayOutGrid(ten, 4, false);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], (std::vector<std::string>{"9", "10"}));
  const GridRows full = LayOutGrid({ten.begin(), ten.begin() + 8}, 4, false);
  ASSERT_EQ(full.size(), 3u);
  EXPECT_TRUE(full[2].empty());
  EXPECT_EQ(LayOutGrid({}, 0, true), GridRows(1));  // no columns count as one
}

TEST(MemoryValues, CollectSkipsEmptyCellsAndRepeatsUnreadableOnes) {
  const GridRows rows{{"0000001a", "", "zz"}, {"10"}};
  std::string error;
  // In hex, "0000001a" gives 0x1A, the empty cell is skipped, "zz" repeats 0x1A and "10" gives
  // 0x10. In decimal the same cells give 1, 1 and 10.
  EXPECT_EQ(CollectGrid(rows, true, error), (std::vector<std::uint32_t>{0x1A, 0x1A, 0x10}));
  EXPECT_EQ(CollectGrid(rows, false, error), (std::vector<std::uint32_t>{1, 1, 10}));
  // With no earlier value to repeat, an unreadable cell counts as 0.
  EXPECT_EQ(CollectGrid({{"zz"}}, true, error), std::vector<std::uint32_t>{0});
}

TEST(MemoryValues, FileWrittenAndReadBackInTheSameRadix) {
  for (const bool hex : {true, false}) {
    SCOPED_TRACE(hex);
    // 0xFFFFFFFF and 0x80000000 are negative in decimal, so they show that the sign survives the
    // round trip. Five values in two columns leave a short last row.
    const std::vector<std::uint32_t> values{0, 0x1A, 0xFFFFFFFFu, 0x80000000u, 42};
    const GridRows rows = LayOutGrid(values, 2, hex);
    std::ostringstream out;
    WriteMemoryFile(out, rows);
    if (hex) {
      // Every value is followed by a space, also the last in its row, and rows end in CR LF.
      EXPECT_EQ(out.str(), "00000000 0000001a \r\nffffffff 80000000 \r\n0000002a \r\n");
    }
    std::istringstream in(out.str());
    // The file carries no mark of its radix, so the reader must be told the one it was written in.
    const MemoryFileContents read = ReadMemoryFile(in, hex);
    EXPECT_EQ(read.values, values);
    EXPECT_FALSE(read.badToken);
  }
}

TEST(MemoryValues, FileReadingStopsAtTheFirstBadTokenOrTheBound) {
  struct Case {
    std::string text;
    bool hex;
    std::vector<std::uint32_t> values;
    bool bad;
  };
  // Values before the bad token are kept and nothing after it is read. A token such as "12abc"
  // still yields its leading 12 before it stops the reading, while "x" and an overflowing one
  // yield nothing. An empty file is not an error.
  const Case cases[] = {
      {"0x10 20\n\n  ff", true, {0x10, 0x20, 0xFF}, false},
      {"1 2 x 3", false, {1, 2}, true},
      {"1 -2 12abc", false, {1, 0xFFFFFFFEu, 12}, true},
      {"1 100000000", true, {1}, true},
      {"", true, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::istringstream in(c.text);
    const MemoryFileContents read = ReadMemoryFile(in, c.hex);
    EXPECT_EQ(read.values, c.values);
    EXPECT_EQ(read.badToken, c.bad);
    EXPECT_FALSE(read.truncated);
  }
  std::string many;
  // The <= makes 16385 tokens, one more than the bound, so reading keeps 16384 values and sets
  // truncated.
  for (std::size_t i = 0; i <= kMaxMemoryWords; ++i) many += "1 ";
  std::istringstream in(many);
  const MemoryFileContents read = ReadMemoryFile(in, false);
  EXPECT_EQ(read.values.size(), kMaxMemoryWords);
  EXPECT_TRUE(read.truncated);
}

}  // namespace
