/*
 * Gathers the visible minimised frames and their sizes in creation order, then moves each to the
 * place that lx::IconRows returns under the same index.
 */
#include "OmniDiag/App/ArrangeIcons.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "Utilities/Core/IconRows.h"

namespace lx::omnidiag {

void ArrangeIcons(QMdiArea& area) {
  std::vector<QMdiSubWindow*> icons;
  std::vector<lx::IconSize> sizes;
  for (QMdiSubWindow* frame : area.subWindowList(QMdiArea::CreationOrder)) {
    if (frame->isHidden() || !frame->isMinimized()) continue;
    icons.push_back(frame);
    sizes.push_back({frame->width(), frame->height()});
  }
  const QRect space = area.viewport()->rect();
  // QRect::bottom() is top plus height minus one, so adding one gives the height back.
  const std::vector<lx::IconPlace> places = lx::IconRows(space.width(), space.bottom() + 1, sizes);
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i]->move(places[i].x, places[i].y);
}

}  // namespace lx::omnidiag
