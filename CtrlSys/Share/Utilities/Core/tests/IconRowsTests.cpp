/*
 * Checks IconRows against worked-out places: icons fill a row from the left, and rows stack
 * upwards from the bottom of an area 100 high.
 */
#include "Utilities/Core/IconRows.h"

#include <gtest/gtest.h>

namespace {

using lx::IconPlace;
using lx::IconSize;

TEST(IconRows, FillTheBottomRowThenTheRowsAbove) {
  struct Case {
    const char* name;
    int width;
    std::vector<IconSize> icons;
    std::vector<IconPlace> places;
  };
  // In the mixed-height case two widths of 100 fit into 250 but a third does not. The bottom row
  // is 30 high, so the next icon lies at 100 - 30 - 20 = 50.
  const Case cases[] = {
      {"none", 300, {}, {}},
      {"one row", 300, {{100, 20}, {100, 20}, {100, 20}}, {{0, 80}, {100, 80}, {200, 80}}},
      {"the fourth starts the row above", 300, {{100, 20}, {100, 20}, {100, 20}, {100, 20}},
       {{0, 80}, {100, 80}, {200, 80}, {0, 60}}},
      {"rows as high as their highest icon", 250, {{100, 30}, {100, 20}, {100, 20}},
       {{0, 70}, {100, 80}, {0, 50}}},
      {"wider than the area: a row of its own", 150, {{200, 20}, {100, 20}, {100, 20}},
       {{0, 80}, {0, 60}, {0, 40}}},
  };
  for (const Case& c : cases) EXPECT_EQ(lx::IconRows(c.width, 100, c.icons), c.places) << c.name;
}

}  // namespace
