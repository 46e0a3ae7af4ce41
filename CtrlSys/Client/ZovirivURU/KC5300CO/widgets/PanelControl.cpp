/*
 * Collects the collaborators through setters and runs the derived control's hooks once enough of
 * them are held. A setter that holds its object goes on to Initialise, which checks the set named
 * by m_needs, calls Create once and calls Refresh each time it gets that far. Model events, status
 * messages and device notifications arrive through the two links and end in virtual handlers. The
 * optional page arrows call Page and then read the scroll state back from the panel.
 */
#include "PanelControl.h"

#include "ControlLook.h"

using BitmapButton::kArrowSize;

CPanelControl::CPanelControl(QWidget* parent, QSize dialogUnits, Needs needs)
    : QWidget(parent),
      m_model([this](LxControlModelEventEnum event) { OnModelChanged(event); },
              [this](LxStatus status, const std::string& text, LxControlModelMsgType type) {
                OnStatusNotification(status, text, type);
              }),
      m_notify([this](const std::vector<LxDevNotifyData>& records) { OnDevNotify(records); }),
      m_panel(new CLxButtonPanel(this)),
      m_needs(needs) {
  resize(lx::kc5300::DialogUnits(dialogUnits.width(), dialogUnits.height()));
}

HRESULT CPanelControl::SetControlModel(IUnknown* object) {
  const HRESULT hr = m_model.Set(object);
  if (m_model) Initialise();
  return hr;
}

HRESULT CPanelControl::SetLocalDB(IUnknown* object) {
  const HRESULT hr = lx::kc5300::Hold(m_localDb, object);
  if (m_localDb) Initialise();
  return hr;
}

HRESULT CPanelControl::TakeConfigObj(IUnknown* object) {
  const HRESULT hr = lx::kc5300::Hold(m_config, object);
  if (!m_config) return hr;
  // This comes first so that Create and Refresh see settings already taken from the new object. It
  // can run before the model or the database is held and before Create has made its children.
  ConfigurationChanged();
  Initialise();
  return S_OK;
}

HRESULT CPanelControl::TakeNotifySource(IUnknown* object) {
  const HRESULT hr = m_notify.Set(object);
  if (m_notify) Initialise();
  return hr;
}

void CPanelControl::Initialise() {
  if (!m_model || !m_localDb) return;
  if (m_needs != Needs::ModelAndDatabase && !m_config) return;
  if (m_needs == Needs::AllFour && !m_notify) return;
  if (!m_created) {
    Create();
    // Set only after Create returns, so IsCreated() is still false for code that runs inside
    // Create.
    m_created = true;
  }
  Refresh();
}

void CPanelControl::SetUpButtonPanel(CLxButtonPanel& panel, int panelId, QSize button, QSize spacing) {
  panel.SetPanelID(panelId);
  panel.SetButtonSize(button.width(), button.height());
  panel.SetButtonSpacing(spacing.width(), spacing.height());
  panel.AddListener(this);
}

bool CPanelControl::FollowDeviceSelectSwitch(LxControlModelEventEnum event) {
  if (event != cmcLxDevSelectEnabled && event != cmcLxDevSelectDisabled) return false;
  // Stored before the panel is reconfigured, so that button information built from
  // DeviceSelectFlag() during that call has the new state.
  m_deviceSelectFlag = event == cmcLxDevSelectEnabled ? VirtualButtonInfo::kEnabled : 0;
  m_panel->ConfigureButtons();
  return true;
}

void CPanelControl::CreatePageButtons(int pageUpId, QPoint pageUp, int pageDownId, QPoint pageDown) {
  using BitmapButton::Arrow;
  const QSize size(kArrowSize, kArrowSize);
  m_pageUp = new BitmapButton::CBitmapButton(this, pageUpId, QRect(pageUp, size), Arrow::PageUp);
  m_pageDown = new BitmapButton::CBitmapButton(this, pageDownId, QRect(pageDown, size), Arrow::PageDown);
  connect(m_pageUp, &QAbstractButton::clicked, this, [this] {
    Page(true);
    UpdatePageButtons();
  });
  connect(m_pageDown, &QAbstractButton::clicked, this, [this] {
    Page(false);
    UpdatePageButtons();
  });
}

void CPanelControl::Page(bool up) {
  if (up) {
    m_panel->PageListUp();
  } else {
    m_panel->PageListDown();
  }
}

void CPanelControl::UpdatePageButtons() {
  // Both pointers are null until CreatePageButtons has run, so a control without page arrows must
  // not call this.
  m_pageUp->Switch(m_panel->CanScrollUp());
  m_pageDown->Switch(m_panel->CanScrollDown());
}
