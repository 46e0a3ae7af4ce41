/*
 * Turns clicks on arrow buttons into scroll calls on one button panel and keeps the arrows' state
 * in step with it. Scroll moves the panel and then calls Update, which asks the panel afresh. The
 * constructor does not call Update, so the first state, and a change of the panel made elsewhere,
 * needs a call from the owner.
 */
#include "PanelScrollButtons.h"

using BitmapButton::Arrow;
using BitmapButton::CBitmapButton;

namespace {

constexpr int kArrowStep = 36;

bool ScrollsUp(Arrow arrow) { return arrow == Arrow::Top || arrow == Arrow::PageUp || arrow == Arrow::LineUp; }

}  // namespace

CPanelScrollButtons::CPanelScrollButtons(QWidget* parent, CLxButtonPanel& panel, const std::vector<ArrowButton>& buttons)
    : m_panel(panel) {
  for (const ArrowButton& arrowButton : buttons) {
    auto* button = new CBitmapButton(
        parent, arrowButton.controlId, QRect(arrowButton.topLeft, QSize(BitmapButton::kArrowSize, BitmapButton::kArrowSize)),
        arrowButton.arrow);
    // The connection ends with the button, which belongs to the parent widget. The lambda uses
    // this object, which must therefore live as long as its arrows can be clicked.
    QObject::connect(button, &CBitmapButton::clicked, button, [this, arrow = arrowButton.arrow] { Scroll(arrow); });
    m_buttons.push_back(button);
  }
}

void CPanelScrollButtons::Scroll(Arrow arrow) {
  switch (arrow) {
    case Arrow::Top: m_panel.ScrollListTop(); break;
    case Arrow::Bottom: m_panel.ScrollListBottom(); break;
    case Arrow::PageUp: m_panel.PageListUp(); break;
    case Arrow::PageDown: m_panel.PageListDown(); break;
    case Arrow::LineUp: m_panel.ScrollListUp(); break;
    case Arrow::LineDown: m_panel.ScrollListDown(); break;
  }
  Update();
}

void CPanelScrollButtons::Update() {
  const bool up = m_panel.CanScrollUp(), down = m_panel.CanScrollDown();
  for (CBitmapButton* button : m_buttons) button->Switch(ScrollsUp(button->Kind()) ? up : down);
}

CBitmapButton* CPanelScrollButtons::Button(int controlId) const {
  for (CBitmapButton* button : m_buttons) {
    if (button->ControlID() == controlId) return button;
  }
  return nullptr;
}

void CPanelScrollButtons::PlaceRow(QPoint first) {
  // Arrows keep the order given to the constructor: from x 10 the first three land at 10, 46 and
  // 82.
  for (CBitmapButton* button : m_buttons) {
    button->move(first);
    first.rx() += kArrowStep;
  }
}

void CPanelScrollButtons::PlaceColumn(QPoint first) {
  for (CBitmapButton* button : m_buttons) {
    button->move(first);
    first.ry() += kArrowStep;
  }
}
