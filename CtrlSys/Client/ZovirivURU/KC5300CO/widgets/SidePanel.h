// CSidePanel: what the suffix and the user buttons panels share beside the client's routing
// pages: all three collaborators, and a button panel with buttons as wide as the control and
// 36 pixels high, 4 apart.
#pragma once

#include "PanelControl.h"

class CSidePanel : public CPanelControl {
 public:
  static constexpr int kButtonHeight = 36;

  HRESULT SetConfigObj(IUnknown* object) { return TakeConfigObj(object); }

 protected:
  CSidePanel(QWidget* parent, QSize dialogUnits)
      : CPanelControl(parent, dialogUnits, Needs::ModelDatabaseAndConfiguration) {}

  virtual int VirtualButtonCount() const = 0;

  void SetUpSideButtons() {
    SetUpButtonPanel({width(), kButtonHeight}, {0, 4});
    m_panel->SetNumberOfVirtualButtons(VirtualButtonCount());
  }
};
