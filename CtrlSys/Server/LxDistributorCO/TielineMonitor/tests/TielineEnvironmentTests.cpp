// The rows of an integer query as the loaders read them.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "TielineEnvironment.h"

namespace lx::tieline {
namespace {

std::vector<std::vector<std::int32_t>> Cells(const IntRows& rows) {
  std::vector<std::vector<std::int32_t>> cells;
  for (const auto& row : rows) {
    std::vector<std::int32_t>& copy = cells.emplace_back();
    for (std::size_t c = 0; c < row.size(); ++c) copy.push_back(row[c]);
  }
  return cells;
}

TEST(TielineIntRows, RowsOfTheQueryWidthAreKeptInOrderAndOthersLeftOut) {
  IntRows rows;
  rows.Reset(3);
  const struct {
    std::vector<std::int32_t> row;
    bool kept;
  } cases[] = {{{1, 2, 3}, true}, {{4, 5}, false}, {{6, 7, 8, 9}, false}, {{}, false}, {{10, 11, 12}, true}};
  for (const auto& k : cases) EXPECT_EQ(rows.Add(k.row), k.kept) << k.row.size() << " columns";
  EXPECT_EQ(Cells(rows), (std::vector<std::vector<std::int32_t>>{{1, 2, 3}, {10, 11, 12}}));
  EXPECT_EQ(rows[1][2], 12);
  // A column past the query's would be the next row's first cell: it is refused.
  EXPECT_THROW(rows[0][3], std::out_of_range);

  rows.Reset(2);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_TRUE(rows.Add(std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(Cells(rows), (std::vector<std::vector<std::int32_t>>{{7, 8}}));
}

TEST(TielineIntRows, RowsWithNoColumnsTakeNothing) {
  IntRows rows;
  EXPECT_FALSE(rows.Add(std::vector<std::int32_t>{}));
  EXPECT_FALSE(rows.Add(std::vector<std::int32_t>{1}));
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_TRUE(rows.begin() == rows.end());
}

}  // namespace
}  // namespace lx::tieline
