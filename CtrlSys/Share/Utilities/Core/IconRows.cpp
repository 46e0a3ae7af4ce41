/*
 * Places the icons in a single pass; a row's tallest icon decides how far the next row moves up,
 * so two 60x20 icons in width 100, bottom 50, land at (0,30) and (0,10).
 */
#include "Utilities/Core/IconRows.h"

#include <algorithm>

namespace lx {

std::vector<IconPlace> IconRows(int areaWidth, int bottom, const std::vector<IconSize>& icons) {
  std::vector<IconPlace> places;
  places.reserve(icons.size());
  int x = 0, rowHeight = 0;
  for (const IconSize& icon : icons) {
    if (x > 0 && x + icon.width > areaWidth) {
      x = 0;
      bottom -= rowHeight;
      rowHeight = 0;
    }
    places.push_back({x, bottom - icon.height});
    x += icon.width;
    rowHeight = std::max(rowHeight, icon.height);
  }
  return places;
}

}  // namespace lx
