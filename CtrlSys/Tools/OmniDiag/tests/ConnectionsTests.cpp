// Salvo files, the takes of ranges and diagonals, the small matrix's take word, the lines of
// the read list and the connection report.
#include <gtest/gtest.h>

#include <sstream>

#include "OmniDiag/Core/Connections.h"
#include "OmniDiag/Core/RouterTables.h"

namespace {

using namespace lx::omnidiag;

TEST(OmniDiagSalvo, FileReadAsPairsOfNumbers) {
  struct Case {
    const char* text;
    FileResult result;
    Salvo salvo;
  } const cases[] = {
      {"3 7 4", FileResult::kOk, {{3, 7}}},
      {"1 2\n3\t4\n\n62451 9\n", FileResult::kOk, {{1, 2}, {3, 4}, {62451, 9}}},
      {"", FileResult::kOk, {}},
      {"1 2 x 4", FileResult::kInvalidFormat, {}},
      {"1 -2", FileResult::kInvalidFormat, {}},
      {"70000 1", FileResult::kInvalidFormat, {}},
      {"1 2.5", FileResult::kInvalidFormat, {}},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    Salvo salvo{{9, 9}};
    EXPECT_EQ(ReadSalvo(in, salvo), c.result) << c.text;
    EXPECT_EQ(salvo, c.salvo) << c.text;
  }
  const Salvo written{{5, 1}, {kTriStateSource, 2}};
  std::stringstream file;
  WriteSalvo(file, written);
  EXPECT_EQ(file.str(), "5 1\n62451 2\n");
  Salvo back;
  ASSERT_EQ(ReadSalvo(file, back), FileResult::kOk);
  EXPECT_EQ(back, written);
  EXPECT_EQ(SalvoLine({5, 12}), "  5\t-->\t12");
  EXPECT_EQ(SalvoLine({kTriStateSource, 12}), "TRI\t-->\t12");
}

TEST(OmniDiagSalvo, RangesAndDiagonals) {
  EXPECT_EQ(RangeTakes(4, 2, 4), (Salvo{{4, 2}, {4, 3}, {4, 4}}));
  EXPECT_EQ(DiagonalTakes(7, 1, 3), (Salvo{{7, 1}, {8, 2}, {9, 3}}));
  EXPECT_FALSE(ReverseDiagonalTakes(8, 1, 10));
  const auto reverse = ReverseDiagonalTakes(10, 1, 10);
  ASSERT_TRUE(reverse);
  ASSERT_EQ(reverse->size(), 10u);
  EXPECT_EQ(reverse->front(), (TakePair{10, 1}));
  EXPECT_EQ((*reverse)[1], (TakePair{9, 2}));
  EXPECT_EQ(reverse->back(), (TakePair{1, 10}));
}

TEST(OmniDiagConnections, TakeWordAndReadLines) {
  EXPECT_EQ(TakeSource(5, true, false, false), 0x4005);
  EXPECT_EQ(TakeSource(5, true, true, false), 5);
  EXPECT_EQ(TakeSource(5, true, false, true), 0xC005);
  EXPECT_EQ(TakeSource(5, false, false, true), 5);
  EXPECT_EQ(CrosspointLine(0x4005, 3, true), "  5\t-->\t\t  3\t\t    0100");
  EXPECT_EQ(CrosspointLine(12, 3, false), "\t 12\t-->\t\t  3");
  EXPECT_EQ(CrosspointLine(kTriStateSource, 3, false), "\tTRI\t-->\t\t  3");
}

TEST(OmniDiagConnections, ReportWidensTabsToItsColumns) {
  EXPECT_EQ(WidenTabs("\t 12\t-->\t\t  3"), "            12  -->   3");
  EXPECT_EQ(WidenTabs("abcdefghijkl\tx\ty\tz\tw"), "abcdefghijklx   y   zw");
  const FileHeaderTexts texts{"OmniDiag", "Quorvex", "1.2.3.4"};
  std::ostringstream valid;
  WriteConnectionReport(valid, texts, 0, 64, {"\t 12\t-->\t\t  3"});
  const std::string report = valid.str();
  EXPECT_NE(report.find("# Router Connections in Report (.TXT) format\n"), std::string::npos);
  EXPECT_NE(report.find("\nQuorvex Router: LX7048\n\n\n           Input    Output\n"),
            std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 24), "            12  -->   3\n");
  std::ostringstream invalid;
  WriteConnectionReport(invalid, texts, 0, kNoRouterType, {"x"});
  EXPECT_EQ(invalid.str().substr(invalid.str().size() - 16), "\n\nDATA NOT VALID");
}

}  // namespace
