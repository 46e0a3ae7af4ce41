/*
 * Hands a frame's four edges to the shared store and reads them back as a corner.
 */
#include "WindowPosition.h"

#include "WindowEdges.h"

namespace lx::ardo {

void SaveWindowPosition(const std::string& model, const QRect& frame) {
  lx::client::WriteWindowEdges(model, {frame.left(), frame.right(), frame.top(), frame.bottom()});
}

std::optional<QPoint> SavedWindowPosition(const std::string& model) {
  const std::optional<lx::client::WindowEdges> edges = lx::client::ReadWindowEdges(model);
  // Edges are inclusive: left 0 and right -1 give width 0.
  if (!edges || edges->right - edges->left + 1 == 0 || edges->bottom - edges->top + 1 == 0) return std::nullopt;
  return QPoint(edges->left, edges->top);
}

}  // namespace lx::ardo
