// CSBPButton: one real button of a button panel (LxButtonPanel.h), drawn by itself: a label,
// an up and a down background colour, and the states in use, shown, enabled, selected, flat and
// centred. A button not in use draws nothing; a flat or disabled one has an etched edge instead
// of the raised push-button frame. Every setter that changes a value redraws the button.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

class CSBPButton : public QAbstractButton {
 public:
  CSBPButton(QWidget* parent, const QFont* font, int controlId, int width, int height, int x, int y);

  int ControlID() const { return m_controlId; }

  void SetInUse(bool inUse);
  bool IsInUse() const { return m_inUse; }
  // 0 hides the button; any other value shows it.
  void SetShowState(int showState);
  bool IsHidden() const { return m_showState == 0; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return m_enabled; }
  void SetSelected(bool selected);
  bool ToggleSelected();
  bool IsSelected() const { return m_selected; }
  void SetFlat(bool flat);
  bool IsFlat() const { return m_flat; }
  // Moves the button and, when the size differs, resizes it; it is then shown by its show state.
  void Move(int x, int y, int width, int height);
  void SetColors(const QColor& up, const QColor& down);
  QColor UpColor() const { return m_up; }
  QColor DownColor() const { return m_down; }
  void SetIndex(int index) { m_index = index; }
  int GetIndex() const { return m_index; }
  // Replaces the label and redraws, also when the text is the same.
  void SetLabel(const QString& label);
  QString GetLabel() const { return m_label; }
  // Centres each line of a wrapped label (stored without a redraw).
  void SetCentered(bool centred) { m_centred = centred; }
  void Redraw() { update(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  template <class T>
  void Change(T& value, const T& wanted);

  const int m_controlId;
  QString m_label;
  bool m_selected = false;
  bool m_inUse = true;
  int m_showState = 1;
  bool m_enabled = true;
  bool m_flat = false;
  bool m_centred = false;
  int m_width;
  int m_height;
  int m_index = 0;
  QColor m_up;
  QColor m_down;
};
