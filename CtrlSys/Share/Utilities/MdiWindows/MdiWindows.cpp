#include "Utilities/MdiWindows/MdiWindows.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>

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
  const std::vector<lx::IconPlace> places = lx::IconRows(space.width(), space.bottom() + 1, sizes);
  for (std::size_t i = 0; i < icons.size(); ++i) icons[i]->move(places[i].x, places[i].y);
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
    for (qsizetype i = actions.indexOf(separator) + 1; i < actions.size(); ++i) {
      menu.removeAction(actions[i]);
      actions[i]->deleteLater();
    }
    int number = 0;
    for (QMdiSubWindow* frame : area.subWindowList(QMdiArea::CreationOrder)) {
      if (frame->isHidden()) continue;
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
