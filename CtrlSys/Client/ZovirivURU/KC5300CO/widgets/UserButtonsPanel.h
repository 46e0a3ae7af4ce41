// CUserButtonsPanel: the user buttons that the client configuration defines, one per configured
// button index (from 1; an index without a button stays blank): clear the multi-destination
// selection, return to the default destination, load free or previous sources, or select a fixed
// source. Two arrows below the buttons page through them.
#pragma once

#include <map>

#include "SidePanel.h"

class CUserButtonsPanel : public CSidePanel {
 public:
  static constexpr int kPageUpID = 123, kPageDownID = 125;

  explicit CUserButtonsPanel(QWidget* parent = nullptr);

  // ILxButtonPanelCallbacks
  void ButtonPressed(int panelId, int index, int state) override;
  void GetButtonInfo(int panelId, int first, int last, std::vector<VirtualButtonInfo>& info) override;

 private:
  void ConfigurationChanged() override;
  void Create() override;
  int VirtualButtonCount() const override { return m_buttons.empty() ? 0 : m_buttons.rbegin()->first; }

  std::string Label(const UserButtonInfo& button) const;

  std::int32_t m_defaultDestination = 0;
  std::map<std::int32_t, UserButtonInfo> m_buttons;  // by button index
};
