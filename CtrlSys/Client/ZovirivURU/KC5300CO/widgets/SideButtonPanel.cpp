/*
 * Gathers three collaborators and calls the derived LayOut a single time, when the last one is
 * held. A setter that holds its object goes on to LayoutStep, which does nothing while one is
 * missing or once the layout is done. A configuration object set later therefore still reaches
 * ConfigurationChanged but causes no new layout.
 */
#include "SideButtonPanel.h"

#include "ControlLook.h"

CSideButtonPanel::CSideButtonPanel(QWidget* parent, QSize dialogUnits)
    : QWidget(parent),
      m_model(nullptr, [this](LxStatus status, const std::string& text, LxControlModelMsgType type) {
        OnStatusNotification(status, text, type);
      }),
      m_panel(new CLxButtonPanel(this)) {
  resize(lx::kc5300::DialogUnits(dialogUnits.width(), dialogUnits.height()));
}

HRESULT CSideButtonPanel::SetControlModel(IUnknown* object) {
  const HRESULT hr = m_model.Set(object);
  if (FAILED(hr)) return hr;
  if (m_model) LayoutStep();
  return S_OK;
}

HRESULT CSideButtonPanel::SetLocalDB(IUnknown* object) {
  const HRESULT hr = lx::kc5300::Hold(m_localDb, object);
  if (m_localDb) LayoutStep();
  return hr;
}

HRESULT CSideButtonPanel::SetConfigObj(IUnknown* object) {
  const HRESULT hr = lx::kc5300::Hold(m_config, object);
  if (!m_config) return hr;
  ConfigurationChanged();
  LayoutStep();
  return S_OK;
}

void CSideButtonPanel::LayoutStep() {
  if (m_laidOut || !m_model || !m_localDb || !m_config) return;
  LayOut();
  m_laidOut = true;
}

void CSideButtonPanel::SetUpButtonPanel() {
  m_panel->SetPanelID(kPanelID);
  // The width is read at this call, so the control needs its intended width before LayOut gets
  // here.
  m_panel->SetButtonSize(width(), kButtonHeight);
  m_panel->SetButtonSpacing(0, 4);
  m_panel->AddListener(this);
  m_panel->SetNumberOfVirtualButtons(VirtualButtonCount());
}
