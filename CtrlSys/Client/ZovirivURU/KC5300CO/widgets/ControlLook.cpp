/*
 * Works out fonts, sizes and button colours on each call from the application's current font and
 * palette; the device colours are fixed.
 */
#include "ControlLook.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QPushButton>

namespace lx::kc5300 {

QColor ButtonFaceColor() { return QApplication::palette().color(QPalette::Button); }
QColor ButtonHighlightColor() { return QApplication::palette().color(QPalette::Light); }

QColor DeviceUpColor(bool sources) { return sources ? QColor(204, 255, 204) : QColor(220, 208, 0); }
QColor DeviceDownColor(bool sources) { return sources ? QColor(102, 255, 102) : QColor(255, 240, 127); }

QFont ControlFont(int weight) {
  QFont font = QApplication::font();
  font.setPointSize(8);
  font.setWeight(static_cast<QFont::Weight>(weight));
  return font;
}

QPushButton* MakeCommandButton(const char* text, QWidget* parent, bool toggles) {
  auto* button = new QPushButton(QString::fromLatin1(text), parent);
  button->setFont(ControlFont());
  button->setCheckable(toggles);
  button->setFocusPolicy(Qt::NoFocus);
  // A child made after its parent is visible stays hidden until it is shown.
  button->show();
  return button;
}

QSize DialogUnits(int width, int height) {
  const QFontMetrics metrics(ControlFont());
  // Multiplying first avoids early rounding: 10 units at an average width of 6 pixels give 60 / 4
  // = 15, not 2 * 6 = 12.
  return {width * metrics.averageCharWidth() / 4, height * metrics.height() / 8};
}

}  // namespace lx::kc5300
