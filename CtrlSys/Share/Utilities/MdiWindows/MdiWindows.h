// The Window menu of a multiple-document window: "Cascade", "Tile", "Arrange Icons" (the minimised views side by
// side along the bottom of the area, left to right in the order they were made, a row above
// when one is full; views shown normally or hidden stay where they are), and the list of the
// views the area shows, the active one checked, each bringing its view to the front.
#pragma once

class QMdiArea;
class QMdiSubWindow;
class QMenu;

namespace lx::mdi {

void ArrangeIcons(QMdiArea& area);

// A frame shown normally grows to its view's least size whenever that grows (a group a read
// shows, a list filled) and when it is restored from its icon, so that nothing in the view is
// cut or covered. A maximised or minimised frame is left as it is.
void KeepFrameAtLeastItsView(QMdiSubWindow& frame);

// Adds "&Cascade", "&Tile" and "&Arrange Icons" for the area's views to `menu`.
void AddArrangeActions(QMenu& menu, QMdiArea& area);

// Keeps the list of the area's shown views at the end of `menu`, built anew each time the
// menu opens.
void AddViewList(QMenu& menu, QMdiArea& area);

}  // namespace lx::mdi
