// The arrow buttons beside a button panel (the device panel, the client's Salvos and User Category
// pages): each scrolls
// the panel (to the top or bottom, a page or a line up or down); after every scroll the arrows
// that scroll up are on only while the panel can scroll up, and the others while it can scroll
// down.
#pragma once

#include <QPoint>

#include <vector>

#include "BitmapButton.h"
#include "LxButtonPanel.h"

class CPanelScrollButtons {
 public:
  struct ArrowButton {
    int controlId;
    BitmapButton::Arrow arrow;
    QPoint topLeft;  // in the parent's coordinates
  };

  CPanelScrollButtons(QWidget* parent, CLxButtonPanel& panel, const std::vector<ArrowButton>& buttons);

  void Update();
  BitmapButton::CBitmapButton* Button(int controlId) const;
  // Places the arrows in a row (left to right, 36 apart) or a column (top to bottom).
  void PlaceRow(QPoint first);
  void PlaceColumn(QPoint first);

 private:
  void Scroll(BitmapButton::Arrow arrow);

  CLxButtonPanel& m_panel;
  std::vector<BitmapButton::CBitmapButton*> m_buttons;
};
