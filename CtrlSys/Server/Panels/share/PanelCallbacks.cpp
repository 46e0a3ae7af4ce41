/*
 * Passes device events and salvo results on to the panel while one is attached, under one mutex,
 * and answers S_OK whether or not a panel is there.
 */
#include "PanelCallbacks.h"

#include "PanelObject.h"

namespace lx::panel {

void CPanelCallbacks::Detach() {
  std::lock_guard guard(m_lock);
  m_panel = nullptr;
}

HRESULT CPanelCallbacks::DevNotifyEvent(const std::vector<LxDevNotifyData>& events, LxStatus* status) {
  std::lock_guard guard(m_lock);
  if (m_panel) m_panel->DevNotifyEvent(events, status);
  return S_OK;
}

// Does not touch the panel pointer, so it takes no lock.
HRESULT CPanelCallbacks::DevNotifyDisconnect(LxStatus*) { return S_OK; }

HRESULT CPanelCallbacks::SalvoCompleteCallback(std::int32_t, LxStatus status) {
  std::lock_guard guard(m_lock);
  if (m_panel) m_panel->SalvoCompleteCallback(status);
  return S_OK;
}

HRESULT CPanelCallbacks::SalvoErrorDataCallback(const std::vector<LxSalvoErrorData>& errors) {
  std::lock_guard guard(m_lock);
  if (m_panel) m_panel->SalvoErrorDataCallback(errors);
  return S_OK;
}

}  // namespace lx::panel
