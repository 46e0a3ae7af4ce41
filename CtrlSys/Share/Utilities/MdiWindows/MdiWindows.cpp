/*
 * Places minimised subwindows in rows, keeps frames large enough for their views and fills a
 * window menu. Two triggers, a view's layout request and a change of window state, end in
 * FitFrame, which enlarges a frame but does not shrink it. The menu lambdas hold the area by
 * reference, so the area has to exist whenever the menu opens.
 */
#include "Utilities/MdiWindows/MdiWindows.h"

#include <QAction>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTimer>

#include <vector>

#include "Utilities/Core/IconRows.h"

namespace lx::mdi {

void ArrangeIcons(QMdiArea& area) {
  std::vector<QMdiSubWindow*> icons;
  std::vector<lx::IconSize> sizes;
  for (QMdiSubWindow* frame : area.subWindowList(QMdiArea::CreationOrder)) {
    if (frame->isHidden() || !frame->isMinimized()) continue;
    icons.push_back(frame);
    sizes.push_back({frame->width(), frame->height()});
  }
  const QRect space = area.viewport()->rect();
  // QRect::bottom() is top + height - 1, so a viewport 600 pixels high gives 599, and the 1 brings
  // it back to 600. The places come back in the order of `sizes`, which is why both vectors are
  // filled together.
  const std::vector<lx::IconPlace> places = lx::IconRows(space.width(), space.bottom() + 1, sizes);
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i]->move(places[i].x, places[i].y);
}

namespace {

void FitFrame(QMdiSubWindow& frame) {
  if (!frame.isVisible() || frame.isMinimized() || frame.isMaximized()) return;
  const QSize least = frame.minimumSizeHint();
  if (least.width() <= frame.width() && least.height() <= frame.height()) return;
  // Each dimension grows on its own: a 300x200 frame whose least size is 250x260 becomes 300x260.
  frame.resize(frame.size().expandedTo(least));
}

// Fits the frame after each layout request of its view, once the view has laid itself out.
class FrameFitter : public QObject {
 public:
  // The frame is the filter's parent and deletes it.
  explicit FrameFitter(QMdiSubWindow& frame) : QObject(&frame), m_frame(frame) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::LayoutRequest || watched != m_frame.widget()) return false;
    const bool handled = watched->event(event);  // the view lays itself out first
    FitFrame(m_frame);
    return handled;
  }

 private:
  QMdiSubWindow& m_frame;
};

}  // namespace

void KeepFrameAtLeastItsView(QMdiSubWindow& frame) {
  // The view must already be set in the frame; without one, only state changes lead to a fit.
  if (QWidget* view = frame.widget()) view->installEventFilter(new FrameFitter(frame));
  // Once the frame has taken the geometry of its new state.
  QObject::connect(&frame, &QMdiSubWindow::windowStateChanged, &frame,
                   [&frame] { QTimer::singleShot(0, &frame, [&frame] { FitFrame(frame); }); });
}

void AddArrangeActions(QMenu& menu, QMdiArea& area) {
  menu.addAction("&Cascade", &area, &QMdiArea::cascadeSubWindows);
  menu.addAction("&Tile", &area, &QMdiArea::tileSubWindows);
  menu.addAction("&Arrange Icons", &area, [&area] { ArrangeIcons(area); });
}

void AddViewList(QMenu& menu, QMdiArea& area) {
  QAction* separator = menu.addSeparator();
  QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu, &area, separator] {
    const QList<QAction*> actions = menu.actions();
    // `actions` is a copy, so removing entries from the menu does not shift the indexes. Whatever
    // follows the separator is taken for the old list, so a fixed entry must be added before it.
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i) {
      menu.removeAction(actions[i]);
      actions[i]->deleteLater();
    }
    int number = 0;
    for (QMdiSubWindow* frame : area.subWindowList(QMdiArea::CreationOrder)) {
      if (frame->isHidden()) continue;
      // The title is put in last, so a "%1" within it is not replaced by the number.
      QAction* item = menu.addAction(QString("&%1 %2").arg(++number).arg(frame->windowTitle()));
      item->setCheckable(true);
      item->setChecked(frame == area.activeSubWindow());
      QObject::connect(item, &QAction::triggered, &area, [&area, frame] {
        if (frame->isMinimized()) frame->showNormal();
        area.setActiveSubWindow(frame);
      });
    }
  });
}

}  // namespace lx::mdi
