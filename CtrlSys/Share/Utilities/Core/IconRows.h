// Where a window area's minimised windows go when the operator has them arranged: side by
// side along the bottom, left to right in the order given, a row above when the next one
// would pass the right edge (a window wider than the area gets a row of its own).
#pragma once

#include <vector>

namespace lx {

struct IconSize {
  int width = 0;
  int height = 0;
};

struct IconPlace {
  int x = 0;
  int y = 0;  // the top edge
  bool operator==(const IconPlace&) const = default;
};

// `bottom` is the first line below the area.
std::vector<IconPlace> IconRows(int areaWidth, int bottom, const std::vector<IconSize>& icons);

}  // namespace lx
