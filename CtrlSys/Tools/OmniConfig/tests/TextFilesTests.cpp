// The text file header and the reading of typed numbers.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "OmniConfig/Core/TextFiles.h"

namespace {

using namespace lx::omniconfig;

// The content has no line end of its own but still counts as a line: 12 header lines and 1 make
// 13. It also shows that the header ends with a line break.
TEST(TextFileHeader, TwelveLinesThenTheCallersContent) {
  std::ostringstream out;
  const ProgramTexts texts{"OmniConfig", "Quorvex", "4.3.0.12", "4.3", ""};
  WriteFileHeader(out, texts, "Connection report");
  out << "content";
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 13u);
  const std::string rule = "#" + std::string(63, '-');
  const std::vector<std::string> fixed = {rule, "#", "# OmniConfig; Quorvex", "#",
                                          "# Connection report", "#",
                                          "# This file was automatically created.", "#"};
  for (std::size_t i = 0; i < fixed.size(); ++i) EXPECT_EQ(lines[i], fixed[i]) << i;
  // Month and day without leading zeros, the time in two digits, milliseconds in three.
  unsigned month = 0, day = 0, year = 0;
  char time[16] = {};
  // All four fields must be found. The width of 15 leaves room for the terminating zero in the 16
  // characters.
  ASSERT_EQ(std::sscanf(lines[8].c_str(), "# %u/%u/%u %15s", &month, &day, &year, time), 4)
      << lines[8];
  // The date is built again from the parsed numbers, so "03/" would be read as 3 and then fail to
  // match "3/".
  EXPECT_EQ(lines[8].rfind("# " + std::to_string(month) + "/" + std::to_string(day) + "/", 0), 0u)
      << "no leading zeros: " << lines[8];
  EXPECT_GE(year, 2000u);
  const std::string hms(time);
  // Three groups of two digits, one of three and three colons make 12.
  ASSERT_EQ(hms.size(), 12u) << hms;  // hh:mm:ss:mmm
  for (std::size_t i : {2u, 5u, 8u}) EXPECT_EQ(hms[i], ':') << hms;
  EXPECT_EQ(lines[9], "#");
  EXPECT_EQ(lines[10], rule);
  EXPECT_EQ(lines[11], "$Version:4.3.0.12");
  EXPECT_EQ(lines[12], "content");
  // Callers inherit the zero as fill character, so their padded numbers get leading zeros.
  EXPECT_EQ(out.fill(), '0');
}

// Leading blanks and a sign are accepted, and reading stops at the first other character. A value
// above 4294967295 gives 0 rather than the maximum, while -1 wraps round to the maximum.
TEST(TypedNumbers, ReadAsTheFieldsReadThem) {
  struct Case {
    const char* text;
    std::uint32_t value;
  };
  const Case cases[] = {{" 42", 42},         {"12ab", 12},         {"", 0},
                        {"ab", 0},           {"4294967296", 0},    {"4294967295", 4294967295u},
                        {"-1", 4294967295u}, {"+7", 7},            {"\t 0009 x", 9},
                        {"-", 0},            {"- 5", 0},           {"99999999999999999999", 0}};
  for (const Case& c : cases) EXPECT_EQ(TextToUInt(c.text), c.value) << '"' << c.text << '"';
}

// Zero counts as no digits at all, unlike 9, which has one.
TEST(TypedNumbers, DigitsOfTheLargestValue) {
  EXPECT_EQ(DecimalDigits(0), 0);
  EXPECT_EQ(DecimalDigits(9), 1);
  EXPECT_EQ(DecimalDigits(255), 3);
  EXPECT_EQ(DecimalDigits(4294967295u), 10);
}

}  // namespace
