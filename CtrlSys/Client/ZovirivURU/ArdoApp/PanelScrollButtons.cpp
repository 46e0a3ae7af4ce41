/*
 * Turns clicks on arrow buttons into scroll calls on one button panel. After each scroll, Update
 * asks the panel which directions are still open and switches the arrows to match. The panel is
 * held by reference and must outlive this object; whoever changes the panel's content from outside
 * has to call Update as well.
 */
#include "PanelScrollButtons.h"

namespace lx::ardo {

using BitmapButton::Arrow;
using BitmapButton::CBitmapButton;

namespace {

constexpr int kArrowStep = 36;

bool ScrollsUp(Arrow arrow) { return arrow == Arrow::Top || arrow == Arrow::PageUp || arrow == Arrow::LineUp; }

}  // namespace

PanelScrollButtons::PanelScrollButtons(QWidget* parent, CLxButtonPanel& panel, const std::vector<Spec>& buttons)
    : m_panel(panel) {
  for (const Spec& spec : buttons) {
    auto* button = new CBitmapButton(
        parent, spec.controlId, QRect(spec.topLeft, QSize(BitmapButton::kArrowSize, BitmapButton::kArrowSize)),
        spec.arrow);
    // The connection ends with the button, not with this object, so this object must stay alive as
    // long as its buttons can be clicked.
    QObject::connect(button, &CBitmapButton::clicked, button, [this, arrow = spec.arrow] { Scroll(arrow); });
    m_buttons.push_back(button);
  }
}

void PanelScrollButtons::Scroll(Arrow arrow) {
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

void PanelScrollButtons::Update() {
  const bool up = m_panel.CanScrollUp(), down = m_panel.CanScrollDown();
  // Arrows of one direction share one answer: at the top of the list Top, PageUp and LineUp are
  // all switched off together.
  for (CBitmapButton* button : m_buttons) button->Switch(ScrollsUp(button->Kind()) ? up : down);
}

CBitmapButton* PanelScrollButtons::Button(int controlId) const {
  for (CBitmapButton* button : m_buttons) {
    if (button->ControlID() == controlId) return button;
  }
  return nullptr;
}

void PanelScrollButtons::PlaceRow(QPoint first) {
  for (CBitmapButton* button : m_buttons) {
    button->move(first);
    // Starting at x = 10, the buttons land at 10, 46 and 82, in the order of the constructor's
    // list.
    first.rx() += kArrowStep;
  }
}

void PanelScrollButtons::PlaceColumn(QPoint first) {
  for (CBitmapButton* button : m_buttons) {
    button->move(first);
    first.ry() += kArrowStep;
  }
}

}  // namespace lx::ardo
