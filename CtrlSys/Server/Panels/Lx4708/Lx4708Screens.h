// CLx4708Screens: everything the 4708 shows, for its panel object: the cells and their
// messages, the route screens, the set-up menu, the text entry and the salvo list, and the
// redraw after every press that picks the screen of the input state.
#pragma once

#include "Lx4708Cells.h"
#include "Lx4708RouteScreens.h"
#include "Lx4708SalvoList.h"
#include "Lx4708SetupMenu.h"
#include "Lx4708TextEntry.h"

namespace lx::panel {

class CLx4708Screens {
 public:
  explicit CLx4708Screens(ILx4708PanelView& view)
      : cells(view), routes(view, cells), menu(view, cells), textEntry(view, cells), salvoList(view, cells), m_view(view) {}

  // The redraw of the input state: the route states write their screen, run the lamp pass and
  // send what changed; the set-up, text and salvo screens draw and send themselves; a locked
  // panel keeps the screen the lock wrote.
  void RefreshPanel();

  CLx4708Cells cells;
  CLx4708RouteScreens routes;
  CLx4708SetupMenu menu;
  CLx4708TextEntry textEntry;
  CLx4708SalvoList salvoList;

 private:
  ILx4708PanelView& m_view;
};

}  // namespace lx::panel
