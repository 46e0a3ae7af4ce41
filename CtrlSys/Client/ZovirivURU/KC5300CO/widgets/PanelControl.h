// CPanelControl: what every panel control built on a button panel shares. The host hands it its
// collaborators (the control model, the local database object and, where the control needs them,
// the configuration object and the device notification source) in any order; nothing is shown
// before the last of them has come. The control then creates its children once and refreshes
// itself at every later setter. Its button panel has the control ID 201 and this control as its
// listener; the control listens to the control model through a ControlModelLink, which the
// control takes back when it goes.
#pragma once

#include <QWidget>

#include "BitmapButton.h"
#include "ControlModelLink.h"
#include "DevNotifyLink.h"
#include "Interfaces/KC5300CO.h"
#include "Interfaces/LXLOCALDBOBJLib.h"
#include "LxButtonPanel.h"

class CPanelControl : public QWidget, public ILxButtonPanelCallbacks {
 public:
  static constexpr int kPanelID = 201;

  HRESULT SetControlModel(IUnknown* object);
  HRESULT SetLocalDB(IUnknown* object);

  bool IsCreated() const { return m_created; }
  CLxButtonPanel& ButtonPanel() { return *m_panel; }
  BitmapButton::CBitmapButton* PageUpButton() const { return m_pageUp; }
  BitmapButton::CBitmapButton* PageDownButton() const { return m_pageDown; }

 protected:
  enum class Needs { ModelAndDatabase, ModelDatabaseAndConfiguration, AllFour };

  // `dialogUnits`: the control's size before its host sizes it.
  CPanelControl(QWidget* parent, QSize dialogUnits, Needs needs);

  // For the controls that need the configuration object: takes it, then runs
  // ConfigurationChanged and the initialisation.
  HRESULT TakeConfigObj(IUnknown* object);
  // For the tally controls: takes the notification source, then runs the initialisation.
  HRESULT TakeNotifySource(IUnknown* object);

  virtual void Create() = 0;  // the first time all collaborators are held
  virtual void Refresh() {}   // after Create and at every later setter
  virtual void ConfigurationChanged() {}
  virtual void OnModelChanged(LxControlModelEventEnum) {}
  virtual void OnStatusNotification(LxStatus, const std::string&, LxControlModelMsgType) {}
  virtual void OnDevNotify(const std::vector<LxDevNotifyData>&) {}

  // Panel ID, button size and spacing (across, down), and this control as the listener.
  void SetUpButtonPanel(QSize button, QSize spacing) { SetUpButtonPanel(*m_panel, kPanelID, button, spacing); }
  void SetUpButtonPanel(CLxButtonPanel& panel, int panelId, QSize button, QSize spacing);
  // The device panels' answer to the model switching device selection on or off: their buttons
  // stay shown but are enabled only while it is on. False for any other event.
  bool FollowDeviceSelectSwitch(LxControlModelEventEnum event);
  int DeviceSelectFlag() const { return m_deviceSelectFlag; }

  // The page-up and page-down arrows (32 x 32 at the given corners) of the button panel: a click
  // pages it, and both arrows then show whether it can page further.
  void CreatePageButtons(int pageUpId, QPoint pageUp, int pageDownId, QPoint pageDown);
  void UpdatePageButtons();
  // What a page arrow does: pages the button panel (the tally controls page every column).
  virtual void Page(bool up);

  lx::kc5300::ControlModelLink m_model;
  ComPtr<ILxLocalDB6Itf> m_localDb;
  ComPtr<ILxAppConfig5Info> m_config;
  lx::kc5300::DevNotifyLink m_notify;
  CLxButtonPanel* const m_panel;
  BitmapButton::CBitmapButton* m_pageUp = nullptr;
  BitmapButton::CBitmapButton* m_pageDown = nullptr;

 private:
  void Initialise();

  const Needs m_needs;
  int m_deviceSelectFlag = VirtualButtonInfo::kEnabled;
  bool m_created = false;
};
