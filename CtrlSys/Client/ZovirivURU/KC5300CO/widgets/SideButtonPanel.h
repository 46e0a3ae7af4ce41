// CSideButtonPanel: what the suffix and the user buttons panels share. Each stands beside the
// client's routing pages with a button panel (control ID 201) and lays itself out once, as soon
// as it holds all three collaborators (control model, local database object, configuration
// object), whichever comes last; the panel then gets the control's full width and buttons
// 36 pixels high, 4 apart.
#pragma once

#include <QWidget>

#include "ControlModelLink.h"
#include "Interfaces/KC5300CO.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxButtonPanel.h"

class CSideButtonPanel : public QWidget, public ILxButtonPanelCallbacks {
 public:
  static constexpr int kPanelID = 201;
  static constexpr int kButtonHeight = 36;

  HRESULT SetControlModel(IUnknown* object);
  HRESULT SetLocalDB(IUnknown* object);
  HRESULT SetConfigObj(IUnknown* object);

  bool IsLaidOut() const { return m_laidOut; }
  CLxButtonPanel& ButtonPanel() { return *m_panel; }

 protected:
  // `dialogUnits`: the control's size before its host sizes it.
  CSideButtonPanel(QWidget* parent, QSize dialogUnits);

  // Runs when a configuration object has been taken, before the layout step.
  virtual void ConfigurationChanged() {}
  virtual void LayOut() = 0;
  virtual int VirtualButtonCount() const = 0;
  virtual void OnStatusNotification(LxStatus, const std::string&, LxControlModelMsgType) {}

  // The button panel's set-up, at the point of the layout that the control chooses.
  void SetUpButtonPanel();

  lx::kc5300::ControlModelLink m_model;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxAppConfig5Info> m_config;
  CLxButtonPanel* const m_panel;

 private:
  void LayoutStep();

  bool m_laidOut = false;
};
