// CClassicDevPanel: a numeric keypad with which the operator selects a device by its number in
// the current category. The device found becomes the control model's source or destination, by
// the model's selection mode; the display shows the category's name and the number. "Backspace"
// removes the last digit and "Clear" deselects. A number has at most four digits: a fifth digit
// pushes the first one out.
#pragma once

#include <QLabel>
#include <QPushButton>

#include "PanelControl.h"

class CClassicDevPanel : public CPanelControl {
 public:
  static constexpr int kClearID = 109, kBackspaceID = 110, kDisplayID = 111;

  explicit CClassicDevPanel(QWidget* parent = nullptr);

  QPushButton* ClearButton() const { return m_clear; }
  QPushButton* BackspaceButton() const { return m_backspace; }
  QLabel* Display() const { return m_display; }
  std::int32_t CurrentNumber() const { return m_number; }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  void Create() override;
  void Refresh() override { SyncWithControlModel(); }
  void OnModelChanged(LxControlModelEventEnum event) override;

  void SelectDeviceByNumber(std::int32_t number);
  // The device that `number` names in the category for the selection mode, or -1.
  std::int32_t DeviceByNumber(std::int32_t number, std::int32_t categoryIndex, std::int32_t mode) const;
  void ShowEnteredNumber();
  void SyncWithControlModel();

  std::int32_t m_number = -1;
  QPushButton* m_clear = nullptr;
  QPushButton* m_backspace = nullptr;
  QLabel* m_display = nullptr;
};
