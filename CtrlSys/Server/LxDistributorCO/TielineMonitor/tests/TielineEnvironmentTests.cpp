// The rows of an integer query as the loaders read them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "TielineEnvironment.h"

namespace lx::tieline {
namespace {

template <std::size_t N>
std::vector<std::array<std::int32_t, N>> Cells(const IntRows& rows) {
  std::vector<std::array<std::int32_t, N>> cells;
  for (const auto& row : rows) cells.push_back(row.Cells<N>());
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
  EXPECT_EQ(Cells<3>(rows), (std::vector<std::array<std::int32_t, 3>>{{1, 2, 3}, {10, 11, 12}}));
  // Read four wide, the first row would take the second's first cell: it is refused, as is a
  // narrower reading.
  EXPECT_THROW(rows[0].Cells<4>(), std::out_of_range);
  EXPECT_THROW(rows[1].Cells<2>(), std::out_of_range);

  rows.Reset(2);
  EXPECT_TRUE(rows.empty());
  EXPECT_EQ(rows.size(), 0u);
  EXPECT_TRUE(rows.Add(std::vector<std::int32_t>{7, 8}));
  EXPECT_EQ(Cells<2>(rows), (std::vector<std::array<std::int32_t, 2>>{{7, 8}}));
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
