#include "PanelControl.h"

#include "ControlLook.h"

using BitmapButton::kArrowSize;

CPanelControl::CPanelControl(QWidget* parent, QSize dialogUnits, Needs needs)
    : QWidget(parent),
      m_model([this](LxControlModelEventEnum event) { OnModelChanged(event); },
              [this](LxStatus status, const std::string& text, LxControlModelMsgType type) {
                OnStatusNotification(status, text, type);
              }),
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
  ConfigurationChanged();
  Initialise();
  return S_OK;
}

void CPanelControl::Initialise() {
  if (!m_model || !m_localDb) return;
  if (m_needs == Needs::ModelDatabaseAndConfiguration && !m_config) return;
  if (!m_created) {
    Create();
    m_created = true;
  }
  Refresh();
}

void CPanelControl::SetUpButtonPanel(QSize button, QSize spacing) {
  m_panel->SetPanelID(kPanelID);
  m_panel->SetButtonSize(button.width(), button.height());
  m_panel->SetButtonSpacing(spacing.width(), spacing.height());
  m_panel->AddListener(this);
}

void CPanelControl::CreatePageButtons(int pageUpId, QPoint pageUp, int pageDownId, QPoint pageDown) {
  using BitmapButton::Arrow;
  const QSize size(kArrowSize, kArrowSize);
  m_pageUp = new BitmapButton::CBitmapButton(this, pageUpId, QRect(pageUp, size), Arrow::PageUp);
  m_pageDown = new BitmapButton::CBitmapButton(this, pageDownId, QRect(pageDown, size), Arrow::PageDown);
  connect(m_pageUp, &QAbstractButton::clicked, this, [this] {
    m_panel->PageListUp();
    UpdatePageButtons();
  });
  connect(m_pageDown, &QAbstractButton::clicked, this, [this] {
    m_panel->PageListDown();
    UpdatePageButtons();
  });
}

void CPanelControl::UpdatePageButtons() {
  m_pageUp->Switch(m_panel->CanScrollUp());
  m_pageDown->Switch(m_panel->CanScrollDown());
}
