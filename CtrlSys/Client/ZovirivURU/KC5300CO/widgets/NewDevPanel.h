// CNewDevPanel: a scrolling grid of device buttons, one per device of the control model's
// current category, with six navigation arrows at its right edge. In source selection a press
// makes the device the model's source, in destination selection its destination; only devices of
// that direction are shown. With relative positions the devices follow one another; with absolute
// ones each keeps the place of its selection index (button index in the user category), and a
// place without a device stays blank.
#pragma once

#include <memory>
#include <optional>

#include "PanelControl.h"
#include "PanelScrollButtons.h"

class CNewDevPanel : public CPanelControl {
 public:
  // The navigation arrows: top, bottom, page up, page down, line up, line down.
  static constexpr int kTopID = 131, kBottomID = 132, kPageUpID = 133, kPageDownID = 134, kLineUpID = 135,
                       kLineDownID = 136;

  explicit CNewDevPanel(QWidget* parent = nullptr);

  HRESULT SetConfigObj(IUnknown* object) { return TakeConfigObj(object); }
  void SetDisplayInfo(int rows, int columns, bool resizable);
  QSize GetDisplaySize() const;
  BitmapButton::CBitmapButton* NavigationButton(int id) const { return m_navigation->Button(id); }

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  // The model's selection that the grid shows.
  struct Selection {
    std::int32_t mode = 0;
    std::int32_t device = -1;
    std::int32_t categoryIndex = -1;
  };

  void Create() override;
  void Refresh() override { Rebuild(); }
  void ConfigurationChanged() override;
  void OnModelChanged(LxControlModelEventEnum event) override;

  std::optional<Selection> CurrentSelection() const;
  void Rebuild();
  void SelectCurrentDevice();
  // The category's number of buttons, the device at a button and the button of a device (-1:
  // none), by the positions the configuration chose.
  int ButtonCount(std::int32_t categoryIndex) const;
  std::optional<std::int32_t> DeviceAt(std::int32_t categoryIndex, int index) const;
  int IndexOf(std::int32_t categoryIndex, std::int32_t device) const;
  void CopyUserCategory();

  int m_rows = 8;
  int m_columns = 5;
  bool m_relative = true;
  std::vector<UserCategoryInfo> m_userCategory;
  std::unique_ptr<CPanelScrollButtons> m_navigation;
};
