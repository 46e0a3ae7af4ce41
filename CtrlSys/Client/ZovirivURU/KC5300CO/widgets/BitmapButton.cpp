/*
 * Paints an arrow push button and switches it on and off. A paint takes the button face from the
 * current style, then fills one or two triangles, with a bar added for Top and Bottom, in a box
 * scaled to the face, so the arrow follows the button's size. Switch() sets the state from which
 * the next paint picks its colour.
 */
#include "BitmapButton.h"

#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionButton>

namespace BitmapButton {

namespace {

const QColor kArrowOn(0, 160, 0);
const QColor kArrowOff(0, 80, 0);

// A triangle pointing up (or down) across the box's width, its base at `base`.
QPolygonF Chevron(const QRectF& box, bool up) {
  const qreal tip = up ? box.top() : box.bottom();
  const qreal base = up ? box.bottom() : box.top();
  return QPolygonF({QPointF(box.left(), base), QPointF(box.center().x(), tip), QPointF(box.right(), base)});
}

void DrawArrow(QPainter& painter, const QRectF& face, Arrow arrow) {
  const bool up = arrow == Arrow::PageUp || arrow == Arrow::LineUp || arrow == Arrow::Top;
  // Keeps the middle half each way: on a face 32 wide the box runs from 8 to 24.
  const QRectF box = face.adjusted(face.width() * 0.25, face.height() * 0.25, -face.width() * 0.25,
                                   -face.height() * 0.25);
  switch (arrow) {
    case Arrow::PageUp:
    case Arrow::PageDown: {
      const qreal half = box.height() / 2;
      painter.drawPolygon(Chevron(QRectF(box.left(), box.top(), box.width(), half), up));
      painter.drawPolygon(Chevron(QRectF(box.left(), box.top() + half, box.width(), half), up));
      break;
    }
    case Arrow::LineUp:
    case Arrow::LineDown:
      painter.drawPolygon(Chevron(box.adjusted(0, box.height() * 0.2, 0, -box.height() * 0.2), up));
      break;
    case Arrow::Top:
    case Arrow::Bottom: {
      // In a box 16 high the bar is 3.2 and the triangle starts 4.8 in, which leaves a gap of 1.6.
      const qreal bar = box.height() * 0.2;
      const QRectF barRect = up ? QRectF(box.left(), box.top(), box.width(), bar)
                                : QRectF(box.left(), box.bottom() - bar, box.width(), bar);
      painter.drawRect(barRect);
      painter.drawPolygon(Chevron(up ? box.adjusted(0, bar * 1.5, 0, 0) : box.adjusted(0, 0, 0, -bar * 1.5), up));
      break;
    }
  }
}

}  // namespace

CBitmapButton::CBitmapButton(QWidget* parent, int controlId, const QRect& rect, Arrow arrow)
    : QAbstractButton(parent), m_controlId(controlId), m_arrow(arrow) {
  setFocusPolicy(Qt::NoFocus);
  setGeometry(rect);
  // A child added to a parent that is already visible stays hidden until it is shown.
  show();
}

void CBitmapButton::Switch(bool on) {
  m_on = on;
  setAttribute(Qt::WA_TransparentForMouseEvents, !on);
  setVisible(on);
  update();
}

void CBitmapButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QStyleOptionButton face;
  face.initFrom(this);
  // initFrom() does not know whether the button is pressed, so that is added here.
  face.state |= isDown() ? QStyle::State_Sunken : QStyle::State_Raised;
  style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &face, &painter, this);
  const QColor colour = m_on ? kArrowOn : kArrowOff;
  painter.setPen(colour);
  painter.setBrush(colour);
  DrawArrow(painter, rect(), m_arrow);
}

}  // namespace BitmapButton
