/*
 * Paints one button of a panel from the state its setters store. The setters here record values
 * and ask Qt for a repaint; paintEvent later reads the state and draws edge, background and label
 * in that order. In use, enabled and selected are this class's own fields and are not passed on to
 * Qt, while the show state also sets the widget's visibility.
 */
#include "PanelButton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <qdrawutil.h>

#include "ControlLook.h"

namespace {

// The width of the raised push-button frame that the label area lies within.
constexpr int kFrameWidth = 2;

}  // namespace

CSBPButton::CSBPButton(QWidget* parent, const QFont* font, int controlId, int width, int height, int x, int y)
    : QAbstractButton(parent),
      m_controlId(controlId),
      m_width(width),
      m_height(height),
      m_up(lx::kc5300::ButtonFaceColor()),
      m_down(lx::kc5300::ButtonHighlightColor()) {
  if (font != nullptr) setFont(*font);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(x, y, width, height);
  show();
}

template <class T>
void CSBPButton::Change(T& value, const T& wanted) {
  // An unchanged value returns early, so writing the same state again to many buttons causes no
  // repaints.
  if (value == wanted) return;
  value = wanted;
  update();
}

void CSBPButton::SetInUse(bool inUse) { Change(m_inUse, inUse); }
void CSBPButton::SetEnabled(bool enabled) { Change(m_enabled, enabled); }
void CSBPButton::SetSelected(bool selected) { Change(m_selected, selected); }
void CSBPButton::SetFlat(bool flat) { Change(m_flat, flat); }

void CSBPButton::SetShowState(int showState) {
  Change(m_showState, showState);
  // Visibility is set even when the value is unchanged, which restores the stored state if the
  // widget was shown or hidden by other means.
  setVisible(m_showState != 0);
}

bool CSBPButton::ToggleSelected() {
  SetSelected(!m_selected);
  return m_selected;
}

void CSBPButton::Move(int x, int y, int width, int height) {
  if (width != m_width || height != m_height) {
    m_width = width;
    m_height = height;
  }
  setGeometry(x, y, m_width, m_height);
  setVisible(m_showState != 0);
}

void CSBPButton::SetColors(const QColor& up, const QColor& down) {
  if (up == m_up && down == m_down) return;
  m_up = up;
  m_down = down;
  update();
}

void CSBPButton::SetLabel(const QString& label) {
  m_label = label;
  update();
}

void CSBPButton::paintEvent(QPaintEvent*) {
  if (!m_inUse || m_showState == 0) return;
  QPainter painter(this);
  QRect area = rect();
  if (m_flat || !m_enabled) {
    // An etched line (sunken, then raised inside it) round the button; the fill covers its
    // inner half.
    qDrawShadeRect(&painter, area, palette(), true, 1, 0);
    area.adjust(1, 1, -1, -1);
  } else {
    QStyleOptionButton frame;
    frame.initFrom(this);
    frame.rect = area;
    frame.state |= m_selected ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonCommand, &frame, &painter, this);
    area.adjust(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth);
  }
  painter.fillRect(area, m_selected ? m_down : m_up);

  const int format = Qt::TextWordWrap | (m_centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop;
  const QRect measured = painter.fontMetrics().boundingRect(area, format, m_label);
  QRect text = area;
  // A label lower than the area moves down by half the spare height: with 28 pixels and a 14 pixel
  // line the shift is 7. A taller one stays at the top, so its first lines remain visible.
  if (measured.height() < area.height()) text.translate(0, (area.height() - measured.height()) / 2);
  if (measured.width() < area.width()) text.translate((area.width() - measured.width()) / 2, 0);
  painter.setPen(Qt::black);
  painter.drawText(text, format, m_label);
}
