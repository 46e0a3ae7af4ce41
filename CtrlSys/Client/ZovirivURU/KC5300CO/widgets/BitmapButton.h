// CBitmapButton: the small arrow push button beside a button panel (page up and down; on the
// device panel also top, line up, line down and bottom). Its owner switches it on or off after
// every scroll of the panel: off, it is hidden and ignores the mouse. The arrow is drawn green on
// a raised grey face (dark green while off).
#pragma once

#include <QAbstractButton>
#include <QRect>

namespace BitmapButton {

// The side of an arrow button, in pixels.
inline constexpr int kArrowSize = 32;

enum class Arrow { PageUp, PageDown, LineUp, LineDown, Top, Bottom };

class CBitmapButton : public QAbstractButton {
 public:
  CBitmapButton(QWidget* parent, int controlId, const QRect& rect, Arrow arrow);

  int ControlID() const { return m_controlId; }
  Arrow Kind() const { return m_arrow; }
  void Switch(bool on);
  bool IsOn() const { return m_on; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const int m_controlId;
  const Arrow m_arrow;
  bool m_on = true;
};

}  // namespace BitmapButton
